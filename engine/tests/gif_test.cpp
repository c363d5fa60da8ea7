// SPDX-License-Identifier: MIT
#include "gif/gif_file.h"
#include "gif/lzw.h"
#include "core/assertion.h"
#include "gif_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <string>
#include <vector>

using namespace dorvlib::gif;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Deterministic varied indices below `limit`.
Bytes noise(std::size_t n, std::uint32_t limit, std::uint32_t seed = 1)
{
    Bytes out(n);
    std::uint32_t x = seed;
    for (auto& b : out) {
        // A linear congruential step that wraps modulo 2^32, so a seed gives the same sequence on
        // every platform.
        x = x * 1664525u + 1013904223u;
        // Uses the top byte because the low bits of such a generator repeat after short periods.
        // limit must not be 0; 256 keeps the byte as it is.
        b = static_cast<std::uint8_t>((x >> 24) % limit);
    }
    return out;
}

// The entries aren't grey: red rises, green is seven times red modulo 256 and blue falls. Swapped
// channels or shifted entries therefore show up in a comparison.
std::vector<std::uint32_t> grey_palette(std::size_t n)
{
    std::vector<std::uint32_t> p(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The max avoids a division by zero for one entry. Up to 256 entries the red values are
        // all different: 9 entries give 0, 31, 63 and so on up to 255.
        const auto v = static_cast<std::uint32_t>(i * 255 / std::max<std::size_t>(n - 1, 1));
        p[i] = 0xff000000u | v | (((v * 7) & 0xff) << 8) | (((255 - v) & 0xff) << 16);
    }
    return p;
}

struct CodeStream {
    std::vector<std::uint32_t> codes;
    std::vector<std::size_t> clears; // positions of clear codes in `codes`
    // True once the end code was read; false means the stream ran out first.
    bool ended = false;
    // Bits read up to and including the end code, for checking that no surplus bytes follow.
    std::size_t bits_used = 0;
};

// Splits a code stream into codes, sizing each the way a decoder does: the
// j-th code after a clear is wide enough for the j dictionary entries the
// encoder had stored before emitting it.
CodeStream read_codes(const Bytes& stream, unsigned m)
{
    CodeStream out;
    // The clear code comes right after the 2^m literals and the end code is one above it: 4 and 5
    // for m = 2.
    const std::uint32_t clear = 1u << m;
    std::size_t bit = 0;
    std::uint32_t since_clear = 0;
    while (bit + m + 1 <= stream.size() * 8) {
        // For m = 2 the third code after a clear has top 4 + 3 = 7 and 3 bits, and the fourth has
        // top 8 and 4 bits. A change in the encoder's widening rule has to be matched here, or the
        // codes after it are misread.
        const std::uint32_t top = clear + since_clear;
        // GIF codes never exceed 12 bits, so the width stays there even while the encoder puts off
        // its clear.
        const unsigned size = std::min(12u, std::max(m + 1, static_cast<unsigned>(std::bit_width(top))));
        if (bit + size > stream.size() * 8)
            break;
        std::uint32_t code = 0;
        // Codes are packed from the lowest bit of each byte upwards and may cross byte boundaries.
        for (unsigned k = 0; k < size; ++k, ++bit)
            code |= static_cast<std::uint32_t>((stream[bit / 8] >> (bit % 8)) & 1) << k;
        out.codes.push_back(code);
        if (code == clear) {
            out.clears.push_back(out.codes.size() - 1);
            // Starts at 1 so that the next code is counted as the first after the clear.
            since_clear = 1;
        } else if (code == clear + 1) {
            out.ended = true;
            break;
        } else {
            ++since_clear;
        }
    }
    out.bits_used = bit;
    return out;
}

// A bare GIF around one image's data, for streams the still writer does not make.
Bytes wrap_image(const Bytes& indices, std::uint16_t w, std::uint16_t h, std::uint8_t m, bool defer)
{
    Bytes out{'G', 'I', 'F', '8', '9', 'a'};
    append_u16le(out, w);
    append_u16le(out, h);
    // The low three bits hold m - 1, which announces a global table of 2^m colours; the table
    // appended next must have exactly that size. Background index and aspect ratio are 0.
    out.insert(out.end(), {static_cast<std::uint8_t>(0xF0 | (m - 1)), 0, 0});
    append_color_table(out, grey_palette(std::size_t{1} << m), std::size_t{1} << m);
    out.push_back(0x2C);
    // Left, top, width and height of the image, which covers the whole canvas.
    for (std::uint16_t v : {std::uint16_t{0}, std::uint16_t{0}, w, h})
        append_u16le(out, v);
    // No local colour table and no interlacing, so the indices stay in row order.
    out.push_back(0);
    append_image_data(out, indices, m, defer);
    out.push_back(0x3B);
    return out;
}

} // namespace

