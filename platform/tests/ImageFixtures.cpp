// SPDX-License-Identifier: MIT
#include "ImageFixtures.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <vips/vips8>

namespace DorvTestFixtures {
namespace {

using vips::VImage;

// A colourful opaque RGB test card.
VImage card(int width, int height)
{
    // Band 0 of xyz holds each pixel's column and band 1 its row. Scaling them makes red rise from
    // 0 to 255 left to right and green top to bottom, with blue as their mean. The max avoids a
    // division by zero at a side of 1.
    VImage x = VImage::xyz(width, height);
    VImage red = x.extract_band(0).linear(255.0 / std::max(1, width - 1), 0);
    VImage green = x.extract_band(1).linear(255.0 / std::max(1, height - 1), 0);
    VImage blue = (red + green).linear(0.5, 0);
    return VImage::bandjoin({red, green, blue})
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// Low byte first, for TIFF, BMP, TGA, ICO and GIF fields: 0x1234 is appended as 34 12.
void putLE16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}
void putLE32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}
// High byte first, for PSD and PNG fields: 0x1234 is appended as 12 34.
void putBE16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}
void putBE32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Replaces a file that already exists. A failed open also leaves the stream in a failed state, so
// the one check after the write covers both.
void writeBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

// Stacks the frames in one tall image, the form in which libvips holds animations. Frame i is the
// card with 40 * i added to each band, and the cast clips at 255, so frames differ by brightness
// until they saturate: from the eighth on (280 added) all are white.
VImage frames(int width, int height, size_t count)
{
    std::vector<VImage> pages;
    for (size_t i = 0; i < count; ++i) {
        VImage frame = card(width, height).linear(1.0, double(40 * i)).cast(VIPS_FORMAT_UCHAR);
        pages.push_back(frame);
    }
    VImage all = VImage::arrayjoin(pages, VImage::option()->set("across", 1))
                     .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // The savers cut the stack into frames at this height. Three frames 5 pixels high make an
    // image 15 high, which would be saved as a single picture without it.
    all.set(VIPS_META_PAGE_HEIGHT, height);
    return all;
}

} // namespace

TemporaryFolder::TemporaryFolder()
{
    // libvips must be started before any fixture is written; starting it
    // again later is harmless.
    if (vips_init("dorv-tests") != 0)
        throw std::runtime_error("libvips did not start");
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string
    // and the path can be taken from it only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "dorv-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // The overload with an error code reports failure without throwing, so a file that cannot be
    // removed does not end the program from a destructor.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

void writeJPEG(const std::filesystem::path& file, int width, int height, int orientation, int quality)
{
    // The orientation goes in as metadata only; the pixels are not turned. A reader that honours
    // it shows orientations 5 to 8 with width and height swapped.
    VImage image = card(width, height).copy();
    image.set(VIPS_META_ORIENTATION, orientation);
    image.jpegsave(file.c_str(), VImage::option()->set("Q", quality));
}

void writeCMYKJPEG(const std::filesystem::path& file, int width, int height)
{
    VImage rgb = card(width, height);
    // The card's numbers are relabelled, not converted: red, green and blue become the cyan,
    // magenta and yellow amounts, with black at 0. The colours read back therefore differ from the
    // card's.
    VImage cmyk = rgb.bandjoin_const({0}).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK));
    cmyk.jpegsave(file.c_str());
}

void writePNGWithAlpha(const std::filesystem::path& file, int width, int height)
{
    // Alpha follows the same ramp as red, from fully transparent in the left column to opaque in
    // the right one.
    VImage alpha =
        VImage::xyz(width, height).extract_band(0).linear(255.0 / std::max(1, width - 1), 0).cast(VIPS_FORMAT_UCHAR);
    card(width, height)
        .bandjoin(alpha)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .pngsave(file.c_str());
}

void writePNG16(const std::filesystem::path& file, int width, int height)
{
    // Multiplying by 257 spreads 0..255 over the whole of 0..65535, as 128 becomes 32896 (0x8080).
    // linear gives floating-point samples, so the second cast is needed to return to 16 bits.
    card(width, height)
        .cast(VIPS_FORMAT_USHORT)
        .linear(257, 0)
        .cast(VIPS_FORMAT_USHORT)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16))
        .pngsave(file.c_str(), VImage::option()->set("bitdepth", 16));
}

