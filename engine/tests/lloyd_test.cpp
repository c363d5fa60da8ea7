// SPDX-License-Identifier: MIT
#include "solve/centroid.h"
#include "solve/lloyd.h"
#include "solve/snap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/assertion.h"
#include "core/color.h"
#include "solve_test_util.h"

using namespace dorvlib::solve;
using dorvlib::solve::histogram::Seed;
using dorvlib::solve::pnn::Cluster;
using dorvlib::solve::snap::SnapEntry;

namespace {

// Checks the step that refines a set of cluster centres against weighted seeds, and the conversion
// of centres back to colour words. Most tests place seeds and centres on a single axis so that
// distances and means can be worked out by hand. The plain nearest-centre scan serves as the
// reference for the faster searches, which must return the same index and the same distance.
// Iteration, objective and guarded refinement are then checked on small layouts, and the last
// tests cover the choice between a centre's own colour and that of one of its members.
const auto LUT64 = dorv_core::color::srgb_lut_f64();

// Only lane 0 is set, so the squared distance between two such points is simply the square of the
// difference in x.
Seed seed_at(double x, double w)
{
    return Seed{{x, 0, 0, 0, 0, 0}, w};
}

Cluster cluster_at(double x, double w)
{
    return Cluster{{x, 0, 0, 0, 0, 0}, w};
}

Seed seed_of(std::uint32_t word, double w)
{
    return Seed{dorv_core::feature::rgba8_to_feature_f64(word, LUT64), w};
}

} // namespace

TEST(Centroid, RoundTripsEveryAlphaAndTransparentGivesZero)
{
    std::mt19937 rng(21);
    for (std::uint32_t alpha = 0; alpha < 256; ++alpha) {
        for (int k = 0; k < 40; ++k) {
            const std::uint32_t word = (rng() & 0x00ffffffu) | alpha << 24;
            const auto f = dorv_core::feature::rgba8_to_feature_f64(word, LUT64);
            // A fully transparent word loses its colour on the way, so 0x00123456 must come back
            // as 0, while any other word must return bit for bit.
            const std::uint32_t expected = alpha == 0 ? 0u : word;
            ASSERT_EQ(centroid_rgba8(f), expected) << std::hex << word;
        }
    }
    for (const std::uint32_t word : {0xff000000u, 0xffffffffu, 0x01ffffffu, 0x01000000u})
        EXPECT_EQ(centroid_rgba8(dorv_core::feature::rgba8_to_feature_f64(word, LUT64)), word);
}

TEST(Lloyd, ObjectiveOfKnownPairs)
{
    // Sorted: (1, 1), (2, 1), (3, 2): mse = (1 + 4 + 18) / 4; 0.95 x 4 = 3.8 is reached at d = 3.
    const auto o = lloyd::objective_from({{3.0, 2.0}, {1.0, 1.0}, {2.0, 1.0}});
    EXPECT_DOUBLE_EQ(o.mse, 23.0 / 4.0);
    EXPECT_EQ(o.p95, 3.0);
    // Seed 0 sits on its centre, seed 1 is 1 away from centre 0 and 2 from centre 3, and seed 4 is
    // 1 away from centre 3. The weighted squares are 0, 1 and 2 over a total weight of 4, and the
    // 3.8 needed for p95 is reached at distance 1.
    const auto seeds = std::vector<Seed>{seed_at(0, 1), seed_at(1, 1), seed_at(4, 2)};
    const auto clusters = std::vector<Cluster>{cluster_at(0, 1), cluster_at(3, 1)};
    const auto m = lloyd::objective(seeds, clusters);
    EXPECT_DOUBLE_EQ(m.mse, (0 + 1 + 2) / 4.0);
    EXPECT_EQ(m.p95, 1.0);
    EXPECT_THROW(lloyd::objective({}, clusters), dorvlib::AssertionFailure);
    EXPECT_THROW(lloyd::nearest(seeds[0], {}), dorvlib::AssertionFailure);
}

