// SPDX-License-Identifier: MIT
#include "solve/histogram.h"
#include "solve/importance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>

#include "core/color.h"
#include "solve_test_util.h"

using namespace dorvlib::solve::histogram;

namespace {

// Checks colour counting, the reduction of many colours to a bounded list of weighted seeds, and
// the per-pixel importance weights. Most tests build a small or seeded random pixel set, run the
// library on it, and compare with a plain recomputation using ordered maps and full rescans.
// Comparisons are mostly exact, even for doubles, so inputs are either exactly representable or
// summed in a matching order. The slow bucket mask feeds both the reduced-budget test and the mask
// test, which passes it on to the pooling routine that a later test checks by itself.
const auto LUT64 = dorv_core::color::srgb_lut_f64();

FeatureF64 feature_of(std::uint32_t word)
{
    return dorv_core::feature::rgba8_to_feature_f64(word, LUT64);
}

// Whole-number weights add up without rounding in a double, so callers may compare the result with
// == against a pixel count.
double total_weight(const SeedSet& set)
{
    double sum = 0.0;
    for (const auto& s : set.seeds)
        sum += s.weight;
    return sum;
}

// `count` distinct opaque colours; colour i appears (i % 3) + 1 times.
std::vector<std::uint32_t> distinct_colours(std::size_t count)
{
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < count; ++i) {
        // The multiplier is odd, so multiplying modulo 2^24 maps different i below 2^24 to
        // different colours; an even one would create repeats and the counts expected by the tests
        // would be off. Setting the top byte keeps each word opaque, so i = 0 gives 0xff000000 and
        // not the transparent key 0.
        const auto word = static_cast<std::uint32_t>((i * 2654435761u) & 0x00ffffffu) | 0xff000000u;
        for (std::size_t k = 0; k <= i % 3; ++k)
            out.push_back(word);
    }
    return out;
}

// Counts the buckets a mask would leave. Word 0 is given the key 0xffffffff instead of 0, which
// keeps it out of the buckets of dark colours; while the mask has at least one cleared bit, no
// masked word can equal that key.
std::size_t distinct_buckets(const std::vector<Entry>& tail, std::uint32_t mask)
{
    std::set<std::uint32_t> keys;
    for (const auto& e : tail)
        keys.insert(e.first == 0 ? 0xffffffffu : e.first & mask);
    return keys.size();
}

// The bucket mask of the reduced case, found the slow way: rebuild the
// bucket set for every trial bit.
std::uint32_t reference_mask(const std::vector<Entry>& tail, std::size_t budget)
{
    // Keeps the top bits[c] bits of byte c, with c = 0 the lowest byte. Three bits give (0xff <<
    // 5) & 0xff = 0xe0, so {3, 3, 3, 3} becomes 0xe0e0e0e0.
    const auto mask_of = [](const std::array<unsigned, 4>& bits) {
        std::uint32_t m = 0;
        for (unsigned c = 0; c < 4; ++c)
            m |= ((0xffu << (8 - bits[c])) & 0xffu) << (8 * c);
        return m;
    };
    // First phase: the finest equal width for all four channels that fits the budget. Searching
    // down from 7 makes the first hit the finest one, and v stays 1 when even one bit a channel is
    // over the budget.
    unsigned v = 1;
    for (unsigned b = 7; b >= 1; --b) {
        if (distinct_buckets(tail, mask_of({b, b, b, b})) <= budget) {
            v = b;
            break;
        }
    }
    std::array<unsigned, 4> bits{v, v, v, v};
    std::array<bool, 4> on{true, true, true, true};
    std::size_t count = distinct_buckets(tail, mask_of(bits));
    // Second phase: channels take turns gaining one bit each, in the order 1, 0, 2, 3. The order
    // matters, since a bit granted to one channel uses up budget that the next one might have
    // needed.
    while (on[0] || on[1] || on[2] || on[3]) {
        for (unsigned c : {1u, 0u, 2u, 3u}) {
            if (!on[c])
                continue;
            if (bits[c] == 8) {
                on[c] = false;
                continue;
            }
            auto more = bits;
            ++more[c];
            const std::size_t next = distinct_buckets(tail, mask_of(more));
            // A finer mask can only split buckets, so next is never below count. A bit that splits
            // nothing or breaks the budget turns its channel off for good, even if a still lower
            // bit of that channel would have split something.
            if (next == count || next > budget) {
                on[c] = false;
                continue;
            }
            bits = more;
            count = next;
        }
    }
    return mask_of(bits);
}

} // namespace