void writeGreyPNG(const std::filesystem::path& file, int width, int height)
{
    // Keeps the green band alone, so the grey rises from top to bottom and is constant along a
    // row.
    card(width, height)
        .extract_band(1)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W))
        .pngsave(file.c_str());
}

void writeTIFF(const std::filesystem::path& file, int width, int height)
{
    card(width, height).tiffsave(file.c_str());
}

void writeHEIF(const std::filesystem::path& file, int width, int height, bool av1)
{
    card(width, height)
        .heifsave(file.c_str(), VImage::option()->set("compression", av1 ? VIPS_FOREIGN_HEIF_COMPRESSION_AV1
                                                                         : VIPS_FOREIGN_HEIF_COMPRESSION_HEVC));
}

void writeWebPStill(const std::filesystem::path& file, int width, int height)
{
    card(width, height).webpsave(file.c_str());
}

// Writes a flattened PSD by hand, with big-endian fields. The three empty sections still need
// their zero lengths, since a reader steps over them to reach the pixels.
void writePSD(const std::filesystem::path& file, int width, int height)
{
    std::vector<uint8_t> out = {'8', 'B', 'P', 'S'};
    putBE16(out, 1);
    out.insert(out.end(), 6, 0);
    putBE16(out, 3);
    // Height comes before width in this header, the reverse of the other headers written by hand
    // here.
    putBE32(out, uint32_t(height));
    putBE32(out, uint32_t(width));
    putBE16(out, 8);
    putBE16(out, 3); // RGB
    putBE32(out, 0); // colour mode data
    putBE32(out, 0); // image resources
    putBE32(out, 0); // layers and masks
    putBE16(out, 0); // raw image data, one plane per channel
    // Samples are stored plane by plane: all of red, then all of green, then a constant blue of
    // 128. At width 5, column 1 has red 255 / 4 = 63.
    for (int channel = 0; channel < 3; ++channel) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                out.push_back(uint8_t(channel == 0   ? x * 255 / std::max(1, width - 1)
                                      : channel == 1 ? y * 255 / std::max(1, height - 1)
                                                     : 128));
            }
        }
    }
    writeBytes(file, out);
}

