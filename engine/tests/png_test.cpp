// SPDX-License-Identifier: MIT
#include "png/png_crc.h"
#include "png/png_deflate.h"
#include "png/png_writer.h"
#include "core/assertion.h"
#include "png_reader.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <tbb/task_arena.h>

#include <string>
#include <thread>
#include <vector>

using namespace dorvlib::png;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Checks the PNG code from CRC, bit packing and row filters up to whole files written under a size
// ceiling. Seeded generators built on next_random make the pixels and indices, so each run sees
// the same data; the generator drops its low eight bits, which repeat soonest. Streams are
// inflated with libdeflate and finished files are decoded through read_png, so the results are
// judged by other libraries than the code under test. Where work may run in parallel, in_arena
// repeats it with different thread limits and the bytes must stay the same.
std::uint32_t next_random(std::uint32_t& x)
{
    x = x * 1664525u + 1013904223u;
    return x >> 8;
}

// A smooth picture with some noise: compressible, but not trivially.
std::vector<std::uint32_t> photo(std::uint32_t w, std::uint32_t h, std::uint32_t seed = 7)
{
    std::vector<std::uint32_t> px(std::size_t{w} * h);
    std::uint32_t x = seed;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t i = 0; i < w; ++i) {
            // One noise value from 0 to 8 is shared by the three channels of a pixel.
            const std::uint32_t n = next_random(x) % 9;
            // The max avoids a division by zero for a picture one pixel wide. The mask lets bright
            // values wrap: 255 + 8 becomes 7.
            const std::uint32_t r = (i * 255 / std::max(w - 1, 1u) + n) & 0xff;
            const std::uint32_t g = (y * 255 / std::max(h - 1, 1u) + n) & 0xff;
            const std::uint32_t b = ((i + y) * 3 + n) & 0xff;
            px[std::size_t{y} * w + i] = 0xff000000u | (b << 16) | (g << 8) | r;
        }
    return px;
}

// A value is drawn at each index divisible by 7 and repeated for the next six. Values stay below
// limit, so they are valid for a palette of limit entries; limit must not be 0.
Bytes random_indices(std::size_t n, std::uint32_t limit, std::uint32_t seed = 3)
{
    Bytes out(n);
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < n; ++i) {
        // Runs of equal indices so the filters matter.
        out[i] = (i % 7 == 0 || i == 0) ? static_cast<std::uint8_t>(next_random(x) % limit) : out[i - 1];
    }
    return out;
}

// For up to 256 entries the colours are distinct, because multiplying by the odd 37 gives each i
// its own red byte. Entry 2 has red 74, green 22 and blue 253, so its word is 0xfffd164a.
std::vector<std::uint32_t> palette_of(std::size_t n)
{
    std::vector<std::uint32_t> p(n);
    for (std::size_t i = 0; i < n; ++i)
        p[i] = 0xff000000u | static_cast<std::uint32_t>((i * 37) & 0xff) |
               static_cast<std::uint32_t>((i * 11) & 0xff) << 8 | static_cast<std::uint32_t>((255 - i) & 0xff) << 16;
    return p;
}

// Gives the bytes in PLTE order, red first, and drops alpha: 0xfffd164a becomes 4a 16 fd.
Bytes rgb_bytes(const std::vector<std::uint32_t>& palette)
{
    Bytes out;
    for (const auto w : palette)
        out.insert(out.end(), {std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(w >> 16)});
    return out;
}

// expected is also the room given to the decoder, so a stream that holds more fails the check. A
// shorter one is cut to its real length, and the caller's comparison then shows the difference.
Bytes inflate(const Bytes& zlib, std::size_t expected)
{
    Bytes out(expected);
    auto* d = libdeflate_alloc_decompressor();
    std::size_t actual = 0;
    const auto r = libdeflate_zlib_decompress(d, zlib.data(), zlib.size(), out.data(), out.size(), &actual);
    libdeflate_free_decompressor(d);
    EXPECT_EQ(r, LIBDEFLATE_SUCCESS);
    out.resize(actual);
    return out;
}

