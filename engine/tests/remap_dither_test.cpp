// SPDX-License-Identifier: MIT
#include "remap/remap.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/assertion.h"
#include "core/palette.h"
#include "dither/mask.h"

using namespace dorvlib::remap;
using dorv_core::feature::distance_sq;
using dorvlib::dither::mask::MASK;

namespace {

// Checks the dithering side of palette remapping on synthetic images: the choice of a pixel's two
// entries and their mixing fraction, the two mask-driven dithers, the mean error and the decision
// whether to dither a GIF. Expected indices are recomputed per pixel from the same 512 by 512 mask
// and the plain feature distances, so those comparisons are exact. Greys are opaque with one value
// in the three colour bytes; the BW palette has black at 0 and white at 1, so an index reads
// directly as black or white.
std::uint32_t grey(std::uint32_t v)
{
    return 0xff000000u | v | (v << 8) | (v << 16);
}

// A grey whose pair fraction between black and white is nearest 0.5.
std::uint32_t midway_grey(const std::vector<CompositeFeature>& bw, const dorv_core::color::LutF32& lut)
{
    std::uint32_t best = 0;
    // No gap reaches 1, as t lies between 0 and about 0.5, so the first grey is taken at once. On
    // equal gaps the darker grey stays.
    float best_gap = 1;
    for (std::uint32_t g = 0; g < 256; ++g) {
        const float t = pair_choice(dorv_core::feature::rgba8_to_feature_f32(grey(g), lut), bw).t;
        if (std::abs(t - 0.5f) < best_gap) {
            best_gap = std::abs(t - 0.5f);
            best = g;
        }
    }
    return grey(best);
}

// Runs from black in the first column to white in the last, with identical rows. Width must be at
// least 2, because the step divides by w - 1; width 8 gives 0, 36, 72, 109 and so on to 255.
std::vector<std::uint32_t> gradient(std::uint32_t w, std::uint32_t h)
{
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            px[y * w + x] = grey(x * 255 / (w - 1));
    return px;
}

// Draws n words from a pool of at most `colours` distinct ones, with repeats, so a palette made
// this way can hold the same word twice. About half the pool is forced opaque; the rest keep
// random alpha.
std::vector<std::uint32_t> random_words(std::size_t n, std::uint32_t seed, std::size_t colours)
{
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> pool(colours);
    for (auto& c : pool)
        c = rng() | (rng() % 2 ? 0xff000000u : 0u);
    std::vector<std::uint32_t> out(n);
    for (auto& w : out)
        w = pool[rng() % colours];
    return out;
}

const std::vector<std::uint32_t> BW{grey(0), grey(255)};

} // namespace

TEST(PairChoice, NearestSecondAndFraction)
{
    const auto lut = dorv_core::color::srgb_lut_f32();
    const std::vector<std::uint32_t> pal{grey(0), grey(200), grey(100), grey(100)};
    const auto f = *dorv_core::palette::palette_features(pal, lut);
    struct Case {
        std::uint32_t word;
        std::uint8_t a, b;
    };
    // On an entry: t = 0. The duplicate at 3 never beats its twin at 2, but
    // it is second whenever the twin is nearest (then t = 0).
    for (const Case c : {Case{grey(100), 2, 3}, Case{grey(0), 0, 2}, Case{grey(200), 1, 2}, Case{grey(180), 1, 2},
                         Case{grey(40), 2, 3}}) {
        const auto x = dorv_core::feature::rgba8_to_feature_f32(c.word, lut);
        const auto p = pair_choice(x, f);
        // Nearness is measured in feature space, not by grey value: 40 pairs with the two entries
        // of 100, although black is only 40 steps away and 100 is 60.
        EXPECT_EQ(p.a, c.a) << std::hex << c.word;
        EXPECT_EQ(p.b, c.b) << std::hex << c.word;
        EXPECT_GE(p.t, 0.0f);
        // Past the midpoint the second entry would itself be the nearest, so t can't exceed 0.5;
        // the margin is for rounding.
        EXPECT_LE(p.t, 0.5f + 1e-5f);
        if (c.word == pal[c.a]) {
            EXPECT_EQ(p.t, 0.0f);
        }
    }
    // With one entry there is no second, so b repeats a and t is 0.
    const auto lone = pair_choice(f[1], std::vector{f[0]});
    EXPECT_EQ(lone.a, 0);
    EXPECT_EQ(lone.b, 0);
    EXPECT_EQ(lone.t, 0.0f);
    EXPECT_THROW(pair_choice(f[0], {}), dorvlib::AssertionFailure);
}