TEST(ColorMap, MatchesAnOrderedMapIncludingTheMarkerKey)
{
    std::mt19937 rng(3);
    ColorMap map;
    std::map<std::uint32_t, double> ref;
    for (int i = 0; i < 50000; ++i) {
        // Key 1 returns on every seventh add, so it is hit again and again while the other keys
        // come and go in random order.
        const std::uint32_t key = i % 7 == 0 ? 1u : rng() % 20000;
        map.add(key, 1.5);
        ref[key] += 1.5;
    }
    auto entries = map.entries();
    // The reference map iterates in ascending key order, so the entries are sorted to match. The
    // sums are multiples of 1.5, exact in a double, which is why == is enough.
    std::sort(entries.begin(), entries.end());
    ASSERT_EQ(entries.size(), ref.size());
    EXPECT_EQ(map.size(), ref.size());
    EXPECT_TRUE(std::equal(entries.begin(), entries.end(), ref.begin(),
                           [](const Entry& e, const auto& r) { return e.first == r.first && e.second == r.second; }));
}

TEST(Histogram, TransparentPixelsAreOneColour)
{
    // Three words with alpha 0 but different colour bytes, plus one opaque word. The first three
    // must merge into key 0 with weight 3, and 0 sorts ahead of 0xff0000ff.
    const std::vector<std::uint32_t> pixels{0x00ffffffu, 0x00000000u, 0x00123456u, 0xff0000ffu};
    const auto set = seeds(pixels, std::nullopt, std::nullopt, false, 1);
    ASSERT_TRUE(set.exact);
    EXPECT_EQ(*set.exact, (std::vector<std::uint32_t>{0u, 0xff0000ffu}));
    EXPECT_EQ(set.colours, set.exact);
    ASSERT_EQ(set.seeds.size(), 2u);
    EXPECT_EQ(set.seeds[0].weight, 3.0);
    EXPECT_EQ(set.seeds[0].feature, feature_of(0));
    EXPECT_FALSE(set.fine);
}

TEST(Histogram, CountingDoesNotDependOnThreads)
{
    auto pixels = solve_test::photo_like(300, 200, 5);
    // Transparent words of several colours count as the one key 0.
    for (std::size_t i = 0; i < pixels.size(); i += 97)
        pixels[i] = static_cast<std::uint32_t>(i) & 0x00ffffffu;
    const auto runs = solve_test::under_thread_counts([&] { return counted_with(pixels, 1.0); });
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
    std::map<std::uint32_t, double> ref;
    for (const auto p : pixels)
        ref[color_key(p)] += 0.5;
    // The second argument is what each pixel adds to its colour. The result is compared with the
    // ordered map without sorting first, so counted_with must return its entries in ascending key
    // order.
    const auto halves = counted_with(pixels, 0.5);
    ASSERT_EQ(halves.size(), ref.size());
    EXPECT_TRUE(std::equal(halves.begin(), halves.end(), ref.begin(),
                           [](const Entry& e, const auto& r) { return e.first == r.first && e.second == r.second; }));
}