// png_chunks returns nothing for broken framing, so a damaged file fails the caller's comparison
// of types.
std::vector<std::string> chunk_types(const Bytes& file)
{
    std::vector<std::string> types;
    for (const auto& c : dorv_test::png_chunks(file))
        types.push_back(c.type);
    return types;
}

// The arena limits how many threads may run the TBB work started inside f, the calling thread
// included.
template <typename F> auto in_arena(int threads, F f)
{
    tbb::task_arena arena(threads);
    return arena.execute(f);
}

} // namespace

TEST(PngCrc, TableAndKnownValues)
{
    EXPECT_EQ(crc32::TABLE()[0], 0u);
    EXPECT_EQ(crc32::TABLE()[1], 0x77073096u);
    EXPECT_EQ(crc32::TABLE()[255], 0x2D02EF8Du);
    // These nine digits are the customary check input for CRC-32, with the well-known result
    // 0xCBF43926.
    const std::string check = "123456789";
    EXPECT_EQ(crc32::checksum({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0xCBF43926u);

    // Six threads ask for the table at about the same time, and each must get the same address.
    // Each writes to its own element and the vector is not resized meanwhile, so no lock is
    // needed.
    std::vector<const void*> seen(6);
    std::vector<std::thread> threads;
    for (auto& s : seen)
        threads.emplace_back([&s] { s = &crc32::TABLE(); });
    for (auto& t : threads)
        t.join();
    for (const auto* p : seen)
        EXPECT_EQ(p, seen[0]);

    Bytes out;
    // The CRC covers type and data but not the length, so an empty IEND chunk has these same
    // twelve bytes in any PNG file.
    chunk(out, "IEND", {});
    EXPECT_EQ(out, (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
}

struct DepthCase {
    std::size_t entries;
    int depth;
};

class PngIndexedDepth : public testing::TestWithParam<DepthCase> {};

TEST_P(PngIndexedDepth, DepthOverheadAndDecodedIndices)
{
    const auto c = GetParam();
    // The odd width makes rows end inside a byte at the small depths: 29 pixels take 4 bytes at 1
    // bit, 8 at 2 bits and 15 at 4 bits.
    const std::uint32_t w = 29;
    const std::uint32_t h = 13;
    const auto palette = palette_of(c.entries);
    const auto indices = random_indices(std::size_t{w} * h, static_cast<std::uint32_t>(c.entries));
    const auto rgb = rgb_bytes(palette);
    const Bytes alpha(c.entries, 255);
    const Plane plane(ColorKind::Indexed, indices, w, h, PaletteView{rgb, alpha});
    EXPECT_EQ(plane.bit_depth(), c.depth);
    EXPECT_EQ(plane.bytes_per_row(), (std::size_t{w} * c.depth + 7) / 8);
    // The fixed part is 8 bytes of signature, 25 of IHDR, and 12 of framing each for PLTE, IDAT
    // and IEND, together 69. Each entry adds 3 bytes. With each alpha at 255 no tRNS is counted.
    EXPECT_EQ(plane.overhead(), 69 + 3 * c.entries);

    const auto file = encode_indexed(indices, w, h, palette, 0, std::nullopt);
    EXPECT_EQ(chunk_types(file), (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
    // Chunk 2 is the single IDAT, so its data and the predicted overhead must add up to the whole
    // file.
    EXPECT_EQ(file.size(), plane.overhead() + dorv_test::png_chunks(file)[2].data.size());
    const auto png = dorv_test::read_png(file);
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.color_type, 3);
    EXPECT_EQ(png.bit_depth, c.depth);
    EXPECT_EQ(png.palette_rgb, rgb);
    EXPECT_TRUE(png.trns.empty());
    EXPECT_EQ(png.samples, indices);
}

// The counts lie on both sides of each change of depth: 2 entries still fit 1 bit, 3 need 2 bits,
// 5 need 4 and 17 need 8.
INSTANTIATE_TEST_SUITE_P(Entries, PngIndexedDepth,
                         testing::Values(DepthCase{1, 1}, DepthCase{2, 1}, DepthCase{3, 2}, DepthCase{4, 2},
                                         DepthCase{5, 4}, DepthCase{16, 4}, DepthCase{17, 8}, DepthCase{256, 8}));

struct PackCase {
    std::size_t entries;
    Bytes indices;
    std::uint32_t width;
    Bytes rows;
};

class PngPacking : public testing::TestWithParam<PackCase> {};

TEST_P(PngPacking, MostSignificantBitsFirst)
{
    const auto& c = GetParam();
    const auto rgb = rgb_bytes(palette_of(c.entries));
    const Bytes alpha(c.entries, 255);
    // The height follows from the index count, so each case must list whole rows.
    const auto height = static_cast<std::uint32_t>(c.indices.size() / c.width);
    const Plane plane(ColorKind::Indexed, c.indices, c.width, height, PaletteView{rgb, alpha});
    EXPECT_EQ(Bytes(plane.rows().begin(), plane.rows().end()), c.rows);
}

// Each row starts on a new byte. With 4 entries, 3 1 2 0 gives the bits 11 01 10 00, which is
// 0xD8, and the last 1 gives 01 followed by six zeros, 0x40. With 200 entries the indices are
// stored as they are.
INSTANTIATE_TEST_SUITE_P(Depths, PngPacking,
                         testing::Values(
                             // Width 3 at 1 bit: one byte a row, the five low bits zero.
                             PackCase{2, {1, 0, 1, 0, 1, 1}, 3, {0xA0, 0x60}},
                             PackCase{4, {3, 1, 2, 0, 1}, 5, {0xD8, 0x40}},
                             PackCase{16, {15, 1, 7, 0, 2, 9}, 3, {0xF1, 0x70, 0x02, 0x90}},
                             PackCase{200, {199, 0, 5, 42}, 2, {199, 0, 5, 42}}));

TEST(PngPlane, EightBitRowsAreBorrowedAndShapesChecked)
{
    const Bytes indices{1, 2, 3, 4};
    const auto rgb = rgb_bytes(palette_of(20));
    const Bytes alpha(20, 255);
    const Plane plane(ColorKind::Indexed, indices, 2, 2, PaletteView{rgb, alpha});
    // At 8 bits rows() points into the caller's buffer instead of a copy, so that buffer must live
    // as long as the Plane is used.
    EXPECT_EQ(plane.rows().data(), indices.data());

    const auto throws = [](auto f) { EXPECT_THROW(f(), dorvlib::AssertionFailure); };
    const auto small_rgb = rgb_bytes(palette_of(2));
    const Bytes small_alpha(2, 255);
    // Index 2 is one past the end of a palette of two entries.
    throws([&] { Plane(ColorKind::Indexed, Bytes{0, 2}, 2, 1, PaletteView{small_rgb, small_alpha}); });
    // One byte cannot fill a row of two pixels.
    throws([&] { Plane(ColorKind::Indexed, Bytes{0}, 2, 1, PaletteView{small_rgb, small_alpha}); });
    throws([&] { Plane(ColorKind::Indexed, Bytes{0, 1}, 2, 1, std::nullopt); });
    // The alpha list must have one value per entry; here it has one for two.
    throws([&] { Plane(ColorKind::Indexed, Bytes{0, 1}, 2, 1, PaletteView{small_rgb, Bytes(1, 255)}); });
    // Two RGB pixels need 6 bytes, not 5.
    throws([&] { Plane(ColorKind::Rgb, Bytes(5), 2, 1, std::nullopt); });
    // The length is right for grey, so it is the palette that gets this refused.
    throws([&] { Plane(ColorKind::Grey, Bytes(2), 2, 1, PaletteView{small_rgb, small_alpha}); });
    // Without a palette the overhead is 8 for the signature, 25 for IHDR and 12 each for IDAT and
    // IEND.
    EXPECT_EQ(Plane(ColorKind::Rgba, Bytes(8), 2, 1, std::nullopt).overhead(), 57u);
}

TEST(PngTrns, WrittenOnlyWhenSomeAlphaIsNot255)
{
    auto palette = palette_of(6);
    // Entry 4 becomes fully transparent and entry 1 half transparent, while their colour bytes
    // stay and must still reach PLTE.
    palette[4] &= 0x00ffffffu;
    palette[1] = (palette[1] & 0x00ffffffu) | 0x80000000u;
    const auto indices = random_indices(64, 6);
    const auto file = encode_indexed(indices, 8, 8, palette, 0, std::nullopt);
    EXPECT_EQ(chunk_types(file), (std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}));
    const auto rgb = rgb_bytes(palette);
    const Bytes alpha{255, 0x80, 255, 255, 0, 255};
    // The six entries add 18 bytes of PLTE, and tRNS adds 12 of framing and one byte per entry,
    // 105 in all.
    EXPECT_EQ(Plane(ColorKind::Indexed, indices, 8, 8, PaletteView{rgb, alpha}).overhead(), 69 + 18 + 12 + 6u);
    const auto png = dorv_test::read_png(file);
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.trns, alpha); // every entry, not trimmed
    EXPECT_EQ(png.samples, indices);
}

TEST(PngFilters, AdaptivePicksTheStrictlyCheapestType)
{
    // Row 0: a constant row, cheapest with Sub. Row 1: a copy, Up and Paeth
    // both cost 0 and the lower type wins. Row 2: zeros, every type ties.
    const Bytes rows{200, 200, 200, 200, 200, 200, 200, 200, 0, 0, 0, 0};
    // Cost is the sum of the filtered bytes read as signed values. In row 0 a 200 counts as 56, so
    // None costs 224 and Sub 56, as one value is left over. Paeth also reaches 56 but has the
    // higher number. In row 2 None already costs 0, so nothing can be strictly cheaper.
    const auto stream = deflate_strategy_at_level(rows, 4, 1, ADAPTIVE, 0, 10, std::nullopt);
    ASSERT_TRUE(stream);
    EXPECT_EQ(inflate(*stream, 15), (Bytes{1, 200, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(PngFilters, EveryStrategyDecodesExactly)
{
    const std::uint32_t w = 23;
    const std::uint32_t h = 11;
    const auto px = photo(w, h);
    for (const auto kind : {ColorKind::Grey, ColorKind::Rgb, ColorKind::Rgba}) {
        const auto bpp = bytes_per_pixel(kind);
        Bytes data;
        // The shift starts at the second byte of a word, so grey takes the green byte and the
        // wider kinds get the constant alpha among their channels. The filters work on bytes and
        // do not care which channel they hold.
        for (const auto p : px)
            for (std::uint32_t k = 0; k < bpp; ++k)
                data.push_back(static_cast<std::uint8_t>(p >> (8 * ((k + 1) % 4))));
        for (const auto s : strategy_list(kind)) {
            SCOPED_TRACE("kind " + std::to_string(int(kind)) + " strategy " + std::to_string(s.kind) + "/" +
                         std::to_string(s.filter));
            const auto stream = deflate_strategy_at_level(data, std::size_t{w} * bpp, bpp, s.kind, s.filter, 10, {});
            ASSERT_TRUE(stream);
            // Each row is preceded by one byte that names its filter: for grey that is 11 rows of
            // 24 bytes, 264 in all.
            const auto raw = inflate(*stream, h * (std::size_t{w} * bpp + 1));
            ASSERT_EQ(raw.size(), h * (std::size_t{w} * bpp + 1));
            for (std::uint32_t y = 0; y < h; ++y) {
                const auto type = raw[y * (std::size_t{w} * bpp + 1)];
                // A fixed strategy must put its own filter on each row, while otherwise any of the
                // five types may appear.
                if (s.kind == FIXED) {
                    EXPECT_EQ(type, s.filter);
                } else {
                    EXPECT_LE(type, 4);
                }
            }
            // libpng undoes the filters itself, so equal samples show that the filter bytes and
            // the filtered data belong together.
            const auto png = dorv_test::read_png(container(kind, 8, w, h, std::nullopt, *stream));
            ASSERT_TRUE(png.ok) << png.error;
            EXPECT_EQ(png.samples, data);
        }
    }
    // 12 is the highest level libdeflate knows, so 13 must be refused.
    EXPECT_THROW(deflate_strategy_at_level(Bytes(4), 4, 1, FIXED, 0, 13, {}), dorvlib::AssertionFailure);
}

// The five PNG filters written out byte by byte, as the format defines
// them: what the engine's filtered rows must be.
Bytes reference_filtered(const Bytes& rows, std::size_t bpr, std::size_t bpp, std::uint8_t kind, std::uint8_t filter)
{
    // On a tie the order is left, above, upper left. A decoder makes the same choice, so another
    // order would give wrong pixels. The sum runs from -255 to 510 and needs int.
    const auto paeth = [](int a, int b, int c) {
        const int p = a + b - c;
        const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    };
    // Neighbours outside the picture count as 0. Predictions use the original rows, not the
    // filtered output, because a decoder has the restored bytes at that point.
    const auto filtered = [&](std::size_t y, std::uint8_t type) {
        Bytes out(bpr);
        for (std::size_t i = 0; i < bpr; ++i) {
            const int x = rows[y * bpr + i];
            const int a = i >= bpp ? rows[y * bpr + i - bpp] : 0;
            const int b = y > 0 ? rows[(y - 1) * bpr + i] : 0;
            const int c = y > 0 && i >= bpp ? rows[(y - 1) * bpr + i - bpp] : 0;
            const int predicted = type == 0   ? 0
                                  : type == 1 ? a
                                  : type == 2 ? b
                                  : type == 3 ? (a + b) / 2
                                              : paeth(a, b, c);
            // The difference wraps modulo 256: 5 with a prediction of 10 is stored as 251.
            out[i] = static_cast<std::uint8_t>(x - predicted);
        }
        return out;
    };
    // Bytes count by their distance from zero as signed values, so 251 costs 5 and 128 costs 128.
    const auto cost = [](const Bytes& f) {
        long sum = 0;
        for (const auto v : f)
            sum += std::abs(int{static_cast<std::int8_t>(v)});
        return sum;
    };
    Bytes out;
    for (std::size_t y = 0; y < rows.size() / bpr; ++y) {
        std::uint8_t type = filter;
        if (kind == ADAPTIVE) {
            type = 0;
            // Types are tried in rising order and replace the choice only when strictly cheaper,
            // so the lowest number wins a tie.
            for (std::uint8_t t = 1; t < 5; ++t)
                if (cost(filtered(y, t)) < cost(filtered(y, type)))
                    type = t;
        }
        out.push_back(type);
        const auto f = filtered(y, type);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

// Row data from narrow to wide, one band of rows or several, each pixel size
// and a row narrower than one pixel's worth of left neighbours.
TEST(PngFilters, FilteredRowsAreTheStandardFilters)
{
    struct Case {
        std::size_t bpr;
        std::size_t height;
        std::size_t bpp;
    };
    // bpp sets how far back the left neighbour lies, so a row need not hold whole pixels. In the
    // first case no byte has a left neighbour, as rows have 2 bytes and the step is 3. The third
    // case has 276000 bytes in short rows, the last 200000 in just five.
    const Case cases[] = {{2, 5, 3}, {23, 11, 1}, {69, 4000, 3}, {2000, 70, 4}, {40000, 5, 3}};
    for (const auto& c : cases) {
        Bytes rows(c.bpr * c.height);
        std::uint32_t x = 11;
        // Values rise by 3 along a row and by 5 from row to row, with noise of 0 to 12 on top, and
        // wrap at 256.
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = static_cast<std::uint8_t>((i % c.bpr) * 3 + (i / c.bpr) * 5 + next_random(x) % 13);
        // The Rgba list is used for each pixel size because it includes the Average filter, which
        // the indexed list lacks.
        for (const auto s : strategy_list(ColorKind::Rgba)) {
            SCOPED_TRACE(std::to_string(c.bpr) + " x " + std::to_string(c.height) + " strategy " +
                         std::to_string(s.kind) + "/" + std::to_string(s.filter));
            // The filtered rows do not depend on the compression level, so the quick level 1 will
            // do.
            const auto stream = deflate_strategy_at_level(rows, c.bpr, c.bpp, s.kind, s.filter, 1, {});
            ASSERT_TRUE(stream);
            EXPECT_EQ(inflate(*stream, c.height * (c.bpr + 1)),
                      reference_filtered(rows, c.bpr, c.bpp, s.kind, s.filter));
        }
    }
}

TEST(PngStrategies, ListsAndSmallestChoice)
{
    const std::vector<Strategy> indexed(strategy_list(ColorKind::Indexed).begin(),
                                        strategy_list(ColorKind::Indexed).end());
    // The order counts as well as the content, since the earlier strategy wins when two streams
    // have the same size.
    EXPECT_EQ(indexed, (std::vector<Strategy>{{0, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 4}}));
    for (const auto kind : {ColorKind::Grey, ColorKind::Rgb, ColorKind::Rgba}) {
        const std::vector<Strategy> list(strategy_list(kind).begin(), strategy_list(kind).end());
        EXPECT_EQ(list, (std::vector<Strategy>{{0, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}));
    }

    // An empty slot stands for a trial without a stream and must be skipped, not taken as the
    // smallest. Of the two streams of 2 bytes the earlier one wins.
    std::vector<std::optional<Stream>> candidates{std::nullopt, Stream{1, 1, 1}, Stream{2, 2}, Stream{3, 3}};
    EXPECT_EQ(choose_smallest(candidates), (Stream{2, 2}));
    EXPECT_EQ(choose_smallest({std::nullopt, std::nullopt}), std::nullopt);
    EXPECT_EQ(choose_smallest({}), std::nullopt);

    // The chosen stream is the smallest single-strategy stream, the earlier on ties.
    const auto px = photo(40, 30);
    Bytes data;
    for (const auto p : px)
        data.insert(data.end(), {std::uint8_t(p), std::uint8_t(p >> 8), std::uint8_t(p >> 16)});
    std::optional<Stream> best;
    for (const auto s : strategy_list(ColorKind::Rgb)) {
        auto one = deflate_strategy_at_level(data, 120, 3, s.kind, s.filter, 10, {});
        // No budget is given, so one has a value here. The strict comparison keeps the earlier
        // strategy on ties, as the function under test must.
        if (!best || one->size() < best->size())
            best = one;
    }
    EXPECT_EQ(choose_deflate_at_level(data, 120, 3, ColorKind::Rgb, 10, {}), best);
    // A budget that no strategy fits gives none.
    EXPECT_EQ(choose_deflate_at_level(data, 120, 3, ColorKind::Rgb, 10, 20), std::nullopt);
    // A budget with room to spare must not change which stream is chosen.
    EXPECT_EQ(choose_deflate_at_level(data, 120, 3, ColorKind::Rgb, 10, best->size() + 100), best);
}

TEST(PngStrategies, SerialAndParallelTrialsAgree)
{
    // The same trials on one thread and on several, with and without a
    // budget far above any result.
    const std::uint32_t w = 200;
    const std::uint32_t h = 150;
    const auto indices = random_indices(std::size_t{w} * h, 200);
    // The inner lambda copies budget, because that parameter is gone by the time in_arena runs the
    // lambda. The things it takes by reference live until the end of the test.
    const auto trials = [&](std::optional<std::uint64_t> budget) {
        return [&, budget] { return choose_deflate_at_level(indices, w, 1, ColorKind::Indexed, 10, budget); };
    };
    const auto serial = in_arena(1, trials(std::nullopt));
    // Without this check the comparisons below would also hold if each run returned nothing.
    ASSERT_TRUE(serial);
    EXPECT_EQ(in_arena(4, trials(std::nullopt)), serial);
    EXPECT_EQ(in_arena(4, trials(std::uint64_t{1} << 40)), serial);

    // Whole files do not depend on the pool size: a large truecolour image
    // (over 262143 bytes of rows) and an indexed one.
    const auto px = photo(400, 300);
    const auto palette = palette_of(200);
    const auto anchor = [&] { return encode_anchor(px, 400, 300, 0, std::nullopt); };
    const auto indexed = [&] { return encode_indexed(indices, w, h, palette, 0, std::nullopt); };
    const auto anchor1 = in_arena(1, anchor);
    const auto indexed1 = in_arena(1, indexed);
    ASSERT_TRUE(anchor1);
    for (const int threads : {2, 15}) {
        EXPECT_EQ(in_arena(threads, anchor), anchor1) << threads;
        EXPECT_EQ(in_arena(threads, indexed), indexed1) << threads;
    }
}

struct AnchorCase {
    const char* name;
    std::vector<std::uint32_t> pixels;
    // These are the colour type numbers of the PNG format: 0 is grey, 2 is RGB and 6 is RGB with
    // alpha.
    int color_type;
    int channels;
};

class PngAnchorKind : public testing::TestWithParam<AnchorCase> {};

TEST_P(PngAnchorKind, ChoosesColourTypeAndDecodesExactly)
{
    const auto& c = GetParam();
    const auto file = encode_anchor(c.pixels, 4, 2, 0, std::nullopt);
    ASSERT_TRUE(file);
    EXPECT_EQ(chunk_types(*file), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    const auto png = dorv_test::read_png(*file);
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.color_type, c.color_type);
    EXPECT_EQ(png.bit_depth, 8);
    // Channels are read from the low byte up: red, green, blue, alpha. For grey the red byte is
    // enough, because the three colours are equal.
    Bytes expected;
    for (const auto p : c.pixels)
        for (int k = 0; k < c.channels; ++k)
            expected.push_back(static_cast<std::uint8_t>(p >> (8 * k)));
    EXPECT_EQ(png.samples, expected);
}

// One pixel is enough to change the type. The rgb case differs from grey in 0xff808081 alone, and
// the next case has a single alpha of 254 among greys. In the last case 0x00ffffff must keep its
// colour although it is fully transparent.
INSTANTIATE_TEST_SUITE_P(Kinds, PngAnchorKind,
                         testing::Values(AnchorCase{"grey",
                                                    {0xff000000u, 0xff101010u, 0xff808080u, 0xffffffffu, 0xff010101u,
                                                     0xff020202u, 0xff030303u, 0xff040404u},
                                                    0,
                                                    1},
                                         AnchorCase{"rgb",
                                                    {0xff000000u, 0xff101010u, 0xff808081u, 0xffffffffu, 0xff010101u,
                                                     0xff020202u, 0xff030303u, 0xff040404u},
                                                    2,
                                                    3},
                                         AnchorCase{"one_alpha_254",
                                                    {0xff000000u, 0xff101010u, 0xfe808080u, 0xffffffffu, 0xff010101u,
                                                     0xff020202u, 0xff030303u, 0xff040404u},
                                                    6,
                                                    4},
                                         AnchorCase{"transparent",
                                                    {0x00000000u, 0x00ffffffu, 0x80123456u, 0xff000000u, 0x01010101u,
                                                     0xff020202u, 0xff030303u, 0xff040404u},
                                                    6,
                                                    4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngCeiling, AnchorDeclinesWhatCannotFit)
{
    const auto px = photo(64, 48);
    const auto unlimited = encode_anchor(px, 64, 48, 0, std::nullopt);
    ASSERT_TRUE(unlimited);
    for (const std::uint8_t kind : {std::uint8_t{1}, std::uint8_t{2}}) {
        SCOPED_TRACE(int(kind));
        // Below the fixed overhead of 57 bytes.
        EXPECT_EQ(encode_anchor(px, 64, 48, kind, 50), std::nullopt);
        // Above the overhead but far too small for the data.
        EXPECT_EQ(encode_anchor(px, 64, 48, kind, 200), std::nullopt);
        // The ceiling lies 64 bytes above the unlimited file, so a result must exist. Its content
        // may differ from that file, so size and shape are checked, not bytes.
        const auto roomy = encode_anchor(px, 64, 48, kind, unlimited->size() + 64);
        ASSERT_TRUE(roomy);
        EXPECT_LE(roomy->size(), unlimited->size() + 64);
        const auto png = dorv_test::read_png(*roomy);
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_EQ(png.samples.size(), 64u * 48 * 3);
    }
    // The common encoder under a ceiling: none, or a file within it.
    Bytes grey(64 * 48);
    for (std::size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<std::uint8_t>(px[i]);
    // 56 is one byte less than the fixed overhead of a file without a palette, so not even empty
    // data would fit.
    EXPECT_EQ(encode_png(ColorKind::Grey, grey, 64, 48, std::nullopt, {std::nullopt, 56}), std::nullopt);
    EXPECT_EQ(encode_png(ColorKind::Grey, grey, 64, 48, std::nullopt, {std::nullopt, 100}), std::nullopt);
    // The grey rows take 48 x 65 = 3120 bytes with their filter bytes, so even data that hardly
    // shrinks stays under 4000 with the overhead added.
    const auto fits = encode_png(ColorKind::Grey, grey, 64, 48, std::nullopt, {std::nullopt, 4000});
    ASSERT_TRUE(fits);
    EXPECT_LE(fits->size(), 4000u);
}

TEST(PngCeiling, IndexedAlwaysProducesAFile)
{
    const std::uint32_t w = 120;
    const std::uint32_t h = 90;
    // The three palette sizes give depths of 2, 4 and 8 bits.
    for (const std::size_t entries : {std::size_t{4}, std::size_t{12}, std::size_t{150}}) {
        SCOPED_TRACE(entries);
        const auto palette = palette_of(entries);
        const auto indices = random_indices(std::size_t{w} * h, static_cast<std::uint32_t>(entries));
        const auto plain = encode_indexed(indices, w, h, palette, 0, std::nullopt);
        for (const std::uint8_t kind : {std::uint8_t{1}, std::uint8_t{2}}) {
            // The ceilings are one that no PNG file can meet, one a single byte below the plain
            // file, and one with ample room.
            for (const std::uint64_t ceiling : {std::uint64_t{10}, plain.size() - 1, plain.size() * 2}) {
                const auto file = encode_indexed(indices, w, h, palette, kind, ceiling);
                // encode_indexed returns a file and not an optional. When kind 2 cannot meet the
                // ceiling, the result must be the same file as without one, so callers have to
                // compare the size themselves.
                if (kind == 2 && file.size() > ceiling) {
                    EXPECT_EQ(file, plain);
                }
                const auto png = dorv_test::read_png(file);
                ASSERT_TRUE(png.ok) << png.error;
                // Whatever the ceiling, the decoded indices must equal the input: size may not be
                // bought with changed pixels.
                EXPECT_EQ(png.samples, indices);
            }
        }
    }
}