TEST(Dithering, OneEntryPaletteGivesIndexZero)
{
    const auto px = random_words(3000, 5, 700);
    const auto src = RemapSource::create(px);
    const std::vector<std::uint32_t> one{0xff336699u};
    for (const auto& r : {src.scalar_dithered(one, 60), src.pair_dithered(one, 60)}) {
        for (std::size_t i = 0; i < px.size(); ++i) {
            ASSERT_EQ(r.indices[i], 0);
            ASSERT_EQ(r.shown[i], one[0]);
        }
    }
}

TEST(Dithering, FlatMidwayColourTakesTheSecondEntryAtHalfItsPixels)
{
    // Both sides exceed 512, so the mask repeats across and down; the width holds two full
    // periods.
    constexpr std::uint32_t W = 1100, H = 530;
    const auto lut = dorv_core::color::srgb_lut_f32();
    const auto bw = *dorv_core::palette::palette_features(BW, lut);
    const std::uint32_t mid = midway_grey(bw, lut);
    const std::vector<std::uint32_t> px(W * H, mid);
    const auto src = RemapSource::create(px);
    const float t = pair_choice(src.pixel_feature(0), bw).t;
    // The half-and-half count below holds only if t itself is near 0.5.
    ASSERT_NEAR(t, 0.5f, 0.02f);

    const auto pair = src.pair_dithered(BW, W);
    const auto scalar = src.scalar_dithered(BW, W);
    for (const auto* r : {&pair, &scalar}) {
        std::size_t second = 0;
        for (std::size_t i = 0; i < r->indices.size(); ++i) {
            ASSERT_EQ(r->shown[i], BW[r->indices[i]]);
            second += r->indices[i] == 1;
        }
        EXPECT_NEAR(static_cast<double>(second) / px.size(), 0.5, 0.05);
    }
    // The pattern is the mask's: exact per pixel and repeating every 512.
    for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x) {
            const std::size_t i = y * W + x;
            // Pixel (600, 520) reads mask row 8, column 88, at 8 * 512 + 88 = 4184. White is taken
            // where t exceeds the mask value, which relies on black being the nearer entry of the
            // midway grey.
            ASSERT_EQ(pair.indices[i], t > MASK()[(y % 512) * 512 + x % 512] ? 1 : 0);
            if (x >= 512) {
                ASSERT_EQ(pair.indices[i], pair.indices[i - 512]);
            }
            if (y >= 512) {
                ASSERT_EQ(pair.indices[i], pair.indices[i - 512 * W]);
            }
        }
}

TEST(Dithering, NarrowImageUsesMaskRowsAndColumns)
{
    // Pixel i of a 3-wide image sits at mask row i / 3, column i % 3.
    const auto lut = dorv_core::color::srgb_lut_f32();
    const auto bw = *dorv_core::palette::palette_features(BW, lut);
    // 700 rows pass the mask's 512, so rows wrap while columns stay at 0 to 2. Pixel 1540 is row
    // 513, column 1, and reads mask row 1, column 1.
    const std::vector<std::uint32_t> px(3 * 700, midway_grey(bw, lut));
    const auto src = RemapSource::create(px);
    const float t = pair_choice(src.pixel_feature(0), bw).t;
    const auto r = src.pair_dithered(BW, 3);
    for (std::size_t i = 0; i < px.size(); ++i)
        ASSERT_EQ(r.indices[i], t > MASK()[(i / 3 % 512) * 512 + i % 3] ? 1 : 0) << i;
}