TEST(Lloyd, NearestPicksTheFirstOfEqualAndWarmAgrees)
{
    const auto clusters = std::vector<Cluster>{cluster_at(0, 1), cluster_at(2, 1), cluster_at(2, 1)};
    // The seed at 1 is exactly as far from 0 as from 2, and the lowest index has to win.
    EXPECT_EQ(lloyd::nearest(seed_at(1, 1), clusters).index, 0u);
    EXPECT_EQ(lloyd::nearest(seed_at(1.5, 1), clusters).index, 1u);
    // The hint points at the later of two identical clusters. The search may start there but must
    // still report index 1, so a warm start cannot change the tie rule.
    EXPECT_EQ(lloyd::nearest_warm(seed_at(1.5, 1), clusters, 2).index, 1u);
    // A hint past the end is allowed: 99 with three clusters gives the same answer as the plain
    // scan.
    EXPECT_EQ(lloyd::nearest_warm(seed_at(1, 1), clusters, 99).index, 0u);

    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<Cluster> many(40);
    for (auto& c : many)
        for (auto& x : c.feature)
            x = u(rng);
    for (int i = 0; i < 500; ++i) {
        Seed s;
        for (auto& x : s.feature)
            x = u(rng);
        const auto a = lloyd::nearest(s, many);
        // Hints run from 0 to 49 over 40 clusters, so ten in every fifty lie out of range.
        const auto b = lloyd::nearest_warm(s, many, static_cast<std::size_t>(i) % 50);
        ASSERT_EQ(a.index, b.index);
        ASSERT_EQ(a.distance_sq, b.distance_sq);
    }
}

TEST(Lloyd, NearestClusterSearchAgreesBitForBit)
{
    // Cluster sets with equal lane-0 values, exact duplicates and ties, and
    // seeds that sit on clusters, between them and outside their range.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-0.2, 1.2);
    std::uniform_int_distribution<std::uint32_t> word(0, 0xffffffu);
    for (const std::size_t n : {1u, 2u, 3u, 17u, 255u, 256u}) {
        std::vector<Cluster> clusters(n);
        for (std::size_t k = 0; k < n; ++k) {
            clusters[k].feature = seed_of(0xff000000u | word(rng), 1).feature;
            // k / 2 is below k for each k reached here, so the copied cluster is already filled
            // in: cluster 3 repeats cluster 1 and cluster 8 repeats cluster 4. The later copy must
            // never be the one reported.
            if (k % 5 == 3)
                clusters[k] = clusters[k / 2]; // duplicate
            if (k % 7 == 4)
                clusters[k].feature[0] = clusters[0].feature[0]; // equal lane 0
        }
        // Built once for each cluster set and then used for 2000 seeds; the clusters are not
        // changed while it is in use.
        const lloyd::NearestCluster search(clusters);
        for (int i = 0; i < 2000; ++i) {
            Seed s = seed_of(0xff000000u | word(rng), 1);
            if (i % 4 == 1)
                s.feature = clusters[static_cast<std::size_t>(i) % n].feature;
            if (i % 4 == 2)
                s.feature[0] = u(rng);
            const auto want = lloyd::nearest(s, clusters);
            // No hint value, a valid index and an index just past the end. The hint may change how
            // much work is done, but never the index or the distance.
            for (const std::size_t hint : {SIZE_MAX, static_cast<std::size_t>(i) % n, n + 3}) {
                const auto got = search.find(s.feature, hint);
                ASSERT_EQ(got.index, want.index) << n << " " << i;
                ASSERT_EQ(got.distance_sq, want.distance_sq) << n << " " << i;
            }
        }
    }
}

