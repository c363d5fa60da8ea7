// SPDX-License-Identifier: MIT
#include "core/palette_dither.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "core/assertion.h"
#include "core/palette.h"

using namespace dorv_core;
using namespace dorv_core::palette;

namespace {

// Checks the plateau measure, the two-nearest palette search and the dithered remap against
// written-out answers or a plainer calculation. Packed colour words go through LUT32 into
// features, palette_features does the same for a palette, and both then feed the search and the
// remap. The free function nearest_two is the reference for PaletteSearch and for the tile rule.
// The remap returns four one-byte indices per word, which byte_of takes apart again. The random
// generators have constant seeds, so a failure repeats.
const auto LUT32 = color::srgb_lut_f32();

// v must be at most 255: a larger value would spill into the next channel. grey(128) gives
// 0xff808080.
std::uint32_t grey(std::uint32_t v)
{
    return 0xff000000u | v | (v << 8) | (v << 16);
}

// The lowest byte of a word comes first, so index 5 is word 1 shifted right by 8.
std::uint8_t byte_of(const std::vector<std::uint32_t>& words, std::size_t i)
{
    return static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)));
}

} // namespace

TEST(PlateauShare, CountsInteriorPixelsEqualToTheirFourNeighbours)
{
    struct Case {
        std::uint32_t w, h;
        std::vector<std::uint8_t> plane;
        double share;
    };
    // In the second case the 5 at index 5 lies at (2,1), right of the single interior pixel (1,1),
    // so 0 of 1 count. In the fourth the 2 at index 7 lies at (3,1) and spoils (2,1) but not
    // (1,1), giving 1 of 2. Planes less than 3 wide or high have no interior and must give 0, not
    // a division by zero.
    const Case cases[] = {
        {3, 3, std::vector<std::uint8_t>(9, 4), 1.0},
        {3, 3, {4, 4, 4, 4, 4, 5, 4, 4, 4}, 0.0},
        // 4 x 3: interior (1,1) and (2,1); a corner differing changes nothing.
        {4, 3, {9, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 1.0},
        {4, 3, {1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1}, 0.5},
        {2, 5, std::vector<std::uint8_t>(10, 0), 0.0},
        {5, 2, std::vector<std::uint8_t>(10, 0), 0.0},
        {0, 0, {}, 0.0},
    };
    // 0, 0.5 and 1 are exact in binary, so plain equality works on these doubles.
    for (const auto& c : cases)
        EXPECT_EQ(plateau_share(c.plane, c.w, c.h), c.share) << c.w << "x" << c.h;
}

TEST(PlateauShare, RefusesAPlaneOfTheWrongLength)
{
    const std::vector<std::uint8_t> nine(9, 0);
    EXPECT_THROW(plateau_share(nine, 4, 3), dorvlib::AssertionFailure);
    // 65536 * 65536 wraps to 0 in 32 bits; it must not pass for an empty plane.
    EXPECT_THROW(plateau_share({}, 65536, 65536), dorvlib::AssertionFailure);
}

TEST(PaletteSearch, AgreesWithTheFullScansBitForBit)
{
    // Palettes with duplicates, equal lightness, translucent entries or none
    // (the tighter bound of opaque palettes); pixels on entries (ties), near
    // them and anywhere.
    std::mt19937 rng(3);
    std::uniform_int_distribution<std::uint32_t> word(0, 0xffffffffu);
    for (const bool opaque : {false, true})
        for (const std::size_t n : {1u, 2u, 3u, 16u, 255u, 256u}) {
            std::vector<std::uint32_t> words(n);
            for (std::size_t j = 0; j < n; ++j) {
                // In the translucent round two thirds of the entries get a random alpha. The copy
                // below reads words[j / 3], which is already filled because j / 3 < j: entry 5
                // repeats entry 1.
                words[j] = j % 3 == 0 || opaque ? (0xff000000u | word(rng)) : word(rng);
                if (j % 6 == 5)
                    words[j] = words[j / 3];
                if (j % 9 == 7)
                    words[j] = grey(static_cast<std::uint32_t>(j));
            }
            const auto features = palette_features(words, LUT32);
            ASSERT_TRUE(features.has_value());
            const PaletteSearch search(*features);
            for (int i = 0; i < 3000; ++i) {
                std::uint32_t w = word(rng) | (opaque && i % 2 ? 0xff000000u : 0u);
                if (i % 3 == 1)
                    w = words[static_cast<std::size_t>(i) % n];
                // Flips at most the two low bits of each colour channel and leaves alpha alone, so
                // the pixel lies on or just beside an entry.
                if (i % 3 == 2)
                    w = words[static_cast<std::size_t>(i) % n] ^ (word(rng) & 0x00030303u);
                const auto x = feature::rgba8_to_feature_f32(w, LUT32);
                const auto want = nearest_two(x, *features);
                // A hint may change how the search proceeds but not its answer. SIZE_MAX and n are
                // not valid indices and must be accepted just like a real one.
                for (const std::size_t hint : {SIZE_MAX, static_cast<std::size_t>(i) % n, n}) {
                    const auto [one, d] = search.nearest(x, hint);
                    ASSERT_EQ(one, want.a) << n << " " << i;
                    // Comparing bits is stricter than comparing floats, which would let -0.0 pass
                    // for 0.0.
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(d), std::bit_cast<std::uint32_t>(want.da));
                    const auto got = search.nearest_two(x, hint);
                    ASSERT_EQ(got.a, want.a) << n << " " << i;
                    ASSERT_EQ(got.b, want.b) << n << " " << i;
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(got.da), std::bit_cast<std::uint32_t>(want.da));
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(got.db), std::bit_cast<std::uint32_t>(want.db));
                }
            }
        }
}