// Writes an uncompressed linear DNG of three 16-bit samples a pixel. The layout is header,
// directory, long values, pixels, and since the directory states offsets into what follows it,
// sizes are worked out before anything is appended.
void writeDNG(const std::filesystem::path& file, int width, int height, int orientation)
{
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        // The value's bytes as they stand in the file. Up to 4 bytes go inside the entry itself,
        // longer ones go after the directory.
        std::vector<uint8_t> value;
    };
    auto shorts = [](std::initializer_list<uint16_t> values) {
        std::vector<uint8_t> v;
        for (auto x : values)
            putLE16(v, x);
        return v;
    };
    auto longs = [](std::initializer_list<uint32_t> values) {
        std::vector<uint8_t> v;
        for (auto x : values)
            putLE32(v, x);
        return v;
    };
    auto ascii = [](const std::string& text) {
        std::vector<uint8_t> v(text.begin(), text.end());
        v.push_back(0);
        return v;
    };
    // The same writer serves signed and unsigned rationals: the cast keeps a negative numerator's
    // two's complement bits, so -1537 is stored as 0xFFFFF9FF.
    auto rationals = [](std::initializer_list<std::pair<int32_t, int32_t>> values) {
        std::vector<uint8_t> v;
        for (auto [n, d] : values) {
            putLE32(v, uint32_t(n));
            putLE32(v, uint32_t(d));
        }
        return v;
    };
    const uint32_t pixelBytes = uint32_t(width) * uint32_t(height) * 6;
    enum : uint16_t { BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5, SRATIONAL = 10 };
    // TIFF wants entries in ascending tag order, and they are written in the order listed, so a
    // new tag has to go in at its sorted place.
    std::vector<Entry> entries = {
        {254, LONG, 1, longs({0})},
        {256, LONG, 1, longs({uint32_t(width)})},
        {257, LONG, 1, longs({uint32_t(height)})},
        {258, SHORT, 3, shorts({16, 16, 16})},
        {259, SHORT, 1, shorts({1, 0})},
        {262, SHORT, 1, shorts({34892, 0})}, // linear raw
        {271, ASCII, 0, ascii("Dorv")},
        {272, ASCII, 0, ascii("Test Camera")},
        {273, LONG, 1, longs({0})}, // strip offset, patched below
        {274, SHORT, 1, shorts({uint16_t(orientation), 0})},
        {277, SHORT, 1, shorts({3, 0})},
        {278, LONG, 1, longs({uint32_t(height)})},
        {279, LONG, 1, longs({pixelBytes})},
        {284, SHORT, 1, shorts({1, 0})},
        {50706, BYTE, 4, {1, 4, 0, 0}},
        {50707, BYTE, 4, {1, 1, 0, 0}},
        {50708, ASCII, 0, ascii("Dorv Test Camera")},
        {50717, LONG, 1, longs({65535})},
        {50721, SRATIONAL, 9,
         rationals({{3240, 1000},
                    {-1537, 1000},
                    {-499, 1000},
                    {-969, 1000},
                    {1876, 1000},
                    {42, 1000},
                    {56, 1000},
                    {-204, 1000},
                    {1057, 1000}})},
        {50728, RATIONAL, 3, rationals({{1, 1}, {1, 1}, {1, 1}})},
        {50778, SHORT, 1, shorts({21, 0})},
    };
    // Text counts include the closing zero, so a four-letter name counts 5 and no longer fits
    // inside its entry.
    for (auto& e : entries) {
        if (e.type == ASCII)
            e.count = uint32_t(e.value.size());
    }
    const uint32_t ifdOffset = 8;
    // A directory is a 2-byte count, 12 bytes an entry and a 4-byte link to the next one. The 21
    // entries take 2 + 252 + 4 = 258 bytes, so long values start at 266.
    const uint32_t ifdSize = 2 + uint32_t(entries.size()) * 12 + 4;
    uint32_t dataOffset = ifdOffset + ifdSize;
    std::vector<uint8_t> extra;
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    putLE32(out, ifdOffset);
    // Out-of-line values follow the IFD; the pixels follow them.
    uint32_t extraSize = 0;
    // Adds up the long values ahead of time, because the strip offset entry needs the pixel
    // position before those values are written. The rounding to even has to match the padding in
    // the loop below: 5 bytes take 6 in both.
    for (const auto& e : entries) {
        if (e.value.size() > 4)
            extraSize += uint32_t((e.value.size() + 1) & ~size_t(1));
    }
    const uint32_t pixelOffset = dataOffset + extraSize;
    putLE16(out, uint16_t(entries.size()));
    for (auto& e : entries) {
        // The real offset replaces a placeholder of the same 4 bytes, so the sizes added up above
        // still hold.
        if (e.tag == 273)
            e.value = longs({pixelOffset});
        putLE16(out, e.tag);
        putLE16(out, e.type);
        putLE32(out, e.count);
        if (e.value.size() <= 4) {
            std::vector<uint8_t> v = e.value;
            v.resize(4, 0);
            out.insert(out.end(), v.begin(), v.end());
        } else {
            // The entry holds the absolute position its value will have, which is why the offset
            // is taken before the bytes are appended. The pad byte then keeps the next value on an
            // even offset.
            putLE32(out, dataOffset + uint32_t(extra.size()));
            extra.insert(extra.end(), e.value.begin(), e.value.end());
            if (extra.size() % 2)
                extra.push_back(0);
        }
    }
    putLE32(out, 0);
    out.insert(out.end(), extra.begin(), extra.end());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Samples run from 2000 to 62000, clear of both 0 and the stated white level of 65535.
            // At width 101, column 50 gets 32000.
            putLE16(out, uint16_t(x * 60000 / std::max(1, width - 1) + 2000));
            putLE16(out, uint16_t(y * 60000 / std::max(1, height - 1) + 2000));
            putLE16(out, 30000);
        }
    }
    writeBytes(file, out);
}

