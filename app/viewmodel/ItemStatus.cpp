// SPDX-License-Identifier: MIT
#include "ItemStatus.h"

#include <QStringList>

#include <array>

namespace {

// The words in the order the summary counts them.
const std::array<QString, 7>& statusWords()
{
    static const std::array<QString, 7> words{
        QStringLiteral("Queued"),  QStringLiteral("Encoding"),  QStringLiteral("Ready"),
        QStringLiteral("Writing"), QStringLiteral("Converted"), QStringLiteral("Cleanup failed"),
        QStringLiteral("Failed"),
    };
    return words;
}

// The state alternatives are in the order of the words.
static_assert(std::variant_size_v<decltype(OutputState::value)> == 7);

std::size_t wordIndex(const Output& output)
{
    return output.state.value.index();
}

const OutputFailure* failureOf(const Output& output)
{
    if (const auto* failed = output.state.as<OutputState::Failed>())
        return &failed->failure;
    if (const auto* removal = output.state.as<OutputState::NeedsOriginalRemoval>())
        return &removal->failure;
    return nullptr;
}

} // namespace

QString statusText(const Output& output)
{
    return statusWords().at(wordIndex(output));
}

QString statusSummary(const AssetSet& item)
{
    if (item.rejection)
        return QStringLiteral("Unsupported image");
    std::array<qsizetype, 7> counts{};
    for (const Output& output : item.outputs)
        ++counts.at(wordIndex(output));
    QStringList parts;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] > 0)
            parts.append(QString::number(counts[i]) + QLatin1Char(' ') + statusWords()[i].toLower());
    }
    return parts.join(QStringLiteral(", "));
}

QString statusDescription(const AssetSet& item)
{
    const QString summary = statusSummary(item);
    if (const std::optional<QString> messages = failureMessages(item))
        return summary + QStringLiteral(". ") + *messages;
    return summary;
}

QList<Output> failedOutputs(const AssetSet& item)
{
    QList<Output> failed;
    for (const Output& output : item.outputs) {
        if (failureOf(output))
            failed.append(output);
    }
    return failed;
}

std::optional<QString> failureMessages(const AssetSet& item)
{
    QStringList messages;
    for (const Output& output : item.outputs) {
        if (const OutputFailure* failure = failureOf(output))
            messages.append(failure->message);
    }
    if (messages.isEmpty())
        return std::nullopt;
    return messages.join(QStringLiteral("; "));
}

QList<Output> producedOutputs(const AssetSet& item)
{
    QList<Output> produced;
    for (const Output& output : item.outputs) {
        const auto* failed = output.state.as<OutputState::Failed>();
        const bool counts = output.state.is<OutputState::Staged>() || output.state.is<OutputState::Writing>() ||
                            output.isWritten() || (failed && failed->staged);
        if (counts)
            produced.append(output);
    }
    return produced;
}

QList<QUrl> writtenURLs(const AssetSet& item)
{
    QList<QUrl> urls;
    for (const Output& output : item.outputs) {
        if (const std::optional<QUrl> url = output.writtenURL())
            urls.append(*url);
    }
    return urls;
}
