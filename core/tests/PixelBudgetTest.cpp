// SPDX-License-Identifier: MIT
// The pixel and memory budget: sources whose header promises more than the
// budget fail at once with a message naming the size, and outputs beyond
// their format's side limit or the budget fail before they are rendered.
#include "EncoderTestSupport.h"
#include "QtPrinters.h"

#include "pipeline/ImagePipeline.h"
#include "pipeline/PixelBudget.h"
#include "pipeline/SourceClassifier.h"

#include "APNGFixtures.h"
#include "ImageFixtures.h"

#include <fstream>
#include <sys/resource.h>
#include <functional>
#include <string>

namespace {

namespace F = DorvTestFixtures;
namespace fs = std::filesystem;
using namespace encodertest;

constexpr qint64 MB = 1000 * 1000;

std::string bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void save(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

void putBE16(std::string& s, size_t at, unsigned v)
{
    s[at] = char(v >> 8);
    s[at + 1] = char(v & 0xFF);
}

void putBE32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + size_t(i)] = char(v >> (24 - 8 * i));
}

// A small real JPEG whose frame header claims width x height.
void writeJPEGClaiming(const fs::path& file, unsigned width, unsigned height)
{
    F::writeJPEG(file, 16, 16);
    std::string s = bytesOf(file);
    for (size_t i = 2; i + 9 < s.size(); ++i) {
        if (uint8_t(s[i]) == 0xFF && (uint8_t(s[i + 1]) == 0xC0 || uint8_t(s[i + 1]) == 0xC2)) {
            putBE16(s, i + 5, height);
            putBE16(s, i + 7, width);
            break;
        }
    }
    save(file, s);
}

uint32_t crc32Of(const char* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= uint8_t(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header claims width x height, with a valid header checksum.
void writePNGClaiming(const fs::path& file, uint32_t width, uint32_t height)
{
    F::writePNGWithAlpha(file, 4, 4);
    std::string s = bytesOf(file);
    putBE32(s, 16, width);
    putBE32(s, 20, height);
    putBE32(s, 29, crc32Of(s.data() + 12, 17));
    save(file, s);
}

// 34 bytes: a lossless WebP header of 16383 x 16383 and nothing to decode.
void writeLosslessWebPClaiming16383(const fs::path& file)
{
    std::string s = "RIFF" + std::string(4, '\0') + "WEBPVP8L" + std::string(4, '\0');
    const uint32_t bits = 16382u | (16382u << 14);
    s += char(0x2F);
    for (int i = 0; i < 4; ++i)
        s += char((bits >> (8 * i)) & 0xFF);
    s += std::string(9, '\0');
    const uint32_t chunk = uint32_t(s.size() - 20);
    const uint32_t riff = uint32_t(s.size() - 8);
    for (int i = 0; i < 4; ++i) {
        s[4 + size_t(i)] = char((riff >> (8 * i)) & 0xFF);
        s[16 + size_t(i)] = char((chunk >> (8 * i)) & 0xFF);
    }
    save(file, s);
}

// A GIF whose canvas is width x height with `frames` frames of one pixel.
void writeGIFClaiming(const fs::path& file, unsigned width, unsigned height, int frames)
{
    std::string s = "GIF89a";
    s += char(width & 0xFF);
    s += char(width >> 8);
    s += char(height & 0xFF);
    s += char(height >> 8);
    s += std::string("\x80\x00\x00", 3); // a global table of two colours
    s += std::string("\x00\x00\x00\xff\xff\xff", 6);
    s += std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int i = 0; i < frames; ++i) {
        s += std::string("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);          // 0.1 s
        s += std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10); // 1 x 1 at 0, 0
        s += std::string("\x02\x02\x44\x01\x00", 5);                      // one pixel of colour 0
    }
    s += ';';
    save(file, s);
}

// An animated PNG whose chunks state `frames` frames of width x height,
// each with one byte of data.
void writeAPNGClaiming(const fs::path& file, uint32_t width, uint32_t height, uint32_t frames)
{
    const auto be32 = [](std::vector<uint8_t>& out, uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(uint8_t(value >> shift));
    };
    std::vector<F::PNGChunk> chunks;
    std::vector<uint8_t> header;
    be32(header, width);
    be32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunks.push_back({"IHDR", header});
    std::vector<uint8_t> control;
    be32(control, frames);
    be32(control, 0);
    chunks.push_back({"acTL", control});
    uint32_t sequence = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        std::vector<uint8_t> frame;
        for (uint32_t value : {sequence++, width, height, 0u, 0u})
            be32(frame, value);
        frame.insert(frame.end(), {0, 1, 0, 100, 0, 0});
        chunks.push_back({"fcTL", frame});
        std::vector<uint8_t> data;
        if (i > 0)
            be32(data, sequence++);
        data.push_back(0);
        chunks.push_back({i == 0 ? "IDAT" : "fdAT", data});
    }
    chunks.push_back({"IEND", {}});
    const std::vector<uint8_t> bytes = F::pngFile(chunks);
    save(file, std::string(bytes.begin(), bytes.end()));
}

