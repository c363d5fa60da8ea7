// SPDX-License-Identifier: MIT
#include "dither/mask.h"

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace dorvlib::dither::mask;

namespace {

struct Stats {
    double interior_mad;   // horizontal and vertical neighbours inside the table
    double seam_mad;       // neighbours across the right and bottom edges
    double block_var;      // variance of the means of aligned 8 x 8 blocks
    double seam_block_var; // the same for blocks shifted by 4, half of them straddling a seam
};

Stats stats_of(std::span<const std::uint8_t> t, std::size_t side)
{
    const auto at = [&](std::size_t x, std::size_t y) { return int{t[(y % side) * side + x % side]}; };
    double inner = 0, seam = 0;
    std::size_t inner_n = 0, seam_n = 0;
    for (std::size_t y = 0; y < side; ++y)
        for (std::size_t x = 0; x < side; ++x) {
            const int v = at(x, y);
            const int h = std::abs(v - at(x + 1, y));
            const int d = std::abs(v - at(x, y + 1));
            (x + 1 < side ? inner : seam) += h;
            (x + 1 < side ? inner_n : seam_n) += 1;
            (y + 1 < side ? inner : seam) += d;
            (y + 1 < side ? inner_n : seam_n) += 1;
        }
    const auto block_var = [&](std::size_t offset) {
        double sum = 0, sq = 0;
        const std::size_t blocks = side / 8;
        for (std::size_t by = 0; by < blocks; ++by)
            for (std::size_t bx = 0; bx < blocks; ++bx) {
                double m = 0;
                for (std::size_t y = 0; y < 8; ++y)
                    for (std::size_t x = 0; x < 8; ++x)
                        m += at(bx * 8 + x + offset, by * 8 + y + offset);
                m /= 64;
                sum += m;
                sq += m * m;
            }
        const double n = static_cast<double>(blocks * blocks);
        return sq / n - (sum / n) * (sum / n);
    };
    return {inner / inner_n, seam / seam_n, block_var(0), block_var(4)};
}

std::uint64_t fnv1a(std::span<const std::uint8_t> bytes)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const auto b : bytes)
        h = (h ^ b) * 0x100000001b3ull;
    return h;
}

struct TableCase {
    const char* name;
    std::span<const std::uint8_t> bytes;
    std::size_t side;
    unsigned levels;
    std::size_t min_count, max_count;
    double mad, block_var; // the values the tables are made to approach
    std::uint64_t checksum;
};

std::vector<TableCase> table_cases()
{
    return {
        {"mask512", table512(), SIDE, 256, 1024, 1024, 99.5, 8.4, 0xe186da34b7a35fbdull},
        {"table2048", table2048(), TABLE2048_SIDE, 255, 16448, 16449, 104.7, 4.9, 0x9210d4ff73839110ull},
    };
}

} // namespace

TEST(BlueNoiseTables, LevelsAreEquallyFilled)
{
    for (const auto& c : table_cases()) {
        ASSERT_EQ(c.bytes.size(), c.side * c.side) << c.name;
        std::vector<std::size_t> count(256, 0);
        for (const auto b : c.bytes)
            ++count[b];
        for (unsigned v = 0; v < 256; ++v) {
            if (v < c.levels) {
                EXPECT_GE(count[v], c.min_count) << c.name << " level " << v;
                EXPECT_LE(count[v], c.max_count) << c.name << " level " << v;
            } else {
                EXPECT_EQ(count[v], 0u) << c.name << " level " << v;
            }
        }
    }
}

TEST(BlueNoiseTables, BlueNoiseThatWrapsSeamlessly)
{
    // Independent uniform values would give a neighbour difference of about
    // 85 and a block-mean variance of about 85.
    for (const auto& c : table_cases()) {
        const auto s = stats_of(c.bytes, c.side);
        EXPECT_NEAR(s.interior_mad, c.mad, 3.0) << c.name;
        EXPECT_GT(s.block_var, c.block_var * 0.6) << c.name;
        EXPECT_LT(s.block_var, c.block_var * 1.5) << c.name;
        EXPECT_NEAR(s.seam_mad, s.interior_mad, 2.5) << c.name;
        EXPECT_NEAR(s.seam_block_var, s.block_var, s.block_var * 0.25) << c.name;
    }
}

TEST(BlueNoiseTables, BytesAreReproducible)
{
    // The tables are generated at build time with integer arithmetic only;
    // these sums pin the bytes every build must produce.
    for (const auto& c : table_cases())
        EXPECT_EQ(fnv1a(c.bytes), c.checksum) << c.name;
}

TEST(BlueNoiseMask, ThresholdsAreBytesOver256)
{
    std::vector<const void*> seen(64);
    tbb::parallel_for(0, 64, [&](int i) { seen[i] = MASK().data(); });
    for (const auto* p : seen)
        EXPECT_EQ(p, MASK().data());

    const auto& m = MASK();
    const auto bytes = table512();
    float lo = 1, hi = 0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        ASSERT_EQ(m[i], static_cast<float>(bytes[i]) / 256.0f);
        lo = std::min(lo, m[i]);
        hi = std::max(hi, m[i]);
    }
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 255.0f / 256.0f);
}

TEST(BlueNoiseMask, PositionOfPixel)
{
    const auto& m = MASK();
    struct Case {
        std::uint64_t i, width, row, col;
    };
    const std::uint64_t big = std::uint64_t{1} << 32;
    const Case cases[] = {
        {0, 3, 0, 0},
        {7, 3, 2, 1},
        {1000, 700, 1, 300},
        {600, 1000, 0, 88},       // x wraps at 512
        {513 * 10 + 2, 10, 1, 2}, // y wraps at 512
        // Past 2^32 pixels the index must not wrap to the top of the image.
        {big + 5, big, 1, 5},
        {3 * big + 700, 1u << 20, 0, 700 % 512},
    };
    for (const auto& c : cases)
        EXPECT_EQ(threshold_at(m, c.i, c.width), m[c.row * SIDE + c.col]) << c.i << " / " << c.width;
}