TEST(Histogram, ExactAtTheBudgetAndReducedJustAbove)
{
    {
        // With no target given, 8192 distinct colours is the largest set tried here that must come
        // back exact, one seed per colour; 8193 below must not.
        const auto pixels = distinct_colours(8192);
        const auto set = seeds(pixels, std::nullopt, std::nullopt, false, 1);
        ASSERT_TRUE(set.exact);
        ASSERT_EQ(set.seeds.size(), 8192u);
        EXPECT_TRUE(std::is_sorted(set.exact->begin(), set.exact->end()));
        // No equal neighbours in a sorted list means no duplicates anywhere, so with the line
        // before it the list is strictly ascending.
        EXPECT_EQ(std::adjacent_find(set.exact->begin(), set.exact->end()), set.exact->end());
        for (std::size_t i = 0; i < 8192; i += 997)
            EXPECT_EQ(set.seeds[i].feature, feature_of((*set.exact)[i]));
    }
    const auto pixels = distinct_colours(8193);
    for (const bool fine : {false, true}) {
        const auto set = seeds(pixels, std::nullopt, std::nullopt, fine, 1);
        EXPECT_FALSE(set.exact);
        EXPECT_EQ(set.fine.has_value(), fine);
        if (fine) {
            EXPECT_EQ(set.fine->size(), 8193u);
        }
        // Head: the 4096 heaviest colours, equal counts by ascending word.
        auto entries = counted_with(pixels, 1.0);
        // Counts are only 1, 2 or 3, with 2731 colours each, so ties are everywhere and the word
        // must break them. The head of 4096 takes all 2731 colours of count 3 and the 1365
        // smallest words of count 2; without the tie rule the cut would be arbitrary.
        std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
            return x.second != y.second ? x.second > y.second : x.first < y.first;
        });
        ASSERT_GE(set.seeds.size(), 4096u);
        for (std::size_t i = 0; i < 4096; ++i) {
            ASSERT_EQ(set.seeds[i].feature, feature_of(entries[i].first)) << i;
            ASSERT_EQ(set.seeds[i].weight, entries[i].second);
        }
        const std::vector<Entry> tail(entries.begin() + 4096, entries.end());
        EXPECT_EQ(tail.size(), 4097u);
        // The tail's budget is what the head leaves of 8192. It holds 4097 colours for 4096
        // places, so at least two of them have to share a bucket.
        const std::uint32_t mask = reference_mask(tail, 4096);
        EXPECT_EQ(set.seeds.size() - 4096, distinct_buckets(tail, mask));
        EXPECT_LE(set.seeds.size(), 8192u);
        EXPECT_EQ(total_weight(set), static_cast<double>(pixels.size()));
    }
}

TEST(Histogram, SmallTargetPoolsTheTail)
{
    // Five colours, the first the heaviest; target 3: one head colour and a
    // tail of four pooled into at most two buckets.
    const std::vector<std::uint32_t> pixels{0xff102030u, 0xff102030u, 0xff102030u, 0xff112233u,
                                            0xff123456u, 0xff203040u, 0xff213141u};
    // Traced through reference_mask with a budget of 2: three bits a channel give three buckets,
    // two bits give two, and no single extra bit helps, so the mask is 0xc0c0c0c0. 0xff112233 then
    // stands alone and the other three tail colours share a bucket.
    const auto set = seeds(pixels, std::nullopt, std::size_t{3}, false, 1);
    EXPECT_FALSE(set.exact);
    ASSERT_LE(set.seeds.size(), 3u);
    EXPECT_EQ(set.seeds[0].feature, feature_of(0xff102030u));
    EXPECT_EQ(set.seeds[0].weight, 3.0);
    EXPECT_EQ(total_weight(set), 7.0);
    // Pooled or not, every distinct colour is listed, ascending.
    EXPECT_EQ(set.colours,
              (std::vector<std::uint32_t>{0xff102030u, 0xff112233u, 0xff123456u, 0xff203040u, 0xff213141u}));
}