QUrl urlOf(const fs::path& file)
{
    return QUrl::fromLocalFile(QString::fromStdString(file.string()));
}

// Header-only bombs of every kind fail from their header, with the size the
// header states in the message, before any pixel is decoded.
TEST(PixelBudget, HeaderOnlyBombsFailAtOnce)
{
    F::TemporaryFolder folder;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> write;
        SourceKind kind;
        QString size;
    };
    const Case cases[] = {
        {"bomb.jpg", [](const fs::path& f) { writeJPEGClaiming(f, 65500, 65500); }, SourceKind::still,
         "65500 \u00d7 65500 pixels"},
        {"bomb.png", [](const fs::path& f) { writePNGClaiming(f, 100000, 100000); }, SourceKind::still,
         "100000 \u00d7 100000 pixels"},
        {"bomb.webp", [](const fs::path& f) { writeLosslessWebPClaiming16383(f); }, SourceKind::still,
         "16383 \u00d7 16383 pixels"},
        {"bomb.gif", [](const fs::path& f) { writeGIFClaiming(f, 1000, 1000, 4000); }, SourceKind::animated,
         "4000 frames of 1000 \u00d7 1000 pixels"},
        {"bomb-animated.png", [](const fs::path& f) { writeAPNGClaiming(f, 1000, 1000, 4000); }, SourceKind::animated,
         "4000 frames of 1000 \u00d7 1000 pixels"},
        {"bomb-frame.png", [](const fs::path& f) { writeAPNGClaiming(f, 100000, 100000, 1); }, SourceKind::still,
         "100000 \u00d7 100000 pixels"},
    };
    const ImagePipeline pipeline(PixelBudget(256 * MB));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / c.name;
        c.write(file);
        const SourceImage source = SourceClassifier::inspect(urlOf(file));
        ASSERT_EQ(source.kind, c.kind);
        // The session's queue would start it at once: it holds nothing.
        EXPECT_GT(PixelBudget::jobCost(EncodeJob{source.id, source, {}}), 256 * MB);
        try {
            pipeline.decode(source);
            ADD_FAILURE() << "decoded";
        } catch (const DorvError& error) {
            const QString message = error.errorDescription();
            EXPECT_TRUE(
                message.startsWith(QString::fromUtf8(c.name) + " is too large to convert: " + c.size + " need about "))
                << message.toStdString();
            EXPECT_TRUE(message.endsWith(" of memory, more than the 256 MB staging may use on this computer."))
                << message.toStdString();
        }
        // The same file's header, read again when it is decoded, also fails
        // when the inspection knew no size.
        SourceImage unsized = source;
        unsized.pixelWidth.reset();
        unsized.pixelHeight.reset();
        EXPECT_THROW(pipeline.decode(unsized), DorvError);
    }
}

// Bytes this process has read from files so far, and its peak memory.
qint64 bytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    qint64 value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return -1;
}

qint64 peakMemory()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