// Works out the card's colour for one pixel, for the formats written by hand. Fractions are
// dropped, and blue is taken from the ramps before that: on a 3 x 3 card, column 1 of row 0 gives
// 127, 0, 63 from 127.5, 0 and 63.75.
std::array<uint8_t, 3> cardColour(int x, int y, int width, int height)
{
    const double red = x * (255.0 / std::max(1, width - 1));
    const double green = y * (255.0 / std::max(1, height - 1));
    return {uint8_t(red), uint8_t(green), uint8_t((red + green) * 0.5)};
}

void writeBMP(const std::filesystem::path& file, int width, int height)
{
    // BMP rows fill whole groups of 4 bytes. A width of 5 needs 15 bytes and takes 16, and the
    // resize after each row adds the missing one.
    const uint32_t row = uint32_t(width * 3 + 3) / 4 * 4;
    std::vector<uint8_t> out = {'B', 'M'};
    // The pixels start after a 14-byte file header and a 40-byte information header, hence 54 here
    // and again as the pixel offset.
    putLE32(out, 54 + row * uint32_t(height));
    putLE32(out, 0);
    putLE32(out, 54);
    putLE32(out, 40);
    putLE32(out, uint32_t(width));
    putLE32(out, uint32_t(height));
    putLE16(out, 1);
    putLE16(out, 24);
    for (int i = 0; i < 6; ++i)
        putLE32(out, 0);
    // A positive height means the bottom row is stored first, so rows are written from the last
    // up. Each pixel is blue, green, red.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const auto c = cardColour(x, y, width, height);
            out.insert(out.end(), {c[2], c[1], c[0]});
        }
        out.resize(out.size() + (row - uint32_t(width) * 3), 0);
    }
    writeBytes(file, out);
}

void writeTGA(const std::filesystem::path& file, int width, int height, bool runLength)
{
    // Type 10 is run-length coded true colour and type 2 is the plain form. The descriptor byte of
    // 0 below puts the origin at the bottom left, so the rows are written from the last up.
    std::vector<uint8_t> out = {0, 0, uint8_t(runLength ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    putLE16(out, uint16_t(width));
    putLE16(out, uint16_t(height));
    out.push_back(24);
    out.push_back(0);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const auto c = cardColour(x, y, width, height);
            // Raw packets of one pixel: every pixel of the card differs.
            if (runLength)
                out.push_back(0);
            out.insert(out.end(), {c[2], c[1], c[0]});
        }
    }
    writeBytes(file, out);
}

// Writes one 32-bit icon image as a bitmap without its file header. The directory has one byte for
// each side, so sides go up to 256, which becomes 0 in the cast, the format's own code for 256.
void writeICO(const std::filesystem::path& file, int width, int height)
{
    // The mask has one bit a pixel, with rows filled to 32 bits: a width of 33 takes 8 bytes.
    const uint32_t maskRow = uint32_t(width + 31) / 32 * 4;
    const uint32_t bytes = 40 + uint32_t(width * height * 4) + maskRow * uint32_t(height);
    std::vector<uint8_t> out = {0, 0, 1, 0, 1, 0};
    out.insert(out.end(), {uint8_t(width), uint8_t(height), 0, 0});
    putLE16(out, 1);
    putLE16(out, 32);
    putLE32(out, bytes);
    // The image data starts after the 6-byte header and one 16-byte directory entry.
    putLE32(out, 22);
    putLE32(out, 40);
    putLE32(out, uint32_t(width));
    // The height is doubled because the bitmap counts the mask's rows as well as the colour rows.
    putLE32(out, uint32_t(height * 2));
    putLE16(out, 1);
    putLE16(out, 32);
    for (int i = 0; i < 6; ++i)
        putLE32(out, 0);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const auto c = cardColour(x, y, width, height);
            out.insert(out.end(), {c[2], c[1], c[0], 255});
        }
    }
    // An all-zero mask hides no pixel, which agrees with the alpha of 255 in the colour rows.
    out.resize(out.size() + maskRow * uint32_t(height), 0);
    writeBytes(file, out);
}