TEST(Histogram, BucketMaskMatchesTheSlowReference)
{
    std::mt19937 rng(11);
    // The last case's tail spans several marking tasks, and only its later
    // colours (blue above 127, in ascending key order) vary in their red
    // high bits.
    for (const auto& [target, count] :
         {std::pair<std::size_t, int>{16, 3000}, {64, 3000}, {300, 3000}, {2000, 80000}}) {
        std::vector<std::uint32_t> pixels;
        for (int i = 0; i < count; ++i) {
            if (count > 3000) {
                // Blue climbs with i, from 0 up to 255, and reaches 128 at i = 40000. The largest
                // product, 79999 * 256, still fits in 32 bits.
                const auto blue = static_cast<std::uint32_t>(i) * 256 / static_cast<std::uint32_t>(count);
                // Drawn in its own statement because the operands of | have no fixed evaluation
                // order; two draws in one expression could give different pixels on different
                // compilers.
                const std::uint32_t red = rng() & (blue < 128 ? 0x0fu : 0xffu);
                pixels.push_back(0xff000000u | blue << 16 | (rng() & 0xff00u) | red);
                continue;
            }
            const std::uint32_t a = i % 5 == 0 ? (rng() & 0xffu) : 0xffu;
            pixels.push_back((rng() & 0x00ffffffu) | a << 24);
        }
        auto entries = counted_with(pixels, 1.0);
        std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
            return x.second != y.second ? x.second > y.second : x.first < y.first;
        });
        // Half of the target, rounded down, goes to the heaviest colours and the rest is the
        // tail's budget: 16 splits into 8 and 8, 300 into 150 and 150.
        const std::size_t head = target / 2;
        const std::vector<Entry> tail(entries.begin() + static_cast<std::ptrdiff_t>(head), entries.end());
        const auto expected = accumulate(tail, reference_mask(tail, target - head));
        const auto set = seeds(pixels, std::nullopt, target, false, 1);
        // Must be an ASSERT, since the std::equal below reads expected.size() seeds past the head
        // and would run off the end of a shorter list.
        ASSERT_EQ(set.seeds.size(), head + expected.size()) << target;
        EXPECT_TRUE(
            std::equal(expected.begin(), expected.end(), set.seeds.begin() + static_cast<std::ptrdiff_t>(head)));
    }
}

TEST(Histogram, TransparentTailColourIsItsOwnLastBucket)
{
    // Colour 0 is the lightest, so it lands in the tail.
    std::vector<std::uint32_t> pixels{0x00000000u};
    // 40 distinct opaque colours of weight 3 against a single transparent pixel of weight 1.
    // Target 8 leaves four places for the tail's 37 colours, so pooling is certain, yet colour 0
    // must keep its weight of 1 and come last.
    for (std::uint32_t i = 0; i < 40; ++i)
        for (int k = 0; k < 3; ++k)
            pixels.push_back(0xff000000u | (i * 0x030507u));
    const auto set = seeds(pixels, std::nullopt, std::size_t{8}, false, 1);
    ASSERT_FALSE(set.exact);
    EXPECT_EQ(set.seeds.back().feature, feature_of(0));
    EXPECT_EQ(set.seeds.back().weight, 1.0);
}

TEST(Histogram, WeightsReplaceCounts)
{
    const std::vector<std::uint32_t> pixels{0xff0000ffu, 0xff00ff00u, 0xff0000ffu};
    // Powers of two and their sums are exact in binary, so 0.25 + 0.5 can be compared with 0.75 by
    // ==.
    const std::vector<float> w{0.25f, 2.0f, 0.5f};
    const auto set = seeds(pixels, std::span<const float>(w), std::nullopt, false, 1);
    ASSERT_EQ(set.seeds.size(), 2u);
    EXPECT_EQ(*set.exact, (std::vector<std::uint32_t>{0xff0000ffu, 0xff00ff00u}));
    EXPECT_EQ(set.seeds[0].weight, 0.75);
    EXPECT_EQ(set.seeds[1].weight, 2.0);
    // Weighted counts come from a hash, not a sort: no colour list.
    EXPECT_FALSE(set.colours);
}