// A file whose size alone is beyond the budget fails before it is read, with
// the size of the file as it is opened for decoding: inspecting reads its
// header only (or refuses the whole read it would need), decoding refuses
// the read before memory for it is taken.
TEST(PixelBudget, FilesTooLargeToHoldFailBeforeTheyAreRead)
{
    constexpr qint64 padded = qint64(64) * 1000 * MB; // sparse: takes no disk
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> write;
        SourceKind kind;
        QString needs;
        bool growsAfterInspect = false;
    };
    // clang-format off
    const Case cases[] = {
        {"photo.jpg", [](const fs::path& f) { F::writeJPEG(f, 16, 16); }, SourceKind::still, "64 GB"},
        {"photo.png", [](const fs::path& f) { F::writePNGWithAlpha(f, 4, 4); }, SourceKind::still, "64 GB"},
        {"camera.dng", [](const fs::path& f) { F::writeDNG(f, 32, 24); }, SourceKind::raw, "64 GB"},
        // Inspecting these reads the whole file (HEIF: its images' data):
        // refused, they inspect with no size and fail when decoded.
        {"photo.heic", [](const fs::path& f) { F::writeHEIF(f, 16, 12, false); }, SourceKind::still, "64 GB"},
        {"anim.gif", [](const fs::path& f) { F::writeGIFAnimation(f, 11, 7, {100, 200}, true, 0); },
         SourceKind::still, "64 GB"},
        {"anim.webp", [](const fs::path& f) { F::writeWebPAnimation(f, 11, 7, {100, 40}, 2); }, SourceKind::still,
         "64 GB"},
        {"layers.psd", [](const fs::path& f) { F::writePSD(f, 13, 9); }, SourceKind::psd, "128 GB"},
        // Inspected small, grown before it is decoded.
        {"grown.jpg", [](const fs::path& f) { F::writeJPEG(f, 16, 16); }, SourceKind::still, "64 GB", true},
        {"grown.gif", [](const fs::path& f) { F::writeGIFAnimation(f, 11, 7, {100, 200}, true, 0); },
         SourceKind::animated, "64 GB", true},
    };
    // clang-format on
    F::TemporaryFolder folder;
    const PixelBudget budget(256 * MB);
    const ImagePipeline pipeline(budget);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / c.name;
        c.write(file);
        if (!c.growsAfterInspect)
            fs::resize_file(file, uintmax_t(padded));
        const qint64 readBefore = bytesRead();
        const qint64 peakBefore = peakMemory();
        const SourceImage source = SourceClassifier::inspect(urlOf(file), budget);
        EXPECT_EQ(source.kind, c.kind);
        if (c.growsAfterInspect)
            fs::resize_file(file, uintmax_t(padded));
        try {
            pipeline.decode(source);
            ADD_FAILURE() << "decoded";
        } catch (const DorvError& error) {
            EXPECT_EQ(error.errorDescription(),
                      QString::fromUtf8(c.name) + " is too large to convert: reading its 64 GB file needs about " +
                          c.needs + " of memory, more than the 256 MB staging may use on this computer.");
        }
        EXPECT_LT(bytesRead() - readBefore, MB);
        EXPECT_LT(peakMemory() - peakBefore, 64 * MB);
    }
}

// What the message says for each kind, and what fits.
TEST(PixelBudget, MessagesNameTheSizeAndTheLimit)
{
    const PixelBudget budget(12 * 1000 * MB);
    const QUrl url = QUrl::fromLocalFile("/pictures/scan.psd");
    struct Case {
        SourceKind kind;
        qint64 width, height, frames, fileSize;
        QString message; // empty: fits
    };
    const Case cases[] = {
        {SourceKind::psd, 4000, 3000, 1, 3000 * MB, ""},
        {SourceKind::psd, 4000, 3000, 1, 6000 * MB,
         "scan.psd is too large to convert: reading its 6.0 GB file and 4000 \u00d7 3000 pixels need about 13 GB of "
         "memory, more than the 12 GB staging may use on this computer."},
        {SourceKind::still, 65500, 65500, 1, 2300,
         "scan.psd is too large to convert: 65500 \u00d7 65500 pixels need about 35 GB of memory, more than the 12 GB "
         "staging may use on this computer."},
        {SourceKind::animated, 1000, 1000, 4000, 92000,
         "scan.psd is too large to convert: 4000 frames of 1000 \u00d7 1000 pixels need about 16 GB of memory, more "
         "than the 12 GB staging may use on this computer."},
        // Every kind holds its file in memory while it decodes.
        {SourceKind::still, 4000, 3000, 1, 12000 * MB,
         "scan.psd is too large to convert: reading its 12 GB file and 4000 \u00d7 3000 pixels need about 13 GB of "
         "memory, more than the 12 GB staging may use on this computer."},
        {SourceKind::animated, 100, 100, 50, 12500 * MB,
         "scan.psd is too large to convert: reading its 13 GB file and 50 frames of 100 \u00d7 100 pixels need about "
         "13 GB of memory, more than the 12 GB staging may use on this computer."},
        {SourceKind::raw, 6000, 4000, 1, 12000 * MB - 1,
         "scan.psd is too large to convert: reading its 12 GB file and 6000 \u00d7 4000 pixels need about 13 GB of "
         "memory, more than the 12 GB staging may use on this computer."},
        {SourceKind::still, 0, 0, 1, 12500 * MB,
         "scan.psd is too large to convert: reading its 13 GB file needs about 13 GB of memory, more than the 12 GB "
         "staging may use on this computer."},
        // A 150-megapixel photo and a 2-minute screen recording at 10 frames
        // a second fit what a 16 GB machine gives.
        {SourceKind::still, 15000, 10000, 1, 60 * MB, ""},
        {SourceKind::raw, 15000, 10000, 1, 200 * MB, ""},
        {SourceKind::animated, 1920, 1080, 1200, 300 * MB, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.frames);
        try {
            budget.checkDecode(url, c.kind, c.width, c.height, c.frames, c.fileSize);
            EXPECT_TRUE(c.message.isEmpty());
        } catch (const DorvError& error) {
            EXPECT_EQ(error.errorDescription(), c.message);
        }
    }
    // The dearest outputs of a 150-megapixel photo, automatic PNG and WebP, fit too.
    SourceImage photo{QUuid::createUuid(), url, 60 * MB, SourceKind::still, 15000, 10000, 1};
    OutputSpec automatic;
    automatic.format = OutputFormat::webp;
    automatic.autoOptimize = true;
    OutputSpec avif;
    avif.format = OutputFormat::avif;
    OutputSpec automaticPNG = automatic;
    automaticPNG.format = OutputFormat::png;
    EXPECT_LE(PixelBudget::jobCost(EncodeJob{photo.id, photo, {avif, automatic, automaticPNG}}), budget.memoryBytes());
    // A smaller output costs less than the same output at full size.
    OutputSpec small = automatic;
    small.maxDimension = 2048;
    EXPECT_LT(PixelBudget::jobCost(EncodeJob{photo.id, photo, {small}}),
              PixelBudget::jobCost(EncodeJob{photo.id, photo, {automatic}}));
}

