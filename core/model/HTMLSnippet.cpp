// SPDX-License-Identifier: MIT
#include "model/HTMLSnippet.h"

#include "model/UrlPath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <charconv>

namespace {

// RFC 3986 path characters kept besides the unreserved ones.
constexpr char pathAllowed[] = "!$&'()*+,;=:@/";

// Percent-encoding must come before the entities. It leaves & and ' alone, which the second step
// then escapes: "a&b c.png" becomes "a&amp;b%20c.png". In the reverse order the # of "&#39;" would
// be percent-encoded.
QString escapedFileName(const SnippetOutput& output)
{
    const QString name = UrlPath::lastPathComponent(output.url);
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(name, QByteArray(pathAllowed)));
    return HTMLSnippet::htmlEscaped(encoded);
}

// Inserts the value as it is, so callers pass text that is already escaped.
QString attribute(const QString& name, const QString& value)
{
    return name + QStringLiteral("=\"") + value + QLatin1Char('"');
}

QList<SnippetOutput> sortedByScale(QList<SnippetOutput> outputs)
{
    // NaN would break the sort's ordering; it goes first, where the srcset
    // rule treats a base that is not a number.
    const auto key = [](const SnippetOutput& o) {
        const double m = o.scale.multiplier();
        return std::isnan(m) ? -std::numeric_limits<double>::infinity() : m;
    };
    // Stability matters: equal scales keep their input order, which the duplicate rule below
    // relies on.
    std::stable_sort(outputs.begin(), outputs.end(),
                     [&](const SnippetOutput& a, const SnippetOutput& b) { return key(a) < key(b); });
    // A srcset may name each density once. Files of an earlier plan come
    // first in an item, so of one density the last is the current plan's.
    QList<SnippetOutput> unique;
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        // Skips an entry when the next has the same key. Input 1x old, 2x, 1x new sorts to 1x old,
        // 1x new, 2x and leaves 1x new, 2x. Comparing keys rather than multipliers lets several
        // NaN scales collapse into one too.
        if (i + 1 < outputs.size() && key(outputs[i + 1]) == key(outputs[i]))
            continue;
        unique.append(outputs[i]);
    }
    return unique;
}

QString densityDescriptor(double ratio)
{
    // Whole ratios print as integers because six significant digits would turn 1000000 into 1e+06.
    // The bound keeps the cast within qint64.
    if (std::isfinite(ratio) && ratio == std::floor(ratio) && std::abs(ratio) < 1e15)
        return QString::number(static_cast<qint64>(ratio));
    // printf's %g, but never with the locale's decimal separator.
    char text[64];
    // Writes no terminating zero, so the length comes from the returned pointer. A ratio of 4/3
    // gives "1.33333".
    const auto result = std::to_chars(text, text + sizeof text, ratio, std::chars_format::general, 6);
    return QString::fromLatin1(text, result.ptr - text);
}

} // namespace

namespace HTMLSnippet {

QString htmlEscaped(const QString& text)
{
    QString result = text;
    // The ampersand goes first; later it would escape the entities made by the other replacements,
    // turning "&lt;" into "&amp;lt;".
    result.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    result.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    result.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    result.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    result.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return result;
}

std::map<OutputFormat, QList<SnippetOutput>> groupByFormat(const QList<SnippetOutput>& outputs)
{
    // Ordered by the format's ordinal. A group exists only once an output is appended, so none is
    // empty.
    std::map<OutputFormat, QList<SnippetOutput>> groups;
    for (const SnippetOutput& output : outputs)
        groups[output.format].append(output);
    return groups;
}

QString srcset(const QList<SnippetOutput>& outputs)
{
    const QList<SnippetOutput> sorted = sortedByScale(outputs);
    // Tested after duplicates are dropped, so two files of one scale also give a bare name.
    if (sorted.size() == 1)
        return escapedFileName(sorted.front());
    const double base = sorted.front().scale.multiplier();
    // Written as a negation so that NaN is caught as well. Such a base sorts to the front, and no
    // ratio can be formed from it.
    if (!(base > 0))
        return escapedFileName(sorted.front());
    QStringList entries;
    for (const SnippetOutput& output : sorted) {
        // Densities are relative to the smallest scale, not absolute: scales 2 and 3 become 1x and
        // 1.5x.
        const double ratio = output.scale.multiplier() / base;
        entries.append(escapedFileName(output) + QLatin1Char(' ') + densityDescriptor(ratio) + QLatin1Char('x'));
    }
    return entries.join(QStringLiteral(", "));
}

QString imgTag(const QList<SnippetOutput>& outputs, const QString& alternativeText)
{
    const QList<SnippetOutput> sorted = sortedByScale(outputs);
    // Needs a non-empty list. The smallest scale supplies src, width and height, so the stated
    // size belongs to the 1x file.
    const SnippetOutput& first = sorted.front();
    QStringList attributes{attribute(QStringLiteral("src"), escapedFileName(first))};
    // With a single file a srcset would only repeat src.
    if (sorted.size() >= 2)
        attributes.append(attribute(QStringLiteral("srcset"), srcset(sorted)));
    if (first.pixelWidth)
        attributes.append(attribute(QStringLiteral("width"), QString::number(*first.pixelWidth)));
    if (first.pixelHeight)
        attributes.append(attribute(QStringLiteral("height"), QString::number(*first.pixelHeight)));
    attributes.append(attribute(QStringLiteral("alt"), htmlEscaped(alternativeText)));
    return QStringLiteral("<img ") + attributes.join(QLatin1Char(' ')) + QLatin1Char('>');
}

std::optional<QString> make(const QList<SnippetOutput>& outputs, const QString& alternativeText)
{
    if (outputs.isEmpty())
        return std::nullopt;
    const auto groups = groupByFormat(outputs);
    // The empty check above guarantees a first group to start from.
    OutputFormat fallback = groups.begin()->first;
    for (const auto& [format, _] : groups) {
        // The lowest rank becomes the img: with AVIF (4), WebP (3) and JPEG (0) it is JPEG.
        if (format.fallbackOrder() < fallback.fallbackOrder())
            fallback = format;
    }
    const QString img = imgTag(groups.at(fallback), alternativeText);

    QList<OutputFormat> sources;
    for (const auto& [format, _] : groups) {
        if (format != fallback)
            sources.append(format);
    }
    if (sources.isEmpty())
        return img;
    // A browser takes the first source it supports, so order decides what is shown; AVIF (0) is
    // offered before WebP (1).
    std::sort(sources.begin(), sources.end(),
              [](OutputFormat a, OutputFormat b) { return a.sourceOrder() < b.sourceOrder(); });

    QStringList lines{QStringLiteral("<picture>")};
    for (OutputFormat format : sources) {
        lines.append(QStringLiteral("  <source srcset=\"") + srcset(groups.at(format)) + QStringLiteral("\" type=\"") +
                     format.mimeType() + QStringLiteral("\">"));
    }
    lines.append(QStringLiteral("  ") + img);
    lines.append(QStringLiteral("</picture>"));
    return lines.join(QLatin1Char('\n'));
}

} // namespace HTMLSnippet
