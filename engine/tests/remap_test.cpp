// SPDX-License-Identifier: MIT
#include "remap/remap.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/assertion.h"
#include "remap/key_positions.h"

using namespace dorvlib::remap;
using dorv_core::feature::distance_sq;

namespace {

// Checks that remapping pixels to a palette gives the same answer whichever route produces it.
// Seeded word lists become a RemapSource, which keeps its features either by distinct colour or by
// pixel. Its exact result is compared with a plain linear search, with runs under other thread
// counts and with sources built from a supplied key list. The palette structure and the key table
// are also tested directly. Every random input comes from a fixed seed, so a failure repeats.
std::vector<std::uint32_t> random_words(std::size_t n, std::uint32_t seed, std::size_t colours = 0)
{
    std::mt19937 rng(seed);
    // Pool words are drawn independently and may repeat, so colours is an upper bound on the
    // distinct words in the result.
    std::vector<std::uint32_t> pool;
    for (std::size_t i = 0; i < colours; ++i)
        pool.push_back(rng() | 0xff000000u);
    std::vector<std::uint32_t> out(n);
    for (auto& w : out) {
        if (colours) {
            w = pool[rng() % colours];
        } else {
            w = rng();
            // A mix of opaque, half-transparent and fully transparent words.
            if (rng() % 3 == 0)
                w |= 0xff000000u;
        }
    }
    return out;
}

// Lowest position among the strictly smallest distances.
std::uint8_t brute_nearest(const CompositeFeature& x, const std::vector<CompositeFeature>& f)
{
    // With distances 4, 1, 1 the strict comparison keeps position 1, because the equal third entry
    // does not replace it. The list must not be empty, and up to 256 entries the position fits the
    // returned byte.
    std::size_t best = 0;
    for (std::size_t j = 1; j < f.size(); ++j)
        if (distance_sq(x, f[j]) < distance_sq(x, f[best]))
            best = j;
    return static_cast<std::uint8_t>(best);
}

// Features built here differ only in lane 0, so the squared distance between two of them is the
// square of the difference of their values.
CompositeFeature lane0(float v)
{
    CompositeFeature f;
    f.lanes[0] = v;
    return f;
}

} // namespace

TEST(RemapSource, FormFollowsDistinctColourCount)
{
    struct Case {
        std::size_t distinct;
        bool per_colour;
    };
    // With ten pixels the switch lies between 5 and 6 distinct colours: a source stays per colour
    // while at most half of its pixels are distinct.
    for (const Case c : {Case{5, true}, Case{6, false}, Case{1, true}, Case{10, false}}) {
        std::vector<std::uint32_t> px(10);
        // For five colours the low parts run 0, 40, 80, 120, 160 and then repeat, so pixel 0 holds
        // the smallest key.
        for (std::size_t i = 0; i < px.size(); ++i)
            px[i] = 0xff000000u | static_cast<std::uint32_t>(i % c.distinct) * 40u;
        const auto src = RemapSource::create(px);
        EXPECT_EQ(std::holds_alternative<RemapSource::PerColour>(src.form()), c.per_colour) << c.distinct;
        EXPECT_EQ(src.pixel_count(), 10u);
        if (c.per_colour) {
            const auto& pc = std::get<RemapSource::PerColour>(src.form());
            EXPECT_EQ(pc.features.size(), c.distinct);
            // Ascending keys: the darkest (smallest word) colour comes first.
            EXPECT_EQ(pc.index[0], 0u);
        }
    }
    // No pixels still selects the per-colour form, with no features, and a remap through a valid
    // palette returns empty results instead of failing.
    const auto empty = RemapSource::create({});
    ASSERT_TRUE(std::holds_alternative<RemapSource::PerColour>(empty.form()));
    EXPECT_TRUE(std::get<RemapSource::PerColour>(empty.form()).features.empty());
    const auto r = empty.exact(std::vector<std::uint32_t>{0xff000000u});
    EXPECT_TRUE(r.indices.empty());
    EXPECT_TRUE(r.shown.empty());
}