TEST(Importance, LargestNeighbourLumaDifference)
{
    using dorvlib::solve::importance::importance_weights;
    // 3 x 2: black, white, black / transparent white, black, half-alpha white.
    const std::vector<std::uint32_t> pixels{0xff000000u, 0xffffffffu, 0xff000000u,
                                            0x00ffffffu, 0xff000000u, 0x80ffffffu};
    // A pixel's value is its luma scaled by alpha, and its weight the largest difference to a side
    // neighbour, divided by 255. Pixel 3 shows that diagonals do not count: its own value and both
    // side neighbours are 0, and only its diagonal is white, so it gets 0. Pixel 5 has value 128
    // between black neighbours and gets about 0.502.
    const auto w = importance_weights(pixels, 3, 2);
    const float white = (0.299f * 255 + 0.587f * 255 + 0.114f * 255) * 255 / 255.0f;
    const float half = (0.299f * 255 + 0.587f * 255 + 0.114f * 255) * 128 / 255.0f;
    EXPECT_FLOAT_EQ(w[0], white / 255);
    EXPECT_FLOAT_EQ(w[1], white / 255);
    EXPECT_FLOAT_EQ(w[3], 0.0f);
    EXPECT_FLOAT_EQ(w[4], white / 255);
    EXPECT_FLOAT_EQ(w[5], half / 255);
    // A single pixel has no neighbour to differ from, so its weight is 0.
    EXPECT_EQ(importance_weights(std::vector<std::uint32_t>{0xff123456u}, 1, 1), std::vector<float>{0.0f});
}

// Pooling against a plain walk of the entries into an ordered map: the same
// sums in the same order, so the same bits. Weights that are not whole
// numbers make any other order of the sums show.
TEST(Histogram, AccumulateMatchesAPlainWalk)
{
    std::mt19937 rng(21);
    std::vector<Entry> entries;
    for (int i = 0; i < 200000; ++i) {
        const std::uint32_t a = i % 7 == 0 ? (rng() & 0xffu) : 0xffu;
        const std::uint32_t word = i % 101 == 0 ? 0u : (rng() & 0x00ffffffu) | a << 24;
        // Weights start at 0.1, so no bucket's total can be zero when it is used as a divisor
        // below.
        entries.emplace_back(word, 0.1 + static_cast<double>(rng() % 1000) / 7.0);
    }
    // The masks cover equal widths, unequal ones (0xf0f8f0c0 keeps 2, 4, 5 and 4 bits from the
    // lowest byte up), the coarsest one-bit case, and a full mask that cuts no bits.
    for (const std::uint32_t mask : {0xe0e0e0e0u, 0xf0f8f0c0u, 0x80808080u, 0xffffffffu}) {
        std::map<std::uint32_t, std::pair<FeatureF64, double>> ref;
        for (const auto& [word, weight] : entries) {
            // The first lookup of a key value-initialises its pair, so total starts at 0. Word 0
            // gets the highest possible key and therefore ends up last in the map, where its seed
            // is expected too.
            auto& [sum, total] = ref[word == 0 ? 0xffffffffu : word & mask];
            const auto f = feature_of(word);
            for (int c = 0; c < 6; ++c)
                sum[c] += weight * f[c];
            total += weight;
        }
        std::vector<Seed> want;
        for (const auto& [key, acc] : ref) {
            Seed s;
            // Each seed is the weighted mean of its bucket. Dividing once, after all sums are
            // complete, is part of the match: averaging step by step would round differently.
            for (int c = 0; c < 6; ++c)
                s.feature[c] = acc.first[c] / acc.second;
            s.weight = acc.second;
            want.push_back(s);
        }
        EXPECT_EQ(accumulate(entries, mask), want) << std::hex << mask;
    }
}

// Unit weights take the hashed counts and the comparison sort; without
// weights the counts come from sorting the keys. Both must give one result,
// ties of equal counts included.
TEST(Histogram, UnitWeightsGiveTheCountedSeeds)
{
    const auto pixels = solve_test::photo_like(400, 300, 8);
    // Ones add up exactly in floating point, so the weighted path can reach the same whole counts
    // as the unweighted one and leaves no rounding to excuse a difference.
    const std::vector<float> ones(pixels.size(), 1.0f);
    for (const std::size_t target : {std::size_t{64}, std::size_t{2000}}) {
        for (const std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{3}}) {
            const auto counted = seeds(pixels, std::nullopt, target, true, mode);
            const auto weighted = seeds(pixels, std::span<const float>(ones), target, true, mode);
            // The mode is an 8-bit type that a stream would print as a character, hence the
            // conversion to int.
            EXPECT_EQ(counted.seeds, weighted.seeds) << target << " mode " << int{mode};
            EXPECT_EQ(counted.fine, weighted.fine) << target;
        }
    }
}