// The bytes per pixel the README's table gives: an output renders a 4-byte
// bitmap and its encoder's buffers; an animation left at its size renders
// no new frames, a resized one renders them all.
TEST(PixelBudget, OutputsCostTheMeasuredBytesPerPixel)
{
    const qint64 pixels = 1000 * 1000;
    const struct {
        OutputFormat format;
        bool automatic;
        qint64 perPixel;
    } cases[] = {
        {OutputFormat::jpeg, false, 6},  {OutputFormat::png, false, 5},   {OutputFormat::webp, false, 8},
        {OutputFormat::heic, false, 24}, {OutputFormat::avif, false, 32}, {OutputFormat::gif, false, 14},
        {OutputFormat::png, true, 64},   {OutputFormat::gif, true, 28},   {OutputFormat::webp, true, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.format.displayName() + (c.automatic ? QStringLiteral(" automatic") : QString())).toStdString());
        EXPECT_EQ(PixelBudget::encodeCost(c.format, c.automatic, 1000, 1000, 1), pixels * (4 + c.perPixel));
        if (c.format == OutputFormat::webp)
            continue;
        EXPECT_EQ(PixelBudget::encodeCost(c.format, c.automatic, 1000, 1000, 10, false), pixels * c.perPixel);
        EXPECT_EQ(PixelBudget::encodeCost(c.format, c.automatic, 1000, 1000, 10), pixels * (40 + c.perPixel));
    }
    // The WebP animation encoders keep figures of their own.
    EXPECT_EQ(PixelBudget::encodeCost(OutputFormat::webp, false, 1000, 1000, 10, false), pixels * 16);
    EXPECT_EQ(PixelBudget::encodeCost(OutputFormat::webp, false, 1000, 1000, 10), pixels * (40 + 16));
    EXPECT_EQ(PixelBudget::encodeCost(OutputFormat::webp, true, 1000, 1000, 10), pixels * (40 + 60));
    EXPECT_EQ(PixelBudget::decodeCost(SourceKind::still, 1000, 1000, 1, 5 * MB), pixels * 8 + 5 * MB);
    EXPECT_EQ(PixelBudget::decodeCost(SourceKind::psd, 1000, 1000, 1, 5 * MB), pixels * 8 + 10 * MB);
    EXPECT_EQ(PixelBudget::decodeCost(SourceKind::raw, 1000, 1000, 1, 5 * MB), pixels * 16 + 5 * MB);
    EXPECT_EQ(PixelBudget::decodeCost(SourceKind::animated, 1000, 1000, 10, 5 * MB), pixels * 40 + 5 * MB);
}