TEST(Dithering, ScalarMatchesShiftedBruteForce)
{
    // Both source forms; each pixel's index is the plain nearest entry of its
    // feature shifted by (m - 0.5) * 2 * amplitude on the six colour lanes.
    constexpr std::uint32_t W = 97;
    for (const std::size_t colours : {std::size_t{40}, std::size_t{20000}}) {
        const auto px = random_words(W * 61, 11, colours);
        const auto pal = random_words(24, 12, 24);
        const auto src = RemapSource::create(px);
        const auto prepared = *PreparedPalette::create(pal, src.lut());
        const float a = *dorv_core::palette::palette_dither_amplitude(prepared.features);
        const auto r = src.scalar_dithered(pal, W);
        for (std::size_t i = 0; i < px.size(); ++i) {
            const float m = MASK()[(i / W % 512) * 512 + i % W];
            auto x = src.pixel_feature(i);
            // Lanes 3 and 7 are left alone. The shift runs from -a at m = 0 through none at 0.5 to
            // +a at 1.
            for (int k : {0, 1, 2, 4, 5, 6})
                x.lanes[k] += (m - 0.5f) * 2.0f * a;
            std::size_t best = 0;
            // Strictly less keeps the lowest index on a tie, which the remapper must match because
            // the random palette can repeat a word.
            for (std::size_t j = 1; j < pal.size(); ++j)
                if (distance_sq(x, prepared.features[j]) < distance_sq(x, prepared.features[best]))
                    best = j;
            ASSERT_EQ(r.indices[i], best) << i;
            ASSERT_EQ(r.shown[i], pal[best]);
        }
    }
}

TEST(Dithering, PairMatchesPairChoiceInBothForms)
{
    constexpr std::uint32_t W = 130;
    for (const std::size_t colours : {std::size_t{30}, std::size_t{50000}}) {
        const auto px = random_words(W * 90, 21, colours);
        const auto pal = random_words(16, 22, 16);
        const auto src = RemapSource::create(px);
        const auto prepared = *PreparedPalette::create(pal, src.lut());
        const auto r = src.pair_dithered(pal, W);
        for (std::size_t i = 0; i < px.size(); ++i) {
            const auto c = pair_choice(src.pixel_feature(i), prepared.features);
            const float m = MASK()[(i / W % 512) * 512 + i % W];
            // t is the second entry's share: with t = 0.3, pixels whose mask value is below 0.3
            // take b.
            ASSERT_EQ(r.indices[i], c.t > m ? c.b : c.a) << i;
        }
    }
}

TEST(MeanObjective, AveragesFeatureDistances)
{
    const std::vector<std::uint32_t> px{grey(0), grey(255), grey(255), grey(0)};
    const auto src = RemapSource::create(px);
    const auto f = *dorv_core::palette::palette_features(BW, src.lut());
    const std::vector<std::uint8_t> right{0, 1, 1, 0}, one_wrong{0, 1, 0, 0};
    EXPECT_EQ(mean_objective(src, right, f), 0.0);
    // Three distances are 0 and one is that from black to white, so the mean is a quarter of it.
    // The root is taken per pixel, before averaging.
    EXPECT_DOUBLE_EQ(mean_objective(src, one_wrong, f), std::sqrt(distance_sq(f[0], f[1])) / 4.0);
    EXPECT_EQ(mean_objective(RemapSource::create({}), {}, f), 0.0);
    // Two indices can't cover four pixels, and in the next call index 2 is outside a two-entry
    // palette.
    EXPECT_THROW(mean_objective(src, std::vector<std::uint8_t>{0, 1}, f), dorvlib::AssertionFailure);
    EXPECT_THROW(mean_objective(src, std::vector<std::uint8_t>{0, 1, 2, 0}, f), dorvlib::AssertionFailure);
}