void writeJPEG2000(const std::filesystem::path& file, int width, int height)
{
    card(width, height).jp2ksave(file.c_str(), VImage::option()->set("lossless", true));
}

void writePPM(const std::filesystem::path& file, int width, int height)
{
    card(width, height).ppmsave(file.c_str());
}

void writePAM(const std::filesystem::path& file, int width, int height)
{
    const std::string header = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                               "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto c = cardColour(x, y, width, height);
            // Only the top-left pixel is transparent, so a reader that drops alpha or misplaces it
            // can be caught at a single known spot.
            out.insert(out.end(), {c[0], c[1], c[2], uint8_t(x == 0 && y == 0 ? 0 : 255)});
        }
    }
    writeBytes(file, out);
}

// Splices into a valid 4 x 4 PNG a chunk whose length field claims nearly 2 GB while only 16 bytes
// of it are there. The type has to be four characters, or the bytes after it shift.
void writePNGWithHugeChunk(const std::filesystem::path& file, const std::string& type, bool afterImage)
{
    void* buffer = nullptr;
    size_t length = 0;
    if (vips_pngsave_buffer(card(4, 4).get_image(), &buffer, &length, nullptr) != 0) {
        throw std::runtime_error("pngsave failed");
    }
    std::vector<uint8_t> out(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
    // libvips hands over a buffer from GLib's allocator, so it is freed with g_free once its bytes
    // are copied.
    g_free(buffer);
    std::vector<uint8_t> chunk;
    putBE32(chunk, 0x7FFFFFF0);
    chunk.insert(chunk.end(), type.begin(), type.end());
    chunk.resize(chunk.size() + 16, 'x');
    // The closing IEND chunk is the last 12 bytes, so the later place is just before it. The
    // earlier one is after the 8-byte signature and the 25 bytes of IHDR: 4 length, 4 type, 13
    // data and 4 checksum.
    const size_t at = afterImage ? out.size() - 12 : 8 + 25;
    out.insert(out.begin() + std::ptrdiff_t(at), chunk.begin(), chunk.end());
    writeBytes(file, out);
}

void writeJPEGVariant(const std::filesystem::path& file, int width, int height, uint8_t frameMarker, uint8_t precision)
{
    void* buffer = nullptr;
    size_t length = 0;
    if (vips_jpegsave_buffer(card(width, height).get_image(), &buffer, &length, nullptr) != 0) {
        throw std::runtime_error("jpegsave failed");
    }
    std::vector<uint8_t> out(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
    g_free(buffer);
    // Looks for the baseline frame header, FF C0, from just past the start marker. Two length
    // bytes follow the marker, so the precision is at i + 4, which the loop bound keeps inside the
    // data. Only these two bytes change and the coded data stays as it was; with no such header
    // the file is written unaltered.
    for (size_t i = 2; i + 4 < out.size(); ++i) {
        if (out[i] == 0xFF && out[i + 1] == 0xC0) {
            out[i + 1] = frameMarker;
            out[i + 4] = precision;
            break;
        }
    }
    writeBytes(file, out);
}

void writeTaggedTIFF(const std::filesystem::path& file, int width, int height, uint16_t compression,
                     uint16_t photometric)
{
    constexpr uint16_t SHORT = 3, LONG = 4;
    const bool subsampled = photometric == 6;
    // 2 x 2 subsampled YCbCr holds 4 luma and 2 chroma bytes per block.
    const uint32_t pixelBytes =
        subsampled ? uint32_t((width + 1) / 2 * ((height + 1) / 2) * 6) : uint32_t(width * height * 3);
    // The subsampling tag is the eleventh entry and is written for photometric 6 only. This count
    // has to match the calls to entry below, since the offsets rest on it: ten entries put the bit
    // depths at 134 and the pixels at 140.
    const uint16_t entries = subsampled ? 11 : 10;
    const uint32_t bitsOffset = 8 + 2 + entries * 12 + 4;
    const uint32_t pixelOffset = bitsOffset + 6;
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    putLE32(out, 8);
    putLE16(out, entries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value, uint32_t second = 0) {
        putLE16(out, tag);
        putLE16(out, type);
        putLE32(out, count);
        // A SHORT sits in the first two bytes of the 4-byte value field, so a second one can share
        // the field. The subsampling entry uses this for its 2 and 2.
        if (type == SHORT) {
            putLE16(out, uint16_t(value));
            putLE16(out, uint16_t(second));
        } else {
            putLE32(out, value);
        }
    };
    entry(256, SHORT, 1, uint32_t(width));
    entry(257, SHORT, 1, uint32_t(height));
    entry(258, SHORT, 3, 0);
    // Three bit depths take 6 bytes and do not fit in the entry, so the value field just written
    // is taken back and replaced by the offset where they stand.
    out.resize(out.size() - 4);
    putLE32(out, bitsOffset);
    entry(259, SHORT, 1, compression);
    entry(262, SHORT, 1, photometric);
    entry(273, LONG, 1, pixelOffset);
    entry(277, SHORT, 1, 3);
    entry(278, SHORT, 1, uint32_t(height));
    entry(279, LONG, 1, pixelBytes);
    entry(284, SHORT, 1, 1);
    if (subsampled)
        entry(530, SHORT, 2, 2, 2);
    putLE32(out, 0);
    for (int i = 0; i < 3; ++i)
        putLE16(out, 8);
    // The pixel bytes are a flat 128 whatever compression the entry names; nothing is compressed
    // here.
    out.resize(out.size() + pixelBytes, 128);
    writeBytes(file, out);
}

uint32_t greyValue(int x, int y, int width, int height, int bits)
{
    // Spreads the whole range of the depth over the pixels in reading order, from 0 at the first
    // to the maximum at the last. On a 4 x 3 image of 4 bits, pixel 5 gets 5 * 15 / 11 = 6. The
    // 64-bit product avoids overflow, and bits may be at most 30 for the shift to fit an int.
    return uint32_t(int64_t(x + y * width) * ((1 << bits) - 1) / std::max(1, width * height - 1));
}

namespace {

// A little-endian TIFF of one image: `entries` as (tag, type, count, value
// or offset into `data`, which follows the directory), then `data`.
struct TIFFEntry {
    uint16_t tag, type;
    uint32_t count, value;
    bool inData = false;
};

void writeLittleTIFF(const std::filesystem::path& file, const std::vector<TIFFEntry>& entries,
                     const std::vector<uint8_t>& data)
{
    // Follows from the number of entries, so nine of them put the data at 8 + 2 + 108 + 4 = 122.
    const uint32_t dataOffset = 8 + 2 + uint32_t(entries.size()) * 12 + 4;
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    putLE32(out, 8);
    putLE16(out, uint16_t(entries.size()));
    for (const auto& e : entries) {
        putLE16(out, e.tag);
        putLE16(out, e.type);
        putLE32(out, e.count);
        // Callers give positions within the data, and here they become positions in the file. Such
        // an offset fills all 4 bytes even when the entry's type is SHORT, hence the second test
        // below.
        const uint32_t value = e.inData ? dataOffset + e.value : e.value;
        if (e.type == 3 && !e.inData) {
            putLE16(out, uint16_t(value));
            putLE16(out, 0);
        } else {
            putLE32(out, value);
        }
    }
    putLE32(out, 0);
    out.insert(out.end(), data.begin(), data.end());
    writeBytes(file, out);
}

} // namespace

// Packs samples of any depth with the highest bit first and starts each row on a new byte, as TIFF
// expects. With 12 bits, 0xABC and 0xDEF become AB CD EF.
void writeGreyTIFFOfDepth(const std::filesystem::path& file, int width, int height, int bits)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
        uint64_t pending = 0;
        int pendingBits = 0;
        for (int x = 0; x < width; ++x) {
            pending = pending << bits | greyValue(x, y, width, height, bits);
            pendingBits += bits;
            while (pendingBits >= 8) {
                // Bits already written stay in the upper part of pending; the cast to one byte
                // drops them.
                pixels.push_back(uint8_t(pending >> (pendingBits - 8)));
                pendingBits -= 8;
            }
        }
        // The row's leftover bits move to the top of a last byte, with zeros below them. Three
        // 4-bit samples thus take 2 bytes.
        if (pendingBits > 0)
            pixels.push_back(uint8_t(pending << (8 - pendingBits)));
    }
    writeLittleTIFF(file,
                    {{256, 3, 1, uint32_t(width)},
                     {257, 3, 1, uint32_t(height)},
                     {258, 3, 1, uint32_t(bits)},
                     {259, 3, 1, 1},
                     {262, 3, 1, 1},
                     {273, 4, 1, 0, true},
                     {277, 3, 1, 1},
                     {278, 3, 1, uint32_t(height)},
                     {279, 4, 1, uint32_t(pixels.size())}},
                    pixels);
}