TEST(RemapCpuDitheredPair, PacksFourIndicesPerWord)
{
    const std::vector<std::uint32_t> pal{grey(0), grey(255), grey(128)};
    const auto f = *palette_features(pal, LUT32);
    const std::vector<std::uint32_t> px{grey(0), grey(255), grey(128), grey(255), grey(255)};
    const std::vector<float> zero(1, 0.0f);
    const auto out = remap_cpu_dithered_pair(px, f, LUT32, zero, 1, 1);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->size(), 2u);
    // Pixels on an entry have t = 0 and keep it even at threshold 0.
    EXPECT_EQ((*out)[0], 0x01020100u);
    // The fifth index takes the low byte of the second word, and the three bytes left over must be
    // zero.
    EXPECT_EQ((*out)[1], 0x00000001u);
    // No pixels is a valid input that gives an empty vector, not an error.
    EXPECT_TRUE(remap_cpu_dithered_pair({}, f, LUT32, zero, 1, 1)->empty());
}

TEST(RemapCpuDitheredPair, ThresholdsFollowTheTile)
{
    // Random greys against a few entries; every pixel must match the rule
    // computed by hand from its tile position.
    const std::vector<std::uint32_t> pal{grey(10), grey(90), grey(170), grey(250)};
    const auto f = *palette_features(pal, LUT32);
    std::mt19937 rng(3);
    std::vector<std::uint32_t> px(1000);
    for (auto& p : px)
        p = grey(rng() % 256);
    // The width is no multiple of the tile side, so a tile lookup by running pixel number would
    // fail here. The 1000 pixels make 142 full rows and a last one of 6.
    constexpr std::uint32_t T = 5, W = 7;
    std::vector<float> tile(T * T);
    for (auto& t : tile)
        t = static_cast<float>(rng() % 256) / 256.0f;

    const auto out = *remap_cpu_dithered_pair(px, f, LUT32, tile, T, W);
    std::size_t seconds = 0;
    for (std::size_t l = 0; l < px.size(); ++l) {
        const auto x = feature::rgba8_to_feature_f32(px[l], LUT32);
        const auto two = nearest_two(x, f);
        const float t = pair_fraction(x, f[two.a], f[two.b]);
        // Pixel 20 lies in row 2, column 6, so it reads tile[2 * 5 + 6 % 5] = tile[11].
        const float theta = tile[((l / W) % T) * T + (l % W) % T];
        // The comparison is strict: with t equal to the threshold the nearest entry stays.
        const std::size_t want = t > theta ? two.b : two.a;
        ASSERT_EQ(byte_of(out, l), want) << l;
        seconds += want == two.b;
    }
    // Without enough second choices the loop above would also pass for a remap that ignores the
    // tile.
    EXPECT_GT(seconds, 50u);
}

TEST(RemapCpuDitheredPair, OneEntryAndRefusals)
{
    const std::vector<std::uint32_t> one{grey(77)};
    const auto f1 = *palette_features(one, LUT32);
    const std::vector<std::uint32_t> px{grey(0), grey(255), 0x00000000u, grey(12), grey(200)};
    const std::vector<float> zero(4, 0.0f);
    // With one entry there is no second to mix in, so even the transparent pixel gets index 0.
    // Five pixels fill two words.
    EXPECT_EQ(*remap_cpu_dithered_pair(px, f1, LUT32, zero, 2, 2), (std::vector<std::uint32_t>{0, 0}));

    for (std::size_t n : {std::size_t{0}, std::size_t{257}}) {
        const std::vector<feature::CompositeFeature> f(n);
        EXPECT_EQ(remap_cpu_dithered_pair(px, f, LUT32, zero, 2, 2).error(), CoreError{PaletteLength{n}});
    }
    const std::vector<std::uint32_t> two{grey(0), grey(255)};
    const auto f2 = *palette_features(two, LUT32);
    // Tile side and width are both divisors in the tile rule, so zero is refused by assertion,
    // while a bad palette length comes back as an error value.
    EXPECT_THROW(remap_cpu_dithered_pair(px, f2, LUT32, zero, 0, 2), dorvlib::AssertionFailure);
    EXPECT_THROW(remap_cpu_dithered_pair(px, f2, LUT32, zero, 2, 0), dorvlib::AssertionFailure);
    // A 3 x 3 tile needs 9 thresholds.
    EXPECT_THROW(remap_cpu_dithered_pair(px, f2, LUT32, zero, 3, 3), dorvlib::AssertionFailure);
}