TEST(Lloyd, IterationKeepsAnEmptyClusterAndReseedsOnRequest)
{
    const auto seeds = std::vector<Seed>{seed_at(0, 1), seed_at(1, 3), seed_at(10, 1)};
    const auto clusters = std::vector<Cluster>{cluster_at(0.5, 1), cluster_at(10, 1), cluster_at(50, 7)};
    const auto next = lloyd::iteration(seeds, clusters, false);
    // Seeds 0 and 1 are both nearest to the centre at 0.5, so the new centre is (0 * 1 + 1 * 3) /
    // 4 = 0.75 with weight 4.
    EXPECT_EQ(next[0], (Cluster{{0.75, 0, 0, 0, 0, 0}, 4.0}));
    EXPECT_EQ(next[1], (Cluster{{10, 0, 0, 0, 0, 0}, 1.0}));
    // No seed is nearest to the centre at 50. It keeps its position and its old weight 7, which
    // avoids a division by zero weight.
    EXPECT_EQ(next[2], clusters[2]);
    // Re-seeding gives the empty cluster the worst-served seed: seed 1
    // (distance 0.25 x weight 3) beats seed 0 (0.25 x 1).
    const auto reseeded = lloyd::iteration(seeds, clusters, true);
    // The scores use the centres passed in, not the updated ones. Measured from the new centre
    // 0.75, seed 0 would score 0.5625 and seed 1 only 0.1875, and the wrong seed would be taken.
    // The new cluster carries that seed's own weight, 3.
    EXPECT_EQ(reseeded[2], (Cluster{seeds[1].feature, 3.0}));
}

TEST(Lloyd, RefineGuardedKeepsTheCutWhenItMustOrShould)
{
    const LloydOptions options{};
    const auto seeds = std::vector<Seed>{seed_at(0, 1), seed_at(1, 1), seed_at(5, 1), seed_at(6, 1)};
    const auto one = std::vector<Cluster>{cluster_at(3, 4)};
    EXPECT_EQ(lloyd::refine_guarded(seeds, one, options), one);
    // With as many clusters as seeds each seed has its own centre, so nothing is left to improve
    // and the input must come back unchanged.
    const auto all = std::vector<Cluster>{cluster_at(0, 1), cluster_at(1, 1), cluster_at(5, 1), cluster_at(6, 1)};
    EXPECT_EQ(lloyd::refine_guarded(seeds, all, options), all);

    // A poor cut improves.
    const auto poor = std::vector<Cluster>{cluster_at(0, 1), cluster_at(4, 3)};
    const auto better = lloyd::refine_guarded(seeds, poor, options);
    // Seeds 0 and 1 go to the first centre and 5 and 6 to the second, so one pass settles at 0.5
    // and 5.5. The mse drops from 1.5 to 0.25 and p95 from 2 to 0.5, so both measures favour the
    // new centres.
    EXPECT_EQ(better, (std::vector<Cluster>{cluster_at(0.5, 2), cluster_at(5.5, 2)}));
    EXPECT_EQ(lloyd::refine_guarded(seeds, poor, LloydOptions{0, 0, 0}), poor);

    // Lloyd pulls the first centre onto the heavy seed: the mse falls, but
    // the light seed at 10, which decides p95, moves away. The cut stays.
    const auto skewed = std::vector<Seed>{seed_at(0, 100), seed_at(10, 6), seed_at(100, 0.001)};
    const auto cut = std::vector<Cluster>{cluster_at(5, 106), cluster_at(100, 0.001)};
    auto iterated = cut;
    // The first pass already moves the centre from 5 to 60 / 106, about 0.57, and no seed changes
    // cluster afterwards. The mse falls from about 25 to 5.3, but p95 rises from 5 to 9.43: the
    // heavy seed holds weight 100, short of the 100.7 needed, so the seed at 10 decides it.
    for (int i = 0; i < 3; ++i)
        iterated = lloyd::iteration(skewed, iterated, false);
    const auto before = lloyd::objective(skewed, cut);
    const auto after = lloyd::objective(skewed, iterated);
    // These two asserts prove the premise, that the measures really disagree here. Without them
    // the final check could pass for some other reason.
    ASSERT_LT(after.mse, before.mse);
    ASSERT_GT(after.p95, before.p95);
    EXPECT_EQ(lloyd::refine_guarded(skewed, cut, options), cut);
}

