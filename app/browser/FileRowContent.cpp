// SPDX-License-Identifier: MIT
#include "FileRowContent.h"

#include "ByteCountText.h"
#include "ItemStatus.h"

#include <QStringList>

namespace {

// Turns an item and its optional size estimate into the values and texts one row shows. of() picks
// the kind of trailing edge from the item's phase and fills the fields that kind uses, while the
// rest keep their defaults. Phases that show sizes go through comparison(), which sets the new
// size and the saving together or leaves both empty. accessibleText() and accessibleDescription()
// read the filled fields back as speech, so they mean something after of() has built the object.
FileRowContent::SizeComparison comparison(qint64 original, std::optional<qint64> newSize, bool estimate)
{
    FileRowContent::SizeComparison sizes;
    sizes.original = ByteCountText::format(original);
    sizes.estimate = estimate;
    if (newSize) {
        sizes.newSize = (estimate ? QStringLiteral("~") : QString()) + ByteCountText::format(*newSize);
        sizes.saving = FileRowContent::savingsText(original, *newSize);
        // An original under one byte never counts as larger, and neither does an equal size: 1000
        // to 1200 is larger, 1000 to 1000 and 0 to 500 are not.
        sizes.larger = original >= 1 && *newSize > original;
    }
    return sizes;
}

} // namespace

QString FileRowContent::writtenHelp()
{
    return QStringLiteral("Converted — right-click to reveal in the file manager");
}

QString FileRowContent::savingsText(qint64 original, qint64 newSize)
{
    return ByteCountText::signedSavingPercent(original, newSize);
}

std::optional<QString> FileRowContent::dimensionsText(const SourceImage& source)
{
    // One known side is not enough, so a source with a width but no height shows no size at all.
    if (!source.pixelWidth || !source.pixelHeight)
        return std::nullopt;
    QString text = QString::number(*source.pixelWidth) + QStringLiteral(" × ") + QString::number(*source.pixelHeight);
    if (source.frameCount >= 2)
        text += QStringLiteral(" · ") + QString::number(source.frameCount) + QStringLiteral(" frames");
    return text;
}

QString FileRowContent::outputFormats(const AssetSet& item)
{
    // Formats are not merged: two produced outputs of the same format give its name twice, so the
    // names match the badge's count.
    QStringList names;
    for (const Output& output : producedOutputs(item))
        names.append(output.format().displayName());
    return names.join(QStringLiteral(" · "));
}

std::optional<QString> FileRowContent::firstFailureMessage(const AssetSet& item)
{
    // Both states rank equally; whichever output comes first in the list supplies the message,
    // even when a later one failed outright.
    for (const Output& output : item.outputs) {
        if (const auto* failed = output.state.as<OutputState::Failed>())
            return failed->failure.message;
        if (const auto* removal = output.state.as<OutputState::NeedsOriginalRemoval>())
            return removal->failure.message;
    }
    return std::nullopt;
}

QString FileRowContent::kindSymbol(SourceKind kind)
{
    switch (kind.value()) {
    case SourceKind::still:
        return QStringLiteral("photo");
    case SourceKind::raw:
        return QStringLiteral("camera.aperture");
    case SourceKind::psd:
        return QStringLiteral("square.3.layers.3d");
    case SourceKind::animated:
        return QStringLiteral("film");
    case SourceKind::unsupported:
        return QStringLiteral("questionmark.square.dashed");
    }
    // Reached by a value outside the listed cases, which then gets the symbol of a still image.
    return QStringLiteral("photo");
}

FileRowContent FileRowContent::of(const AssetSet& item, std::optional<qint64> estimatedBytes)
{
    FileRowContent content;
    content.symbolName = kindSymbol(item.source.kind);
    content.fileName = item.source.url.fileName();
    content.dimensions = dimensionsText(item.source);
    switch (item.phase().value) {
    case AssetSetPhase::Case::pending:
    case AssetSetPhase::Case::staging:
        content.trailing = Trailing::estimate;
        content.sizes = comparison(item.source.fileSize, estimatedBytes, true);
        // Pending and staging differ in this flag alone; both show the estimate with its "~".
        content.spinner = item.phase().value == AssetSetPhase::Case::staging;
        break;
    case AssetSetPhase::Case::failed:
        content.trailing = Trailing::failure;
        // The fixed text stands in when no output carries a failure, so the row does not end up
        // with an empty reason.
        content.failureText = firstFailureMessage(item).value_or(QStringLiteral("Conversion failed."));
        break;
    case AssetSetPhase::Case::rejected:
        content.trailing = Trailing::rejected;
        content.failureText = QStringLiteral("Not a supported image");
        break;
    case AssetSetPhase::Case::staged:
    case AssetSetPhase::Case::partiallyStaged:
    case AssetSetPhase::Case::written:
    case AssetSetPhase::Case::partiallyWritten: {
        content.trailing = Trailing::outputs;
        // With one produced output the count stays 0 rather than 1; the painter and the spoken
        // text both test for 2 or more.
        const qsizetype produced = producedOutputs(item).size();
        if (produced >= 2) {
            content.badgeCount = produced;
            content.badgeHelp = outputFormats(item);
            content.badgeAccessibilityLabel =
                QString::number(produced) + QStringLiteral(" outputs: ") + content.badgeHelp;
        }
        const qsizetype failed = failedOutputs(item).size();
        if (failed > 0) {
            // This optional decides whether the mark appears. If no message is found it stays
            // empty, and the label set next to it is neither painted nor read out.
            content.failureMarkHelp = firstFailureMessage(item);
            content.failureMarkAccessibilityLabel =
                QString::number(failed) +
                (failed == 1 ? QStringLiteral(" output failed") : QStringLiteral(" outputs failed"));
        }
        // Adds up the whole output list, not just the produced ones: a 1000-byte original with
        // outputs of 300 and 400 bytes is compared with 700.
        qint64 total = 0;
        for (const Output& output : item.outputs)
            total += output.outputBytes();
        content.sizes = comparison(item.source.fileSize, total, false);
        content.writtenMark = !writtenURLs(item).isEmpty();
        break;
    }
    }
    return content;
}

QString FileRowContent::accessibleText() const
{
    return dimensions ? fileName + QStringLiteral(", ") + *dimensions : fileName;
}

QString FileRowContent::accessibleDescription() const
{
    QStringList parts;
    // Shared by the two kinds that show sizes. Without an estimate it reads "to unknown" and
    // leaves the saving out.
    auto sizesText = [&] {
        QString text = sizes.original + QStringLiteral(" to ") + sizes.newSize.value_or(QStringLiteral("unknown"));
        if (sizes.saving)
            text += QStringLiteral(", ") + *sizes.saving;
        return text;
    };
    switch (trailing) {
    case Trailing::estimate:
        parts.append(sizesText());
        if (spinner)
            parts.append(QStringLiteral("Encoding"));
        break;
    case Trailing::failure:
    case Trailing::rejected:
        parts.append(failureText);
        break;
    // The order follows the painted row from left to right: badge, failure mark, sizes, written
    // mark.
    case Trailing::outputs:
        if (badgeCount >= 2)
            parts.append(badgeAccessibilityLabel);
        if (failureMarkHelp)
            parts.append(failureMarkAccessibilityLabel);
        parts.append(sizesText());
        if (writtenMark)
            parts.append(QStringLiteral("Converted"));
        break;
    }
    return parts.join(QStringLiteral(", "));
}