// Writes a 16 x 16 RGB image as one tile a plane, with red, green and blue stored apart. The
// entries refer to data by fixed positions, so its blocks must keep their order and size.
void writeTiledPlanarTIFF(const std::filesystem::path& file)
{
    constexpr int side = 16;
    // Tile offsets count from the file's start; the data follows the
    // directory of 11 entries.
    const uint32_t tilesOffset = 8 + 2 + 11 * 12 + 4 + 30;
    std::vector<uint8_t> data;
    for (int i = 0; i < 3; ++i)
        putLE16(data, 8); // bits, at 0
    // These offsets sit inside the data, where writeLittleTIFF does not adjust them, so they have
    // to be file positions already: 176, 432 and 688. Another directory entry would move all three
    // by 12.
    for (int i = 0; i < 3; ++i)
        putLE32(data, tilesOffset + uint32_t(i) * 256); // tile offsets, at 6
    for (int i = 0; i < 3; ++i)
        putLE32(data, 256); // tile sizes, at 18
    for (int plane = 0; plane < 3; ++plane) {
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x)
                data.push_back(cardColour(x, y, side, side)[size_t(plane)]);
        }
    }
    writeLittleTIFF(file,
                    {{256, 3, 1, side},
                     {257, 3, 1, side},
                     {258, 3, 3, 0, true},
                     {259, 3, 1, 1},
                     {262, 3, 1, 2},
                     {277, 3, 1, 3},
                     {284, 3, 1, 2},
                     {322, 3, 1, side},
                     {323, 3, 1, side},
                     {324, 4, 3, 6, true},
                     {325, 4, 3, 18, true}},
                    data);
}