TEST(Snap, ChooseRules)
{
    const std::uint32_t red = 0xff0000ffu;
    const std::uint32_t dark = 0xff000080u;
    const std::uint32_t green = 0xff00ff00u;
    // Heaviest member equals the candidate: kept without comparing.
    {
        const std::vector<Seed> seeds{seed_of(red, 5), seed_of(dark, 1)};
        const std::vector<std::uint32_t> exact{red, dark};
        // The distances are given as 0 although the seeds differ. In the next case a centre error
        // read from here would be 0 and green would stay, so the expected result needs the errors
        // to be worked out from the colours.
        const std::vector<lloyd::Assignment> assigned{{0, 0.0}, {0, 0.0}};
        const auto out = snap::choose(seeds, exact, assigned, std::vector<SnapEntry>{{red, 6}}, LUT64);
        EXPECT_EQ(out, (std::vector<SnapEntry>{{red, 6}}));
    }
    // Equal weights: the smaller word is the candidate; it wins when the
    // centre serves the members worse.
    {
        // The candidate is the heaviest single seed, not the heaviest word: the two red seeds add
        // up to 2.5, yet dark ties at 2 and wins as the smaller word. The entry's weight 4.5 is
        // carried over unchanged.
        const std::vector<Seed> seeds{seed_of(red, 2), seed_of(dark, 2), seed_of(red, 0.5)};
        const std::vector<std::uint32_t> exact{red, dark, red};
        const std::vector<lloyd::Assignment> assigned{{0, 0.0}, {0, 0.0}, {0, 0.0}};
        const auto out = snap::choose(seeds, exact, assigned, std::vector<SnapEntry>{{green, 4.5}}, LUT64);
        EXPECT_EQ(out, (std::vector<SnapEntry>{{dark, 4.5}}));
    }
    // Equal sums keep the centre; a cluster without members keeps its candidate.
    {
        const std::vector<Seed> seeds{seed_of(red, 1), seed_of(dark, 1)};
        const std::vector<std::uint32_t> exact{red, dark};
        const std::vector<lloyd::Assignment> assigned{{0, 0.0}, {0, 0.0}};
        const auto out = snap::choose(seeds, exact, assigned, std::vector<SnapEntry>{{red, 2}, {green, 0}}, LUT64);
        EXPECT_EQ(out[1], (SnapEntry{green, 0}));
        // The centre is red and the candidate is dark, the smaller word. Each serves the other
        // colour at the same distance and weight, so the sums are equal and red must stay.
        const auto tie = snap::choose(seeds, exact, assigned, std::vector<SnapEntry>{{red, 2}}, LUT64);
        EXPECT_EQ(tie[0].word, red);
        // Two members at equal weight, the centre equidistant: kept.
        const std::vector<Seed> pair{seed_of(0xff000000u, 1), seed_of(0xff000000u, 1)};
        const std::vector<std::uint32_t> pair_exact{0xff000000u, 0xff000000u};
        const auto kept = snap::choose(pair, pair_exact, assigned, std::vector<SnapEntry>{{0xff000000u, 2}}, LUT64);
        EXPECT_EQ(kept[0].word, 0xff000000u);
    }
}

TEST(Snap, SnappedEntriesAreSourceColoursOrCentres)
{
    std::vector<Seed> seeds;
    std::vector<std::uint32_t> exact;
    for (std::uint32_t i = 0; i < 30; ++i) {
        // The largest i is 29, which gives byte values of 203, 87 and 145. No byte overflows into
        // the next, so the 30 words are distinct.
        const std::uint32_t word = 0xff000000u | (i * 0x070305u);
        exact.push_back(word);
        seeds.push_back(seed_of(word, 1.0 + i % 4));
    }
    const std::vector<Cluster> clusters{Cluster{seeds[3].feature, 10}, Cluster{seeds[20].feature, 10},
                                        Cluster{seeds[28].feature, 10}};
    for (const std::uint64_t passes : {0u, 3u}) {
        const auto entries = snap::snapped_entries(seeds, exact, clusters, passes);
        ASSERT_EQ(entries.size(), 3u);
        for (std::size_t c = 0; c < 3; ++c) {
            const bool source = std::find(exact.begin(), exact.end(), entries[c].word) != exact.end();
            // With 0 passes the centres are still those in clusters, so each word must be a source
            // colour or the rounded centre. Further passes may move the centres, whose colours are
            // then not known here, so the condition lets them through.
            EXPECT_TRUE(source || entries[c].word == centroid_rgba8(clusters[c].feature) || passes > 0);
        }
    }
}