// An output beyond its format's side, or beyond the budget, fails before it
// is rendered and says which limit it met.
TEST(PixelBudget, OutputsMeetTheirLimitsBeforeRendering)
{
    F::TemporaryFolder folder;
    F::writePNGWithAlpha(folder / "wide.png", 20000, 4);
    const PlainRegistry registry;
    const auto specFor = [](OutputFormat format) {
        OutputSpec spec;
        spec.id = QUuid::createUuid();
        spec.format = format;
        return spec;
    };
    {
        const ImagePipeline pipeline;
        const SourceImage source = SourceClassifier::inspect(urlOf(folder / "wide.png"));
        const DecodedSource decoded = pipeline.decode(source);
        try {
            pipeline.encode(decoded, specFor(OutputFormat::webp), registry);
            ADD_FAILURE() << "encoded";
        } catch (const DorvError& error) {
            EXPECT_EQ(error.errorDescription(),
                      "WebP holds at most 16383 pixels a side; this output would be 20000 \u00d7 4 pixels.");
        }
        OutputSpec fits = specFor(OutputFormat::webp);
        fits.maxDimension = 16383;
        EXPECT_EQ(pipeline.encode(decoded, fits, registry).pixelWidth, 16383);
    }
    {
        // 640 kB decoded, about 1 MB more to render and encode as PNG.
        const ImagePipeline pipeline{PixelBudget(MB)};
        const DecodedSource decoded = pipeline.decode(SourceClassifier::inspect(urlOf(folder / "wide.png")));
        try {
            pipeline.encode(decoded, specFor(OutputFormat::png), registry);
            ADD_FAILURE() << "encoded";
        } catch (const DorvError& error) {
            EXPECT_EQ(error.errorDescription(),
                      "This PNG output of 20000 \u00d7 4 pixels would need about 2 MB of memory, more than the "
                      "1 MB staging may use on this computer.");
        }
    }
}

// A still's recipe holds its file's bytes until it is rendered: an output
// counts them beside the decode.
TEST(PixelBudget, OutputsCountTheFileTheirRecipeHolds)
{
    F::TemporaryFolder folder;
    const PlainRegistry registry;
    OutputSpec spec;
    spec.id = QUuid::createUuid();
    spec.format = OutputFormat::png;
    // 2000 x 1000: 16 MB decoded, 18 MB more to render and encode as PNG.
    const ImagePipeline pipeline{PixelBudget(50 * MB)};
    struct Case {
        qint64 fileSize; // 0: as written
        QString message; // empty: fits
    };
    const Case cases[] = {
        {0, ""},
        {20 * MB,
         "This PNG output of 2000 \u00d7 1000 pixels would need about 54 MB of memory, more than the 50 MB staging "
         "may use on this computer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileSize);
        const fs::path file = folder / "photo.jpg";
        F::writeJPEG(file, 2000, 1000);
        if (c.fileSize > 0)
            fs::resize_file(file, uintmax_t(c.fileSize));
        const DecodedSource decoded = pipeline.decode(SourceClassifier::inspect(urlOf(file)));
        try {
            EXPECT_EQ(pipeline.encode(decoded, spec, registry).pixelWidth, 2000);
            EXPECT_TRUE(c.message.isEmpty());
        } catch (const DorvError& error) {
            EXPECT_EQ(error.errorDescription(), c.message);
        }
    }
}

// The room a run may take: the smallest of three quarters of physical
// memory, what the system has available and what the cgroup leaves; a value
// that is absent, unlimited or unreadable limits nothing.
TEST(PixelBudget, RoomIsTheSmallestOfWhatTheMachineCanGive)
{
    constexpr qint64 GiB = qint64(1) << 30;
    const auto meminfo = [](const std::string& available) {
        return "MemTotal:       16777216 kB\nMemFree:         1048576 kB\n" + available +
               "Buffers:          262144 kB\nCached:          2097152 kB\n";
    };
    struct Case {
        const char* name;
        std::string meminfo;
        std::string memoryMax;
        std::string memoryCurrent;
        qint64 room;
    };
    const Case cases[] = {
        {"physical only", meminfo(""), "", "", 12 * GiB},
        {"available", meminfo("MemAvailable:    4194304 kB\n"), "", "", 4 * GiB},
        {"available beyond physical", meminfo("MemAvailable:   33554432 kB\n"), "", "", 12 * GiB},
        {"unreadable available", meminfo("MemAvailable:   lots kB\n"), "", "", 12 * GiB},
        {"available in another unit", meminfo("MemAvailable:   4194304 MB\n"), "", "", 12 * GiB},
        {"cgroup without limit", meminfo("MemAvailable:    4194304 kB\n"), "max\n", "1073741824\n", 4 * GiB},
        {"cgroup limit", meminfo("MemAvailable:    8388608 kB\n"), "8589934592\n", "6442450944\n", 2 * GiB},
        {"cgroup beyond available", meminfo("MemAvailable:    1048576 kB\n"), "8589934592\n", "0\n", 1 * GiB},
        {"cgroup over its limit", meminfo(""), "1073741824\n", "1073745920\n", 0},
        {"cgroup current unreadable", meminfo(""), "1073741824\n", "", 12 * GiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PixelBudget::room(16 * GiB, c.meminfo, c.memoryMax, c.memoryCurrent), c.room);
    }
}

} // namespace