void writeGreyTIFF16(const std::filesystem::path& file, int width, int height, const std::string& make)
{
    const std::vector<uint8_t> makeText = [&] {
        std::vector<uint8_t> text(make.begin(), make.end());
        // At least 5 bytes, so the text is always stored outside its entry and the offset written
        // for it is right. A make of three letters takes 5 bytes instead of 4.
        text.resize(std::max<size_t>(text.size() + 1, 5), 0);
        return text;
    }();
    constexpr uint16_t SHORT = 3, LONG = 4, ASCII = 2;
    const uint16_t entries = 10;
    const uint32_t makeOffset = 8 + 2 + entries * 12 + 4;
    // Rounded up to even so the 16-bit samples start on a word boundary: with 5 bytes of text at
    // 134, the pixels start at 140.
    const uint32_t pixelOffset = makeOffset + uint32_t((makeText.size() + 1) & ~size_t(1));
    const uint32_t pixelBytes = uint32_t(width * height * 2);
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    putLE32(out, 8);
    putLE16(out, entries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        putLE16(out, tag);
        putLE16(out, type);
        putLE32(out, count);
        if (type == SHORT) {
            putLE16(out, uint16_t(value));
            putLE16(out, 0);
        } else {
            putLE32(out, value);
        }
    };
    entry(256, SHORT, 1, uint32_t(width));
    entry(257, SHORT, 1, uint32_t(height));
    entry(258, SHORT, 1, 16);
    entry(259, SHORT, 1, 1);
    entry(262, SHORT, 1, 1);
    entry(271, ASCII, uint32_t(makeText.size()), makeOffset);
    entry(273, LONG, 1, pixelOffset);
    entry(277, SHORT, 1, 1);
    entry(278, SHORT, 1, uint32_t(height));
    entry(279, LONG, 1, pixelBytes);
    putLE32(out, 0);
    out.insert(out.end(), makeText.begin(), makeText.end());
    // Fills the gap that rounding leaves after text of odd length, so the samples land exactly
    // where the strip entry says.
    out.resize(pixelOffset, 0);
    for (int y = 0; y < height; ++y) {
        // The samples stay within a narrow band, from 7301 in the top-left corner to 8201 in the
        // bottom-right one.
        for (int x = 0; x < width; ++x)
            putLE16(out, uint16_t(7301 + (x + y) * 900 / std::max(1, width + height - 2)));
    }
    writeBytes(file, out);
}

