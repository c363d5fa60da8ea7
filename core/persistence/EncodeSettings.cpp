// SPDX-License-Identifier: MIT
#include "persistence/EncodeSettings.h"

#include "model/PipelinePreset.h"
#include "persistence/PlanJSON.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>

#include <cmath>

namespace {

// The user-perceived characters of a text.
QStringList graphemes(const QString& text)
{
    QStringList clusters;
    // The finder starts at position 0, so each step closes the cluster that began at start: an "e"
    // with a combining accent followed by "x" gives boundaries 2 and 3, and so two clusters.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        // Keeps empty pieces out; sanitizeSuffix relies on that when it reads the first scalar of
        // a cluster.
        if (end > start)
            clusters.append(text.mid(start, end - start));
        start = end;
    }
    return clusters;
}

bool isLineBreak(char32_t scalar)
{
    switch (scalar) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isTrimmedSpace(char32_t scalar)
{
    // The category covers the no-break and ideographic spaces too. Tab is a control character in
    // Unicode, so it has to be named separately.
    return scalar == U'\t' || QChar::category(scalar) == QChar::Separator_Space;
}

// Trims spaces and tabs (whole scalars) from both ends.
QString trimmed(const QString& text)
{
    // Works on code points, so a surrogate pair is seen as one character and cannot be cut in
    // half.
    const QList<uint> scalars = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = scalars.size();
    while (begin < end && isTrimmedSpace(scalars[begin]))
        ++begin;
    while (end > begin && isTrimmedSpace(scalars[end - 1]))
        --end;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()) + begin, end - begin);
}

} // namespace

const EncodeSettings& EncodeSettings::defaults()
{
    static const EncodeSettings settings;
    return settings;
}

QString EncodeSettings::sanitizeSuffix(const QString& text)
{
    QString withoutDots = text;
    // Pairs are removed from left to right in one pass: "a...b" becomes "a.b", and a single dot
    // stays.
    withoutDots.replace(QStringLiteral(".."), QString());

    QString kept;
    for (const QString& cluster : graphemes(withoutDots)) {
        // CR LF is a single cluster, so testing its first scalar drops the pair together.
        if (isLineBreak(cluster.toUcs4().front()))
            continue;
        // Any cluster holding a separator or NUL goes, also one where it
        // carries combining marks: such a suffix ends up in a file name.
        if (cluster.contains(QLatin1Char('/')) || cluster.contains(QLatin1Char(':')) || cluster.contains(QChar(u'\0')))
            continue;
        kept += cluster;
    }

    // Segmented afresh, because dropping clusters can bring characters together that now form one.
    // Counting clusters rather than QChars keeps an emoji or an accented letter whole at the
    // limit; a shorter text passes through mid unchanged.
    const QStringList clusters = graphemes(trimmed(kept));
    return clusters.mid(0, maxSuffixLength).join(QString());
}

EncodeSettings EncodeSettings::load(const std::optional<QByteArray>& data)
{
    if (!data)
        return defaults();
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    // Malformed JSON gives a null document, which is no object either, so both cases end in the
    // defaults.
    if (!document.isObject())
        return defaults();
    const QJsonObject object = document.object();
    EncodeSettings settings;

    if (auto format = PlanJSON::decodeFormat(object.value(QStringLiteral("format"))))
        settings.format = *format;
    const QJsonValue quality = object.value(QStringLiteral("quality"));
    // A missing quality reads as 0.82, a stored 1.7 becomes 1.0 and 0 becomes 0.1.
    settings.quality = qualityRange.clamped(quality.isDouble() ? quality.toDouble() : 0.82);
    const QJsonValue resize = object.value(QStringLiteral("resizeEnabled"));
    settings.resizeEnabled = resize.isBool() && resize.toBool();
    // A fraction or a number stored as text counts as missing and gives 2048; 5 is raised to 16.
    settings.maxDimension =
        maxDimensionRange.clamped(PlanJSON::integer(object.value(QStringLiteral("maxDimension"))).value_or(2048));
    const QJsonValue suffix = object.value(QStringLiteral("suffix"));
    settings.suffix = sanitizeSuffix(suffix.isString() ? suffix.toString() : QString());

    const QJsonValue destination = object.value(QStringLiteral("destination"));
    if (destination.isString()) {
        if (auto choice = DestinationChoice::fromRawValue(destination.toString()))
            settings.destination = *choice;
    }
    // Overwriting is never restored from old settings.
    if (settings.destination == DestinationChoice::overwrite)
        settings.destination = DestinationChoice::alongside;

    const QJsonValue presetID = object.value(QStringLiteral("presetID"));
    // An id that no built-in preset carries is dropped, so the result names an existing preset or
    // none.
    if (presetID.isString() && PipelinePreset::builtInWithID(presetID.toString()))
        settings.presetID = presetID.toString();
    return settings;
}

std::expected<EncodeSettings, QString> EncodeSettings::decode(const QByteArray& data)
{
    // Values are taken as they stand: nothing is clamped or cleaned here and overwrite is kept,
    // unlike in load. The first key that fails decides the message.
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject())
        return std::unexpected(QStringLiteral("Expected to decode settings as an object."));
    const QJsonObject object = document.object();
    const auto bad = [](const char* key) {
        return std::unexpected(QStringLiteral("Missing or mistyped value for key \"") + QLatin1String(key) +
                               QStringLiteral("\"."));
    };

    EncodeSettings settings;
    auto format = PlanJSON::decodeFormat(object.value(QStringLiteral("format")));
    if (!format)
        return std::unexpected(format.error());
    settings.format = *format;
    const QJsonValue quality = object.value(QStringLiteral("quality"));
    if (!quality.isDouble())
        return bad("quality");
    settings.quality = quality.toDouble();
    const QJsonValue resize = object.value(QStringLiteral("resizeEnabled"));
    if (!resize.isBool())
        return bad("resizeEnabled");
    settings.resizeEnabled = resize.toBool();
    auto maxDimension = PlanJSON::integer(object.value(QStringLiteral("maxDimension")));
    if (!maxDimension)
        return bad("maxDimension");
    settings.maxDimension = *maxDimension;
    const QJsonValue suffix = object.value(QStringLiteral("suffix"));
    if (!suffix.isString())
        return bad("suffix");
    settings.suffix = suffix.toString();
    const QJsonValue destination = object.value(QStringLiteral("destination"));
    // toString gives an empty string for a value of another type, so converting first does no
    // harm; the isString test below still rejects it.
    auto choice = DestinationChoice::fromRawValue(destination.toString());
    if (!destination.isString() || !choice)
        return bad("destination");
    settings.destination = *choice;
    const QJsonValue presetID = object.value(QStringLiteral("presetID"));
    if (!presetID.isUndefined() && !presetID.isNull()) {
        if (!presetID.isString())
            return bad("presetID");
        settings.presetID = presetID.toString();
    }
    return settings;
}

std::optional<QByteArray> EncodeSettings::encodedData() const
{
    // JSON cannot express NaN or infinity; Qt would write null, which decode refuses.
    if (!std::isfinite(quality))
        return std::nullopt;
    QJsonObject object{
        {QStringLiteral("format"), format.rawValue()},
        {QStringLiteral("quality"), quality},
        {QStringLiteral("resizeEnabled"), resizeEnabled},
        {QStringLiteral("maxDimension"), maxDimension},
        {QStringLiteral("suffix"), suffix},
        {QStringLiteral("destination"), destination.rawValue()},
    };
    // Left out rather than written as null when there is no preset; decode accepts either.
    if (presetID)
        object.insert(QStringLiteral("presetID"), *presetID);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