TEST(RemapSource, TransparentPixelsShareOneKey)
{
    // Four words with alpha 0 but different colour bytes, then one opaque colour twice: two keys
    // for six pixels, few enough for the per-colour form that std::get needs.
    const std::vector<std::uint32_t> px{0x00ffffffu, 0x00123456u, 0x00000000u, 0x00abcdefu, 0xff102030u, 0xff102030u};
    const auto src = RemapSource::create(px);
    const auto& pc = std::get<RemapSource::PerColour>(src.form());
    ASSERT_EQ(pc.features.size(), 2u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(pc.index[i], 0u);
    // Pixel 1 is 0x00123456, yet its feature must equal that of word 0: the hidden colour bytes
    // have no influence.
    EXPECT_EQ(src.pixel_feature(1), dorv_core::feature::rgba8_to_feature_f32(0, src.lut()));
}

TEST(RemapExact, MatchesBruteForceNearest)
{
    // Both source forms, palettes with duplicate entries, and sizes up to 256.
    struct Case {
        std::size_t pixels, colours, palette;
    };
    const Case cases[] = {{3000, 0, 16}, {3000, 40, 7}, {5000, 300, 256}, {777, 0, 2}, {2000, 0, 255}};
    std::uint32_t seed = 1;
    for (const Case c : cases) {
        const auto px = random_words(c.pixels, seed++, c.colours);
        auto pal = random_words(c.palette, seed++);
        // Copies entry 0 over 1, 3 over 4, 6 over 7 and so on, so each position with remainder 1
        // modulo 3 duplicates the one before it. The last assertion in the pixel loop relies on
        // this pattern.
        for (std::size_t i = 1; i < pal.size(); i += 3)
            pal[i] = pal[i - 1];
        const auto src = RemapSource::create(px);
        const auto r = src.exact(pal);
        // The reference search uses features prepared with the source's own lookup table, so both
        // sides measure the same distances.
        const auto prepared = PreparedPalette::create(pal, src.lut());
        ASSERT_TRUE(prepared.has_value());
        ASSERT_EQ(r.indices.size(), px.size());
        ASSERT_EQ(r.shown.size(), px.size());
        for (std::size_t i = 0; i < px.size(); ++i) {
            const auto x = dorv_core::feature::rgba8_to_feature_f32(px[i], src.lut());
            ASSERT_EQ(r.indices[i], brute_nearest(x, prepared->features)) << i;
            ASSERT_EQ(r.shown[i], pal[r.indices[i]]);
            // A duplicate is never chosen over its earlier twin.
            ASSERT_FALSE(r.indices[i] % 3 == 1) << i;
        }
    }
}

TEST(RemapExact, OneEntryPaletteAndLengthChecks)
{
    const auto src = RemapSource::create(random_words(500, 9));
    const auto r = src.exact(std::vector<std::uint32_t>{0xff808080u});
    for (std::size_t i = 0; i < r.indices.size(); ++i) {
        ASSERT_EQ(r.indices[i], 0);
        ASSERT_EQ(r.shown[i], 0xff808080u);
    }
    // These are the lengths just outside the accepted range of 1 to 256. PreparedPalette reports
    // them as an error value carrying the length, while exact throws for the same palette.
    for (std::size_t n : {std::size_t{0}, std::size_t{257}}) {
        const std::vector<std::uint32_t> pal(n, 0xff000000u);
        const auto p = PreparedPalette::create(pal, src.lut());
        ASSERT_FALSE(p.has_value());
        EXPECT_EQ(p.error(), dorv_core::CoreError{dorv_core::PaletteLength{n}});
        EXPECT_THROW(src.exact(pal), dorvlib::AssertionFailure);
    }
    EXPECT_THROW(PaletteSoa::create({}), dorvlib::AssertionFailure);
}

TEST(PaletteSoa, RadiusAndTiesIndependentOfHint)
{
    // The radius is a quarter of the squared distance to the closest other entry, scaled by 0.999.
    // A point nearer than half the gap to an entry cannot be closer to another, and half a gap
    // becomes a quarter once squared. Entry 3 lies 2 from its neighbour, giving 4 * 0.25 * 0.999.
    // Duplicates have no gap and get 0; a lone entry has no rival and gets infinity.
    const std::vector<CompositeFeature> f{lane0(0.0f), lane0(1.0f), lane0(1.0f), lane0(3.0f)};
    const auto soa = PaletteSoa::create(f);
    EXPECT_EQ(soa.radius[0], 1.0f * 0.25f * 0.999f);
    EXPECT_EQ(soa.radius[1], 0.0f);
    EXPECT_EQ(soa.radius[2], 0.0f);
    EXPECT_EQ(soa.radius[3], 4.0f * 0.25f * 0.999f);
    EXPECT_TRUE(std::isinf(PaletteSoa::create(std::vector{lane0(2.0f)}).radius[0]));

    struct Case {
        float x;
        std::uint8_t nearest;
    };
    // Exactly between entries 0 and 1 goes to 0; on the duplicates to 1.
    for (const Case c : {Case{0.5f, 0}, Case{1.0f, 1}, Case{2.0f, 1}, Case{2.1f, 3}, Case{-5.0f, 0}, Case{0.4f, 0}}) {
        // The hint may be the answer, a wrong entry, or past the end as 4 and 999 are for four
        // entries; none may change the result. For x = 2.0, entries 1, 2 and 3 all lie at distance
        // 1, so even hint 3 must yield 1.
        for (std::size_t hint : {0, 1, 2, 3, 4, 999})
            EXPECT_EQ(soa.nearest_warm(lane0(c.x), hint), c.nearest) << c.x << " hint " << hint;
    }
}

TEST(RemapExact, IndependentOfThreadCount)
{
    // The first list is mostly distinct words and the second has at most 500 colours, so both
    // source forms run under each thread count.
    const auto px = random_words(200000, 77);
    const auto few = random_words(200000, 78, 500);
    const auto pal = random_words(64, 79);
    std::vector<std::vector<std::uint8_t>> results;
    for (int threads : {1, 2, 15}) {
        tbb::task_arena arena(threads);
        arena.execute([&] {
            // Evaluated inside the arena because the expected length depends on its thread count:
            // 25000 for 1 thread, 12500 for 2 and 1666 for 15. Chunks therefore start at different
            // pixels in each run, and the indices must not show it.
            EXPECT_EQ(warm_chunk_length(200000), std::clamp<std::size_t>(200000 / (8 * threads), 256, 32768));
            auto a = RemapSource::create(px).exact(pal).indices;
            const auto b = RemapSource::create(few).exact(pal).indices;
            a.insert(a.end(), b.begin(), b.end());
            results.push_back(std::move(a));
        });
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

TEST(RemapSource, GivenColoursGiveTheSameRemaps)
{
    // Builds the key list as normalized words, ascending and without duplicates. The sort must
    // come first, since std::unique only drops equal neighbours.
    const auto own = [](const std::vector<std::uint32_t>& px) {
        std::vector<std::uint32_t> keys;
        for (const auto w : px)
            keys.push_back(dorv_core::feature::normalize_word(w));
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        return keys;
    };
    struct Case {
        const char* name;
        std::size_t colours; // 0: mostly distinct words (the per-pixel form)
        int change;          // 0 the pixels' own keys, 1 extra keys, -1 one key missing
    };
    const Case cases[] = {{"own, per colour", 300, 0}, {"extra, per colour", 300, 1}, {"missing, per colour", 300, -1},
                          {"own, per pixel", 0, 0},    {"extra, per pixel", 0, 1},    {"missing, per pixel", 0, -1}};
    const auto pal = random_words(40, 5);
    std::uint32_t seed = 90;
    for (const Case c : cases) {
        const auto px = random_words(4000, seed++, c.colours);
        auto keys = own(px);
        if (c.change > 0) {
            // The largest product, 199 * 7919 = 1575881, stays below the alpha byte, so these are
            // 200 distinct opaque keys. Some may already be present, hence the second sort and
            // unique.
            for (std::uint32_t k = 0; k < 200; ++k)
                keys.push_back(0xff000000u | k * 7919u);
            std::sort(keys.begin(), keys.end());
            keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        } else if (c.change < 0) {
            // Drops a key that some pixel needs, so the supplied list alone cannot describe the
            // image.
            keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(keys.size() / 2));
        }
        const auto plain = RemapSource::create(px);
        const auto given = RemapSource::create(px, keys);
        // Even with a key missing, the source must equal the one built without a list. With extra
        // keys only the remapped indices are compared.
        if (c.change <= 0) {
            EXPECT_EQ(given.form(), plain.form()) << c.name;
        }
        EXPECT_EQ(given.exact(pal).indices, plain.exact(pal).indices) << c.name;
        EXPECT_EQ(given.scalar_dithered(pal, 50).indices, plain.scalar_dithered(pal, 50).indices) << c.name;
        EXPECT_EQ(given.pair_dithered(pal, 50).indices, plain.pair_dithered(pal, 50).indices) << c.name;
    }
}

// Filled from many threads, the table still finds every key at its own
// position, and nothing for keys it does not hold.
TEST(KeyPositions, FindsEveryKeyUnderAnyThreadCount)
{
    // The keys are left unsorted, so a position means the index in this list, not a rank.
    std::vector<std::uint32_t> keys;
    // Multiplying by an odd constant is one-to-one modulo 2^32, so distinct odd factors give
    // distinct odd keys even after wrapping.
    for (std::uint32_t k = 0; k < 300000; ++k)
        keys.push_back((2 * k + 1) * 2654435761u); // odd and distinct
    for (int threads : {1, 4, 15}) {
        tbb::task_arena arena(threads);
        // The table is built inside the arena so that its construction runs under the chosen
        // thread count. A failed ASSERT returns from this lambda only, and the loop goes on to the
        // next count.
        arena.execute([&] {
            const KeyPositions positions(keys);
            for (std::size_t p = 0; p < keys.size(); ++p)
                ASSERT_EQ(positions.at(keys[p]), p) << threads;
            // Even numbers can never be among the odd keys, so each lookup must miss.
            for (std::uint32_t k = 0; k < 1000; ++k)
                ASSERT_EQ(positions.find(k * 2u), KeyPositions::MISSING) << threads;
        });
    }
    // A table with no keys must still answer a lookup.
    EXPECT_EQ(KeyPositions({}).find(7), KeyPositions::MISSING);
}