struct LzwCase {
    const char* name;
    Bytes indices;
    // The minimum code size: the indices must be below 2^m, and the first codes are m + 1 bits
    // wide.
    std::uint8_t m;
    Bytes expected;
};

class LzwHandComputed : public testing::TestWithParam<LzwCase> {};

TEST_P(LzwHandComputed, Bytes)
{
    const auto& c = GetParam();
    EXPECT_EQ(lzw(c.indices, c.m, false), c.expected);
    // These inputs never fill the dictionary, so deferring the clear must not change a byte.
    EXPECT_EQ(lzw(c.indices, c.m, true), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Tiny, LzwHandComputed,
                         testing::Values(
                             // Codes 4, 0, 5 at 3 bits.
                             LzwCase{"single_pixel", {0}, 2, {0x44, 0x01}},
                             // Codes 4, 5.
                             LzwCase{"empty", {}, 2, {0x2C}},
                             // Codes 4, 0, 6, 5: the second pair of zeros is found as code 6.
                             LzwCase{"run_of_three", {0, 0, 0}, 2, {0x84, 0x0B}},
                             // Codes 4, 0, 1, 2 at 3 bits; storing code 8 widens 3, 0, 5 to 4 bits.
                             LzwCase{"widens_after_code_8", {0, 1, 2, 3, 0}, 2, {0x44, 0x34, 0x50}},
                             // Codes 256, 7, 257 at 9 bits.
                             LzwCase{"code_size_8", {7}, 8, {0x00, 0x0F, 0x04, 0x04}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Lzw, DictionaryResetPlacement)
{
    for (const std::uint8_t m : {std::uint8_t{2}, std::uint8_t{5}, std::uint8_t{8}}) {
        // 60000 indices match the 300 x 200 image below. Noise keeps the matched strings short, so
        // the dictionary fills several times.
        const auto indices = noise(60000, 1u << m, m);
        const std::uint32_t clear = 1u << m;
        for (const bool defer : {false, true}) {
            SCOPED_TRACE("m=" + std::to_string(m) + " defer=" + std::to_string(defer));
            const auto stream = lzw(indices, m, defer);
            const auto codes = read_codes(stream, m);
            ASSERT_TRUE(codes.ended);
            // The end code must lie in the last byte, with at most seven padding bits after it.
            EXPECT_EQ((codes.bits_used + 7) / 8, stream.size());
            // The opening clear and at least two resets, so that the loop below has gaps to
            // compare.
            ASSERT_GE(codes.clears.size(), 3u);
            // The stream has to open with a clear code.
            EXPECT_EQ(codes.clears[0], 0u);
            // Without deferral the clear comes right after the code that
            // stored 4095, which is the (4094 - C)-th code after a clear;
            // with deferral one more code comes first.
            const std::size_t gap = defer ? 4096 - clear : 4095 - clear;
            for (std::size_t k = 1; k < codes.clears.size(); ++k)
                EXPECT_EQ(codes.clears[k] - codes.clears[k - 1], gap) << "clear " << k;

            // giflib decodes both forms back to the indices.
            const auto file = wrap_image(indices, 300, 200, m, defer);
            const auto gif = dorv_test::read_gif(file);
            ASSERT_TRUE(gif.ok) << gif.error;
            ASSERT_EQ(gif.images.size(), 1u);
            EXPECT_EQ(gif.images[0].indices, indices);
        }
    }
}

TEST(Lzw, LongRunsRoundTrip)
{
    // Long runs build long dictionary strings and few codes.
    Bytes indices(1 << 18, 3);
    // An odd pixel every 1000 breaks the run, so matching restarts at different string lengths.
    for (std::size_t i = 0; i < indices.size(); i += 1000)
        indices[i] = 1;
    // 512 * 512 equals the 1 << 18 indices, and m = 2 covers the values 1 and 3.
    const auto gif = dorv_test::read_gif(wrap_image(indices, 512, 512, 2, false));
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_EQ(gif.images[0].indices, indices);
}

TEST(SubBlocks, SplitAt255)
{
    // Sizes around the 255 byte limit of a sub-block. Exactly 255 bytes must give one block and
    // the terminator, with no empty block in between, since a zero length would end the data
    // early.
    for (const std::size_t n : {1u, 254u, 255u, 256u, 300u, 600u}) {
        Bytes data(n);
        for (std::size_t i = 0; i < n; ++i)
            data[i] = static_cast<std::uint8_t>(i);
        Bytes out;
        append_sub_blocks(out, data);
        Bytes expected;
        for (std::size_t at = 0; at < n; at += 255) {
            const std::size_t len = std::min<std::size_t>(255, n - at);
            expected.push_back(static_cast<std::uint8_t>(len));
            expected.insert(expected.end(), data.begin() + at, data.begin() + at + len);
        }
        expected.push_back(0);
        EXPECT_EQ(out, expected) << n;
    }
    Bytes out;
    append_sub_blocks(out, Bytes(300, 0xAA));
    // 300 bytes split into 255 and 45, each with a length byte, plus the terminator: 303 bytes.
    // The second length, 45 or 0x2D, stands at offset 256.
    ASSERT_EQ(out.size(), 1 + 255 + 1 + 45 + 1u);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[256], 0x2D);
    EXPECT_EQ(out.back(), 0x00);
}

TEST(StillGif, OnePixelByteForByte)
{
    // Opaque with red 0xFF, green 0x22 and blue 0x33, which the file stores in that order.
    const std::vector<std::uint32_t> palette{0xff3322ffu};
    const auto file = encode_gif_palette(palette, Bytes{0}, 1, 1);
    // 0xF1 announces four colours, so three black entries pad the single one. The image data is
    // code size 2, one sub-block of two bytes holding codes 4, 0, 5, and the zero terminator.
    const Bytes expected{'G', 'I', 'F', '8', '9',  'a', 1, 0, 1, 0, 0xF1, 0, 0, 0xFF, 0x22, 0x33, 0,    0,    0, 0,   0,
                         0,   0,   0,   0,   0x2C, 0,   0, 0, 0, 1, 0,    1, 0, 0,    2,    2,    0x44, 0x01, 0, 0x3B};
    EXPECT_EQ(file, expected);
}

// palette is the number of colours passed in, table the padded number written, and field the size
// bits in the header, where table = 2^(field + 1).
struct TableCase {
    std::size_t palette;
    std::size_t table;
    std::uint8_t field;
};

class StillGifTable : public testing::TestWithParam<TableCase> {};

TEST_P(StillGifTable, TableSizeCodeSizeAndDecode)
{
    const auto c = GetParam();
    const auto palette = grey_palette(c.palette);
    const std::uint32_t w = 37;
    const std::uint32_t h = 23;
    // Indices stay below the palette size, so no pixel refers to a padding entry.
    const auto indices = noise(w * h, static_cast<std::uint32_t>(c.palette));
    const auto file = encode_gif_palette(palette, indices, w, h);

    EXPECT_EQ(file[10], 0xF0 | c.field);
    // The signature takes 6 bytes and the screen descriptor 7, then come three bytes per table
    // entry. Nine colours give a table of 16 and an image descriptor at 13 + 48 = 61.
    const std::size_t descriptor = 13 + 3 * c.table;
    ASSERT_EQ(file[descriptor], 0x2C);
    // The descriptor is 10 bytes long and the minimum code size follows it. It is the base 2
    // logarithm of the table size: 2 for 4 entries, 8 for 256.
    EXPECT_EQ(file[descriptor + 10], std::countr_zero(c.table));
    EXPECT_EQ(file.back(), 0x3B);

    const auto gif = dorv_test::read_gif(file);
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_EQ(gif.width, 37);
    EXPECT_EQ(gif.height, 23);
    ASSERT_EQ(gif.global_colors.size(), c.table);
    for (std::size_t i = 0; i < c.table; ++i) {
        // Entries past the palette must be black padding.
        const dorv_test::Rgb want = i < palette.size() ? dorv_test::Rgb{static_cast<std::uint8_t>(palette[i]),
                                                                        static_cast<std::uint8_t>(palette[i] >> 8),
                                                                        static_cast<std::uint8_t>(palette[i] >> 16)}
                                                       : dorv_test::Rgb{0, 0, 0};
        EXPECT_EQ(gif.global_colors[i], want) << i;
    }
    ASSERT_EQ(gif.images.size(), 1u);
    // With an opaque palette no graphic control extension is written, which is also why the
    // descriptor directly follows the table.
    EXPECT_FALSE(gif.images[0].has_control);
    EXPECT_EQ(gif.images[0].indices, indices);
}

// The sizes lie on and just above powers of two, where the table doubles. One and two colours
// still get four entries, because GIF's minimum code size is 2.
INSTANTIATE_TEST_SUITE_P(Sizes, StillGifTable,
                         testing::Values(TableCase{1, 4, 1}, TableCase{2, 4, 1}, TableCase{3, 4, 1}, TableCase{4, 4, 1},
                                         TableCase{5, 8, 2}, TableCase{8, 8, 2}, TableCase{9, 16, 3},
                                         TableCase{17, 32, 4}, TableCase{128, 128, 6}, TableCase{129, 256, 7},
                                         TableCase{256, 256, 7}));

TEST(StillGif, FirstAlphaZeroEntryIsTransparent)
{
    auto palette = grey_palette(9);
    // Clearing the top byte makes entries 3 and 7 transparent while their colours stay.
    palette[3] &= 0x00ffffffu;
    palette[7] &= 0x00ffffffu;
    const auto indices = noise(64, 9);
    const auto file = encode_gif_palette(palette, indices, 8, 8);
    const std::size_t gce = 13 + 3 * 16;
    // A graphic control extension with the transparency flag set, no delay and index 3, directly
    // before the image descriptor 0x2C.
    const Bytes expected{0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x03, 0x00, 0x2C};
    EXPECT_EQ(Bytes(file.begin() + gce, file.begin() + gce + 9), expected);
    const auto gif = dorv_test::read_gif(file);
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_TRUE(gif.images[0].has_control);
    EXPECT_EQ(gif.images[0].transparent, 3);
    // Pixels with index 7 are stored unchanged, not remapped to 3, although GIF can name one
    // transparent index per image.
    EXPECT_EQ(gif.images[0].indices, indices);
}

TEST(StillGif, LargeImageRoundTrips)
{
    const std::uint32_t w = 1000;
    const std::uint32_t h = 700;
    Bytes indices(w * h);
    // Gradients with noise: long strings and frequent dictionary resets.
    const auto n = noise(w * h, 8);
    // The gradient reaches 199 and the noise 7, so the sum is at most 206 and the cast loses
    // nothing.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            indices[y * w + x] = static_cast<std::uint8_t>(((x / 4 + y / 3) % 200) + n[y * w + x]);
    const auto palette = grey_palette(256);
    const auto gif = dorv_test::read_gif(encode_gif_palette(palette, indices, w, h));
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_EQ(gif.images[0].indices, indices);
}

TEST(StillGif, ShapeChecks)
{
    EXPECT_THROW(encode_gif_palette({}, Bytes{0}, 1, 1), dorvlib::AssertionFailure);
    // 257 colours exceed the 256 that a byte index can reach.
    EXPECT_THROW(encode_gif_palette(grey_palette(257), Bytes{0}, 1, 1), dorvlib::AssertionFailure);
    // The index count matches the size, so the width of 65536 is what must be refused: the header
    // has 16 bits for it.
    EXPECT_THROW(encode_gif_palette(grey_palette(2), Bytes(65536), 65536, 1), dorvlib::AssertionFailure);
    // Three indices for four pixels.
    EXPECT_THROW(encode_gif_palette(grey_palette(2), Bytes(3), 2, 2), dorvlib::AssertionFailure);
    const auto wide = encode_gif_palette(grey_palette(2), Bytes(65535), 65535, 1);
    // 65535 is the largest width that fits. It is stored low byte first at offsets 6 and 7, right
    // after the signature.
    EXPECT_EQ(wide[6], 0xFF);
    EXPECT_EQ(wide[7], 0xFF);
}
