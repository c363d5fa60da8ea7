// SPDX-License-Identifier: MIT
#include "pipeline/PixelBudget.h"

#include "pipeline/ImagePipeline.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

// Peak bytes per pixel measured by staging one 15-megapixel photo per
// format with one job, rounded up: what stays held on top of the decode.
// Automatic outputs hold the engine's candidates and their fidelity maps.
// A JPEG or PNG decodes in one pass and holds little beyond its file; the
// header's kind cannot tell it from the loaders that hold the whole image.
constexpr qint64 stillDecodePerPixel = 8; // the decoded source and its loader's cache
// Also charged for the rendered bitmap of a still output, on top of the encoder's own buffers.
constexpr qint64 framePerPixel = 4;       // one RGBA frame, decoded or rendered
constexpr qint64 rawDecodePerPixel = 16;  // libraw's 16-bit planes and the developed image

// Every source is read into memory whole before it is decoded, and that copy
// is held until its pixels are; ImageMagick, which reads PSD files, copies
// the bytes once more.
qint64 wholeFileCopies(SourceKind kind)
{
    return kind == SourceKind::psd ? 2 : 1;
}

qint64 encodePerPixel(OutputFormat format, bool automatic)
{
    switch (format.value()) {
    case OutputFormat::jpeg:
        return 6; // 2 when opaque; alpha is flattened into a copy
    case OutputFormat::png:
        return automatic ? 64 : 5;
    case OutputFormat::heic:
        return 24;
    case OutputFormat::webp:
        return automatic ? 30 : 8; // 2 when opaque; alpha needs a straight copy
    case OutputFormat::avif:
        return 32; // 18 when opaque
    case OutputFormat::gif:
        return automatic ? 28 : 14;
    }
    return 60;
}

// The animation encoders work on one frame at a time; plain WebP keeps ARGB
// canvases of its own beside a straight copy of the frame, and automatic
// WebP frames keep the figure measured before its still candidates were
// tried one at a time.
qint64 frameEncodePerPixel(OutputFormat format, bool automatic)
{
    if (format == OutputFormat::webp)
        return automatic ? 60 : 16;
    return encodePerPixel(format, automatic);
}

// Products saturate: a header may state any size.
qint64 times(qint64 a, qint64 b)
{
    // Zero or negative operands cost nothing. checkWholeRead relies on this: it passes 0 x 0
    // pixels to leave only the file's bytes in the sum.
    if (a <= 0 || b <= 0)
        return 0;
    // Dividing first detects the overflow without causing it. A saturated product then exceeds any
    // budget below the qint64 maximum, so an absurd header is refused instead of wrapping round to
    // a small cost.
    if (a > std::numeric_limits<qint64>::max() / b)
        return std::numeric_limits<qint64>::max();
    return a * b;
}

// Saturates like `times`. `b` must not be negative, or the subtraction itself would overflow; the
// costs passed in are products from `times` or sums of them.
qint64 plus(qint64 a, qint64 b)
{
    return a > std::numeric_limits<qint64>::max() - b ? std::numeric_limits<qint64>::max() : a + b;
}

// Rounded up to the unit shown. `coarse` first rounds gigabytes to whole
// megabytes, so a small file on top of a round figure does not add a unit.
QString gigabytes(qint64 bytes, bool coarse = true)
{
    // Units are decimal. 12,000,300,000 bytes become exactly 12 when coarse, shown as "12 GB";
    // otherwise they stay 12.0003 and round up to "13 GB".
    const double gb = bytes >= 1'000'000'000 && coarse ? std::round(double(bytes) / 1e6) / 1e3 : double(bytes) / 1e9;
    if (gb >= 10)
        return QString::number(std::ceil(gb), 'f', 0) + QStringLiteral(" GB");
    // Between 1 and 10 one decimal is kept, still rounded up: 1.23 becomes "1.3 GB".
    if (gb >= 1)
        return QString::number(std::ceil(gb * 10) / 10, 'f', 1) + QStringLiteral(" GB");
    return QString::number(std::ceil(double(bytes) / 1e6), 'f', 0) + QStringLiteral(" MB");
}

QString size(qint64 width, qint64 height)
{
    return QString::number(width) + QStringLiteral(" \u00d7 ") + QString::number(height);
}

QString nameOf(const QUrl& url)
{
    return url.fileName();
}

QString beyondBudget(qint64 needed, qint64 budget)
{
    // What is needed never reads as what is allowed.
    QString neededText = gigabytes(needed);
    if (neededText == gigabytes(budget))
        neededText = gigabytes(needed, false);
    return QStringLiteral(" about ") + neededText + QStringLiteral(" of memory, more than the ") + gigabytes(budget) +
           QStringLiteral(" staging may use on this computer.");
}

