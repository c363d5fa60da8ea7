// SPDX-License-Identifier: MIT
#include "model/OutputFormat.h"

namespace {

// Answers per-format questions from one constant table. The enumeration's ordinal picks the row,
// so rows must stay in the order of OutputFormat::Value. fromRawValue() goes the other way and
// compares text with each row, while the getters read a single column. The two rank columns are
// separate permutations of 0 to 5 that HTMLSnippet uses to order its elements and choose the img.
struct FormatFacts {
    const char* rawValue;
    const char* displayName;
    const char* fileExtension;
    const char* typeIdentifier;
    const char* mimeType;
    bool quality;
    bool alpha;
    bool animation;
    qint64 sourceRank;
    qint64 fallbackRank;
};

// Indexed by the case ordinal.
constexpr std::array<FormatFacts, 6> facts{{
    {"jpeg", "JPEG", "jpg", "public.jpeg", "image/jpeg", true, false, false, 2, 0},
    {"png", "PNG", "png", "public.png", "image/png", false, true, false, 3, 1},
    {"heic", "HEIC", "heic", "public.heic", "image/heic", true, true, false, 4, 5},
    {"webp", "WebP", "webp", "org.webmproject.webp", "image/webp", true, true, true, 1, 3},
    {"avif", "AVIF", "avif", "public.avif", "image/avif", true, true, false, 0, 4},
    {"gif", "GIF", "gif", "com.compuserve.gif", "image/gif", false, true, true, 5, 2},
}};

// The index is not range-checked; the named cases give 0 to 5, matching the six rows.
const FormatFacts& of(OutputFormat format)
{
    return facts[format.value()];
}

} // namespace

std::optional<OutputFormat> OutputFormat::fromRawValue(const QString& raw)
{
    // Matches the raw name only, so "JPEG" and the extension "jpg" both give nullopt.
    for (OutputFormat format : allCases()) {
        if (raw == QLatin1String(of(format).rawValue))
            return format;
    }
    return std::nullopt;
}

QString OutputFormat::rawValue() const
{
    return QString::fromLatin1(of(*this).rawValue);
}
QString OutputFormat::displayName() const
{
    return QString::fromLatin1(of(*this).displayName);
}
QString OutputFormat::fileExtension() const
{
    return QString::fromLatin1(of(*this).fileExtension);
}
QString OutputFormat::typeIdentifier() const
{
    return QString::fromLatin1(of(*this).typeIdentifier);
}
QString OutputFormat::mimeType() const
{
    return QString::fromLatin1(of(*this).mimeType);
}
bool OutputFormat::supportsQuality() const
{
    return of(*this).quality;
}
bool OutputFormat::supportsAlpha() const
{
    return of(*this).alpha;
}
bool OutputFormat::supportsAnimation() const
{
    return of(*this).animation;
}
qint64 OutputFormat::sourceOrder() const
{
    return of(*this).sourceRank;
}
// HEIC has the highest rank, so it becomes the img only when it is the sole format.
qint64 OutputFormat::fallbackOrder() const
{
    return of(*this).fallbackRank;
}