void writeText(const std::filesystem::path& file, const std::string& text)
{
    writeBytes(file, std::vector<uint8_t>(text.begin(), text.end()));
}

void writeGIFAnimation(const std::filesystem::path& file, int width, int height, const std::vector<int>& delaysMs,
                       bool loopBlock, int loopCount)
{
    // There are as many frames as delays, so each frame has its own delay in milliseconds. The
    // loop count is used only when a loop block is wanted.
    VImage all = frames(width, height, delaysMs.size());
    all.set("delay", delaysMs);
    // libvips writes n - 1 repeats for loop n, and no block for loop 1.
    all.set("loop", !loopBlock ? 1 : loopCount == 0 ? 0 : loopCount + 1);
    all.gifsave(file.c_str());
}

void writeWebPAnimation(const std::filesystem::path& file, int width, int height, const std::vector<int>& delaysMs,
                        int loopCount)
{
    VImage all = frames(width, height, delaysMs.size());
    all.set("delay", delaysMs);
    // The count is passed on as it is, without the shift by one that the GIF writer needs.
    all.set("loop", loopCount);
    all.webpsave(file.c_str());
}

// Writes 1 x 1 frames byte by byte, so an animation of very many frames stays small: 38 bytes of
// header, 23 a frame and one to close, or 23039 bytes for 1000 frames.
void writeTinyGIFAnimation(const std::filesystem::path& file, int frames)
{
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    putLE16(out, 1);
    putLE16(out, 1);
    out.insert(out.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255}); // two-colour table: black, white
    const std::string loop = "NETSCAPE2.0";
    out.insert(out.end(), {0x21, 0xFF, 11});
    out.insert(out.end(), loop.begin(), loop.end());
    // A block of 3 bytes: the sub-block number 1, then a 16-bit loop count of 0, which means
    // looping without end.
    out.insert(out.end(), {3, 1, 0, 0, 0});
    for (int i = 0; i < frames; ++i) {
        out.insert(out.end(), {0x21, 0xF9, 4, 0, 1, 0, 0, 0}); // 1 cs
        // Codes are 3 bits wide, lowest bits first, with 4 for clear and 5 for end. 0x44 thus
        // holds 4, then colour 0, and the first two bits of 5, whose last bit is in the next byte.
        // Even frames are black and odd ones white.
        out.insert(out.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});
        // LZW, minimum code size 2: clear, the colour index, end.
        out.insert(out.end(), {2, 2, uint8_t(i % 2 == 0 ? 0x44 : 0x4C), 1, 0});
    }
    out.push_back(0x3B);
    writeBytes(file, out);
}

void cutFile(const std::filesystem::path& file, uintmax_t size)
{
    // A size beyond the file's end lengthens it with zeros instead of cutting it, so callers pass
    // a size below the current one.
    std::filesystem::resize_file(file, size);
}

void flipByte(const std::filesystem::path& file, size_t offset)
{
    std::vector<uint8_t> bytes = readFile(file);
    // readFile gives no bytes for a file it cannot open, so this check also stops a missing file
    // from being written anew.
    if (offset >= bytes.size())
        throw std::runtime_error("no byte to flip in " + file.string());
    // Inverting all eight bits changes the byte whatever it was, and a second call at the same
    // offset restores it.
    bytes[offset] ^= 0xFF;
    writeBytes(file, bytes);
}

std::vector<uint8_t> readFile(const std::filesystem::path& file)
{
    // A file that cannot be opened gives an empty vector, the same as an empty file; nothing is
    // thrown.
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace DorvTestFixtures