qint64 physicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? times(pages, pageSize) : qint64(8) << 30;
}

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\n");
    return text.substr(first, last - first + 1);
}

// A whole non-negative decimal number, else nothing.
std::optional<qint64> number(std::string_view text)
{
    qint64 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value < 0)
        return std::nullopt;
    return value;
}

// MemAvailable of /proc/meminfo, in bytes.
std::optional<qint64> memAvailable(std::string_view meminfo)
{
    constexpr std::string_view field = "MemAvailable:";
    for (std::size_t start = 0; start < meminfo.size();) {
        const std::size_t end = std::min(meminfo.find('\n', start), meminfo.size());
        const std::string_view line = meminfo.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with(field))
            continue;
        std::string_view value = trimmed(line.substr(field.size()));
        if (!value.ends_with(" kB"))
            return std::nullopt;
        const auto kilobytes = number(trimmed(value.substr(0, value.size() - 3)));
        return kilobytes ? std::optional(times(*kilobytes, 1024)) : std::nullopt;
    }
    return std::nullopt;
}

std::string fileText(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The folder of this process's cgroup v2 under /sys/fs/cgroup, else empty.
std::string cgroupFolder()
{
    std::istringstream lines(fileText("/proc/self/cgroup"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("0::/"))
            return "/sys/fs/cgroup" + line.substr(3);
    }
    return {};
}

} // namespace

PixelBudget PixelBudget::forMachine()
{
    return PixelBudget(physicalMemory() / 4 * 3);
}

qint64 PixelBudget::roomOnMachine()
{
    const std::string folder = cgroupFolder();
    const std::string max = folder.empty() ? std::string() : fileText(folder + "/memory.max");
    const std::string current = folder.empty() ? std::string() : fileText(folder + "/memory.current");
    return room(physicalMemory(), fileText("/proc/meminfo"), max, current);
}

qint64 PixelBudget::room(qint64 physicalBytes, std::string_view meminfo, std::string_view memoryMax,
                         std::string_view memoryCurrent)
{
    qint64 room = physicalBytes / 4 * 3;
    if (const auto available = memAvailable(meminfo))
        room = std::min(room, *available);
    const auto max = number(trimmed(memoryMax));
    const auto current = number(trimmed(memoryCurrent));
    if (max && current)
        room = std::min(room, std::max<qint64>(0, *max - *current));
    return room;
}

// A 6000 x 4000 still from a 10 MB file costs 24 million pixels x 8 bytes = 192 MB, plus 10 MB for
// the file. As a PSD the file part doubles, giving 212 MB.
qint64 PixelBudget::decodeCost(SourceKind kind, qint64 width, qint64 height, qint64 frames, qint64 fileSize)
{
    return plus(wholeReadCost(kind, fileSize), pixelCost(kind, width, height, frames));
}

qint64 PixelBudget::wholeReadCost(SourceKind kind, qint64 fileSize)
{
    return times(fileSize, wholeFileCopies(kind));
}

qint64 PixelBudget::pixelCost(SourceKind kind, qint64 width, qint64 height, qint64 frames)
{
    const qint64 pixels = times(width, height);
    switch (kind.value()) {
    case SourceKind::animated:
        // A frame count of 0 or less is charged as one frame, so a missing count cannot make the
        // pixels free. The other kinds ignore `frames`.
        return times(times(pixels, std::max<qint64>(frames, 1)), framePerPixel);
    case SourceKind::raw:
        return times(pixels, rawDecodePerPixel);
    case SourceKind::psd:
    case SourceKind::still:
    case SourceKind::unsupported:
        break;
    }
    return times(pixels, stillDecodePerPixel);
}

qint64 PixelBudget::encodeCost(OutputFormat format, bool automatic, qint64 width, qint64 height, qint64 frames,
                               bool resized)
{
    const qint64 pixels = times(width, height);
    if (frames > 1) {
        // The rendered frames are held together, the encoder works on one.
        const qint64 rendered = resized ? times(times(pixels, frames), framePerPixel) : 0;
        return plus(rendered, times(pixels, frameEncodePerPixel(format, automatic)));
    }
    return plus(times(pixels, framePerPixel), times(pixels, encodePerPixel(format, automatic)));
}