TEST(GifDitherDecision, DithersGradientsButNotPlateauFreeOrTinyImages)
{
    struct Case {
        const char* name;
        std::vector<std::uint32_t> px;
        std::uint32_t w, h;
        std::vector<std::uint32_t> palette;
        bool dither;
    };
    // Side-by-side and stacked pixels always differ and both colours are in the palette, so there
    // is no smooth area to dither.
    std::vector<std::uint32_t> checker(16 * 16);
    for (std::size_t i = 0; i < checker.size(); ++i)
        checker[i] = (i % 16 + i / 16) % 2 ? grey(255) : grey(0);
    const std::vector<std::uint32_t> four{grey(0), grey(85), grey(170), grey(255)};
    // The 9x2 gradient holds greys that BW can't show, yet two rows are too few to dither. The 2x9
    // one is just a black and a white column, and the one-colour image uses 85, an entry of
    // `four`.
    const Case cases[] = {
        {"gradient", gradient(256, 64), 256, 64, four, true},
        {"checkerboard", checker, 16, 16, BW, false},
        {"2x2", gradient(2, 2), 2, 2, BW, false},
        {"2x9", gradient(2, 9), 2, 9, BW, false},
        {"9x2", gradient(9, 2), 9, 2, BW, false},
        {"empty", {}, 0, 0, BW, false},
        {"one colour", std::vector<std::uint32_t>(100, grey(85)), 10, 10, four, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemapSource::create(c.px).gif_dither_decision(c.palette, c.w, c.h), c.dither) << c.name;
}

TEST(GifDitherDecision, RefusesASizeThatDoesNotMatchThePixels)
{
    const auto src = RemapSource::create(gradient(8, 8));
    EXPECT_THROW(src.gif_dither_decision(BW, 8, 7), dorvlib::AssertionFailure);
    EXPECT_THROW(src.gif_dither_decision(BW, 65536, 65536), dorvlib::AssertionFailure);
    EXPECT_THROW(src.gif_dither_decision({}, 8, 8), dorvlib::AssertionFailure);
    EXPECT_THROW(src.scalar_dithered(BW, 0), dorvlib::AssertionFailure);
    // 257 entries are one more than a byte index can address.
    EXPECT_THROW(src.pair_dithered(std::vector<std::uint32_t>(257, 0), 8), dorvlib::AssertionFailure);
}

TEST(Dithering, IndependentOfThreadCount)
{
    // The gradient has at most 256 colours and the noise up to 90000, so few-colour and
    // many-colour sources both run at each thread count.
    constexpr std::uint32_t W = 640, H = 400;
    const auto smooth = gradient(W, H);
    const auto noisy = random_words(W * H, 31, 90000);
    const auto pal = random_words(48, 32, 48);
    struct Result {
        std::vector<std::uint8_t> bytes;
        bool decision;
        bool operator==(const Result&) const = default;
    };
    std::vector<Result> results;
    for (int threads : {1, 2, 15}) {
        tbb::task_arena arena(threads);
        // The source is built inside the arena too, so the thread limit covers its construction as
        // well as the remaps. `execute` returns only when the work is done, which keeps the
        // captured references valid.
        arena.execute([&] {
            Result r;
            for (const auto* px : {&smooth, &noisy}) {
                const auto src = RemapSource::create(*px);
                for (const auto& out : {src.scalar_dithered(pal, W), src.pair_dithered(pal, W)})
                    r.bytes.insert(r.bytes.end(), out.indices.begin(), out.indices.end());
                r.decision = src.gif_dither_decision(pal, W, H);
                const auto features = *dorv_core::palette::palette_features(pal, src.lut());
                const double obj = mean_objective(src, src.exact(pal).indices, features);
                // The raw bytes of the double are kept, so the runs must agree to the last bit; a
                // sum whose order changed with the thread count could round differently.
                const auto* b = reinterpret_cast<const std::uint8_t*>(&obj);
                r.bytes.insert(r.bytes.end(), b, b + sizeof obj);
            }
            results.push_back(std::move(r));
        });
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}