qint64 PixelBudget::jobCost(const EncodeJob& job)
{
    const SourceImage& s = job.source;
    if (!s.pixelWidth || !s.pixelHeight)
        return 0;
    const qint64 frames = s.kind == SourceKind::animated ? s.frameCount : 1;
    const qint64 decode = decodeCost(s.kind, *s.pixelWidth, *s.pixelHeight, frames, s.fileSize);
    qint64 dearest = 0;
    for (const OutputSpec& spec : job.specs) {
        const auto rule =
            ImagePipeline::scaleFactor(spec.maxDimension, spec.scale, double(*s.pixelWidth), double(*s.pixelHeight));
        const double factor = std::min(rule.factor, 1.0e6);
        const qint64 w = qint64(std::max(1.0, std::round(double(*s.pixelWidth) * factor)));
        const qint64 h = qint64(std::max(1.0, std::round(double(*s.pixelHeight) * factor)));
        const bool resized = w != *s.pixelWidth || h != *s.pixelHeight;
        dearest = std::max(dearest, encodeCost(spec.format, spec.autoOptimize, w, h, frames, resized));
    }
    return plus(decode, dearest);
}

void PixelBudget::checkDecode(const QUrl& url, SourceKind kind, qint64 width, qint64 height, qint64 frames,
                              qint64 fileSize) const
{
    const qint64 needed = decodeCost(kind, width, height, frames, fileSize);
    if (needed <= memoryBytes_)
        return;
    const QString prefix = nameOf(url) + QStringLiteral(" is too large to convert: ");
    // False for checkWholeRead, which passes no pixels; the message then speaks of the file alone
    // instead of printing "0 × 0".
    const bool pixels = pixelCost(kind, width, height, frames) > 0;
    const QString what = kind == SourceKind::animated && frames > 1
                             ? QString::number(frames) + QStringLiteral(" frames of ") + size(width, height)
                             : size(width, height);
    if (!pixels)
        throw DorvError::other(prefix + QStringLiteral("reading its ") + gigabytes(fileSize) +
                               QStringLiteral(" file needs") + beyondBudget(needed, memoryBytes_));
    // When the file's copies take more than half the budget, the message names the file as well as
    // the pixels, so that the pixel count is not blamed alone. The halves are of the budget, not
    // of the need.
    if (wholeReadCost(kind, fileSize) > memoryBytes_ / 2)
        throw DorvError::other(prefix + QStringLiteral("reading its ") + gigabytes(fileSize) +
                               QStringLiteral(" file and ") + what + QStringLiteral(" pixels need") +
                               beyondBudget(needed, memoryBytes_));
    throw DorvError::other(prefix + what + QStringLiteral(" pixels need") + beyondBudget(needed, memoryBytes_));
}

void PixelBudget::checkWholeRead(const QUrl& url, SourceKind kind, qint64 fileSize) const
{
    checkDecode(url, kind, 0, 0, 1, fileSize);
}

// The same comparison checkWholeRead makes, for callers that want an answer instead of an
// exception.
bool PixelBudget::admitsWholeRead(SourceKind kind, qint64 fileSize) const
{
    return wholeReadCost(kind, fileSize) <= memoryBytes_;
}

void PixelBudget::checkOutput(OutputFormat format, bool automatic, qint64 width, qint64 height, qint64 frames,
                              bool resized, qint64 decodeBytes) const
{
    // Tested before memory, so an output that breaks both limits is reported by its side. The
    // limit itself is allowed: a WebP side of 16383 passes and 16384 fails.
    if (const auto side = maximumSide(format); side && (width > *side || height > *side))
        throw DorvError::other(format.displayName() + QStringLiteral(" holds at most ") + QString::number(*side) +
                               QStringLiteral(" pixels a side; this output would be ") + size(width, height) +
                               QStringLiteral(" pixels."));
    // The decode stays in memory while the output is rendered and encoded, so the two costs add
    // up.
    const qint64 needed = plus(decodeBytes, encodeCost(format, automatic, width, height, frames, resized));
    if (needed <= memoryBytes_)
        return;
    const QString what = frames > 1 ? QString::number(frames) + QStringLiteral(" frames of ") + size(width, height)
                                    : size(width, height);
    throw DorvError::other(QStringLiteral("This ") + format.displayName() + QStringLiteral(" output of ") + what +
                           QStringLiteral(" pixels would need") + beyondBudget(needed, memoryBytes_));
}

std::optional<qint64> PixelBudget::maximumSide(OutputFormat format)
{
    switch (format.value()) {
    case OutputFormat::jpeg:
        return 65500; // libjpeg's limit
    case OutputFormat::webp:
        return 16383;
    case OutputFormat::gif:
        return 65535;
    case OutputFormat::png:
    case OutputFormat::heic:
    case OutputFormat::avif:
        break;
    }
    return std::nullopt;
}

// Builds the error and returns it; throwing or storing it is left to the caller. The message shows
// only the file name, not its path.
DorvError PixelBudget::memoryExhausted(const QUrl& source)
{
    return DorvError::other(QStringLiteral("There wasn't enough memory to convert ") + nameOf(source) +
                            QStringLiteral("."));
}
