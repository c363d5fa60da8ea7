// SPDX-License-Identifier: MIT
#include "solve/pnn.h"

#include <gtest/gtest.h>

#include <random>

#include "solve_test_util.h"

using namespace dorvlib::solve::pnn;
using dorvlib::solve::histogram::Seed;

namespace {

// Checks that the ways of cutting a cluster hierarchy agree exactly: the lazy engine, the batch
// engine and the entry point that picks between them. Generated seeds go through them with the
// same descending sizes, and the cuts are compared with one another or with an exhaustive greedy
// reference. The batch engine may decline an input by returning nothing; seeds with tied or
// inverted merge costs are built to provoke that and to check the fallback. The nearest-neighbour
// tree is tested on its own against brute force.
std::vector<Seed> random_seeds(std::size_t n, std::uint64_t seed, bool whole_weights)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> coord(0.0, 1.0);
    std::uniform_int_distribution<int> count(1, 50);
    std::vector<Seed> out(n);
    for (auto& s : out) {
        for (auto& c : s.feature)
            c = coord(rng);
        // Whole weights run from 1 to 50, like pixel counts; fractional ones lie between 0.1 and
        // 1.1. No weight is zero, so a merged weight can't be a zero divisor.
        s.weight = whole_weights ? count(rng) : coord(rng) + 0.1;
    }
    return out;
}

// Seeds on a colour-like lattice, with pixel-count weights: structured input
// where exactly equal costs are common.
std::vector<Seed> lattice_seeds(std::size_t side)
{
    std::vector<Seed> out;
    for (std::size_t x = 0; x < side; ++x)
        for (std::size_t y = 0; y < side; ++y)
            for (std::size_t z = 0; z < side; ++z) {
                Seed s;
                // The fourth coordinate repeats the x step and the last two repeat y and z, so
                // many pairs of lattice neighbours lie equally far apart, up to rounding.
                s.feature = {0.1 * x, 0.1 * y, 0.1 * z, 0.1 * x + 0.05, 0.1 * y, 0.1 * z};
                s.weight = 1.0 + static_cast<double>((x * 7 + y * 3 + z) % 4);
                out.push_back(s);
            }
    return out;
}

// Greedy Ward by exhaustive search: the least (cost, a, b) pair each time.
std::vector<Cut> reference_cuts(const std::vector<Seed>& seeds, const std::vector<std::size_t>& sizes)
{
    std::vector<Node> nodes;
    for (const auto& s : seeds)
        nodes.push_back(Node{s.feature, s.weight});
    std::vector<Cut> cuts;
    // Carried over from size to size, so the sizes must descend: each cut continues from the
    // merges of the one before. A size at or above the live count merges nothing and yields the
    // current clusters.
    std::size_t alive = nodes.size();
    for (const std::size_t size : sizes) {
        while (alive > size) {
            double best = 0.0;
            std::size_t ba = 0;
            std::size_t bb = 0;
            bool found = false;
            for (std::size_t a = 0; a < nodes.size(); ++a) {
                if (!nodes[a].alive)
                    continue;
                for (std::size_t b = a + 1; b < nodes.size(); ++b) {
                    if (!nodes[b].alive)
                        continue;
                    const double c = ward_cost(nodes[a].feature, nodes[a].weight, nodes[b].feature, nodes[b].weight);
                    // The strict comparison keeps the first pair found at equal cost, and the
                    // loops visit pairs by a and then b, so ties go to the lowest indices.
                    if (!found || c < best) {
                        best = c;
                        ba = a;
                        bb = b;
                        found = true;
                    }
                }
            }
            Node& a = nodes[ba];
            const Node& b = nodes[bb];
            const double w = a.weight + b.weight;
            // The new centre is the weighted mean: weights 1 and 3 with coordinates 0 and 6 give
            // (3 * 6 + 1 * 0) / 4 = 4.5. The old weight of a is still needed here, so it is
            // replaced only after the loop.
            for (int c = 0; c < 6; ++c)
                a.feature[c] = (b.weight * b.feature[c] + a.weight * a.feature[c]) / w;
            a.weight = w;
            // The merged cluster stays in the lower slot and the other is only marked dead.
            // Erasing it would shift the indices that break ties.
            nodes[bb].alive = false;
            --alive;
        }
        cuts.push_back(live_clusters(nodes));
    }
    return cuts;
}

// Three seeds whose second merge (into the cluster made by the first) costs
// less in floating point than the first merge does.
std::vector<Seed> inverted_triangle()
{
    // Hexadecimal literals fix the exact bits. The inversion hangs on rounding in the last places,
    // and shortened decimal values could lose it.
    return {
        Seed{{0x1.fe82425c1729ap-6, 0x1.b5cbc990c1da3p-2, 0x1.0eb179e5e8187p-2, 0x1.8f8631ee317dfp-3,
              0x1.dc4a23ef5bc4ep-3, 0x1.f8c7bb9c68a5cp-2},
             1.0},
        Seed{{0x1.5aab381ea685cp-6, 0x1.c0093a3498e46p-2, 0x1.0eb179e5e8184p-2, 0x1.8f8631ee317dep-3,
              0x1.dc4a23ef5bc4ep-3, 0x1.f8c7bb9c68a5cp-2},
             1.0},
        Seed{{0x1.5aab381ea685dp-6, 0x1.b5cbc990c1da6p-2, 0x1.18eeea89bf22bp-2, 0x1.8f8631ee317e2p-3,
              0x1.dc4a23ef5bc4ep-3, 0x1.f8c7bb9c68a5cp-2},
             1.0},
    };
}

double cut_weight(const Cut& cut)
{
    // Merging adds weights, so a cut must weigh as much as its seeds; a seed counted twice shows
    // up here.
    double sum = 0.0;
    for (const auto& c : cut)
        sum += c.weight;
    return sum;
}

} // namespace

TEST(Pnn, BothEnginesMatchGreedyWardReference)
{
    const std::vector<std::size_t> sizes{40, 17, 8, 3, 1};
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
        const auto seeds = random_seeds(60, seed, false);
        const auto expected = reference_cuts(seeds, sizes);
        // Leaf size shapes the search tree, not the answer, so one reference serves the three
        // values.
        for (const std::size_t leaf : {std::size_t{1}, std::size_t{4}, std::size_t{16}}) {
            EXPECT_EQ(lazy_agglomerate_cuts(seeds, sizes, leaf), expected) << seed << " " << leaf;
            const auto batch = batch_cuts_unless_abandoned(seeds, sizes, leaf);
            ASSERT_TRUE(batch) << seed;
            EXPECT_EQ(*batch, expected) << seed << " " << leaf;
        }
    }
}

TEST(Pnn, LazyAndBatchAgreeAboveTheThreshold)
{
    struct Case {
        const char* name;
        std::vector<Seed> seeds;
        bool may_abandon;
    };
    const std::vector<Case> cases{
        {"random fractional weights", random_seeds(1500, 7, false), false},
        {"random whole weights", random_seeds(3000, 8, true), false},
        // Equal costs everywhere: the batch engine gives way to the lazy one.
        {"lattice", lattice_seeds(11), true},
        {"photo histogram",
         dorvlib::solve::histogram::seeds(solve_test::photo_like(200, 150, 2), std::nullopt, std::nullopt, false, 1)
             .seeds,
         false},
    };
    const std::vector<std::size_t> sizes{1024, 256, 64, 16, 2};
    for (const auto& c : cases) {
        // With 1024 as the first size, 1025 seeds guarantee that the first cut needs a merge. The
        // lattice has 11 * 11 * 11 = 1331.
        ASSERT_GE(c.seeds.size(), 1025u);
        const auto lazy = lazy_agglomerate_cuts(c.seeds, sizes, 16);
        const auto direct = batch_cuts_unless_abandoned(c.seeds, sizes, 16);
        // Only the lattice may be declined. For the others an empty result is a failure, even
        // though the entry point would hide it by falling back.
        if (!c.may_abandon) {
            ASSERT_TRUE(direct) << c.name;
            EXPECT_EQ(*direct, lazy) << c.name;
        } else if (direct) {
            EXPECT_EQ(*direct, lazy) << c.name;
        }

        EXPECT_EQ(agglomerate_cuts(c.seeds, sizes, std::nullopt, std::nullopt), lazy) << c.name;
        for (std::size_t i = 0; i < sizes.size(); ++i)
            EXPECT_EQ(lazy[i].size(), sizes[i]);
    }
}

TEST(Pnn, TiesMakeTheBatchEngineFallBack)
{
    // Seed 1 has seeds 0 and 2 as partners at exactly the same cost.
    auto seeds = random_seeds(1100, 9, false);
    // Steps of 2^-12 are exact next to 0.5, so the two distances are equal to the last bit and,
    // with equal weights, so are the costs. Seeds 0 and 2 lie twice as far apart, at four times
    // the cost.
    seeds[0] = Seed{{0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, 1.0};
    seeds[1] = Seed{{0.5, 0.5, 0.5, 0.5, 0.5, 0.5 + 0x1p-12}, 1.0};
    seeds[2] = Seed{{0.5, 0.5, 0.5, 0.5, 0.5, 0.5 + 0x1p-11}, 1.0};
    const std::vector<std::size_t> sizes{600, 5};
    EXPECT_FALSE(batch_cuts_unless_abandoned(seeds, sizes, 16));
    EXPECT_EQ(agglomerate_cuts(seeds, sizes, std::nullopt, std::nullopt), lazy_agglomerate_cuts(seeds, sizes, 16));
}

TEST(Pnn, MergeOutOfDependencyOrderFallsBack)
{
    const auto triangle = inverted_triangle();
    const auto lazy = lazy_agglomerate_cuts(triangle, std::vector<std::size_t>{2, 1}, 16);
    ASSERT_EQ(lazy[0].size(), 2u);
    EXPECT_EQ(cut_weight(lazy[0]), 3.0);
    // Replayed by cost, the second merge would come first and count seed 1
    // twice; the batch engine must notice and give the lazy result.
    EXPECT_FALSE(batch_cuts_unless_abandoned(triangle, std::vector<std::size_t>{2}, 16));
    EXPECT_EQ(batch_agglomerate_cuts(triangle, std::vector<std::size_t>{2, 1}, 16), lazy);

    // The other seeds move to coordinates of about 5 to 6, away from the triangle, whose
    // coordinates are below 1, so they don't interfere with its inverted merges.
    auto seeds = random_seeds(1100, 10, false);
    for (auto& s : seeds)
        for (auto& c : s.feature)
            c += 5.0;
    seeds.insert(seeds.begin(), triangle.begin(), triangle.end());
    const std::vector<std::size_t> sizes{1000, 10};
    EXPECT_FALSE(batch_cuts_unless_abandoned(seeds, sizes, 16));
    const auto cuts = agglomerate_cuts(seeds, sizes, std::nullopt, std::nullopt);
    EXPECT_EQ(cuts, lazy_agglomerate_cuts(seeds, sizes, 16));
}

TEST(Pnn, SmallCases)
{
    const std::vector<Seed> two{Seed{{0, 0, 0, 0, 0, 0}, 1.0}, Seed{{1, 2, 3, 4, 5, 6}, 3.0}};
    for (const auto& cuts : {lazy_agglomerate_cuts(two, std::vector<std::size_t>{1}, 16),
                             *batch_cuts_unless_abandoned(two, std::vector<std::size_t>{1}, 16)}) {
        ASSERT_EQ(cuts[0].size(), 1u);
        EXPECT_EQ(cuts[0][0].weight, 4.0);
        EXPECT_DOUBLE_EQ(cuts[0][0].feature[5], 4.5);
    }
    // Sizes at least the seed count keep the seeds.
    const auto kept = agglomerate_cuts(two, std::vector<std::size_t>{5, 2}, std::nullopt, std::nullopt);
    EXPECT_EQ(kept[0], (Cut{{two[0].feature, 1.0}, {two[1].feature, 3.0}}));
    EXPECT_EQ(kept[1], kept[0]);

    // Equidistant, equal weights: the pair with the lowest indices merges.
    const std::vector<Seed> three{Seed{{1, 0, 0, 0, 0, 0}, 1.0}, Seed{{0, 1, 0, 0, 0, 0}, 1.0},
                                  Seed{{0, 0, 1, 0, 0, 0}, 1.0}};
    // The third argument sets how many seeds bring in the batch engine, and the fourth is the leaf
    // size.
    const auto cut = agglomerate_cuts(three, std::vector<std::size_t>{2}, std::nullopt, std::size_t{0})[0];
    ASSERT_EQ(cut.size(), 2u);
    // Seeds 0 and 1 merge to (0.5, 0.5, 0) and stay in the first slot; seed 2 follows unchanged.
    EXPECT_EQ(cut[0].feature[0], 0.5);
    EXPECT_EQ(cut[0].feature[1], 0.5);
    EXPECT_EQ(cut[1].feature[2], 1.0);
    // Forced through the batch engine, the tie makes it fall back.
    EXPECT_EQ(agglomerate_cuts(three, std::vector<std::size_t>{2}, std::size_t{0}, std::size_t{0})[0], cut);
}

TEST(Pnn, LeafSizeZeroActsAsOne)
{
    const auto seeds = random_seeds(300, 4, false);
    const std::vector<std::size_t> sizes{100, 7};
    EXPECT_EQ(agglomerate_cuts(seeds, sizes, std::nullopt, std::size_t{0}),
              agglomerate_cuts(seeds, sizes, std::nullopt, std::size_t{1}));
    EXPECT_EQ(arena_node_count(1, 1), 1u);
    // Five points in leaves of at most two take three leaves, and two inner nodes join them in a
    // binary tree.
    EXPECT_EQ(arena_node_count(5, 2), 5u);
}

TEST(Pnn, RefittedArenaFindsTheExhaustiveNearest)
{
    // Some points die and some move far from where the tree put them; after
    // a refit every search still finds the nearest by exhaustive search.
    const auto seeds = random_seeds(400, 13, true);
    std::vector<Node> nodes;
    for (const auto& s : seeds)
        nodes.push_back(Node{s.feature, s.weight});
    for (const std::size_t leaf : {std::size_t{1}, std::size_t{16}}) {
        std::vector<SpatialPoint> points;
        for (std::size_t i = 0; i < nodes.size(); ++i)
            points.push_back(SpatialPoint{nodes[i].feature, i, nodes[i].weight, 0});
        std::vector<ArenaNode> arena(arena_node_count(points.size(), leaf));
        // Building may reorder the points, so the map from node index to slot is filled in
        // afterwards, from the index each point carries.
        build_arena(points, 0, arena, 0, false, leaf);
        std::vector<std::uint32_t> position(nodes.size());
        for (std::size_t j = 0; j < points.size(); ++j)
            position[points[j].index] = static_cast<std::uint32_t>(j);

        std::vector<Node> now = nodes;
        for (std::size_t i = 0; i < now.size(); ++i) {
            // A multiple of 3 dies even when it is also a multiple of 7: 21 dies, 7 moves. A dead
            // node keeps its slot, marked NO_POINT.
            if (i % 3 == 0) {
                now[i].alive = false;
                points[position[i]].index = NO_POINT;
            } else if (i % 7 == 0) {
                // Mirrors the point, so 0.1 becomes 0.9, far from where the tree placed it.
                for (auto& c : now[i].feature)
                    c = 1.0 - c;
                now[i].weight += 5.0;
                points[position[i]] = SpatialPoint{now[i].feature, i, now[i].weight, 1};
            }
        }
        // Must follow the edits and precede the searches: until then the tree describes the old
        // positions, and a search could skip the branch holding the true nearest.
        refit_arena(points, arena, position);
        const ArenaIndex index{points, arena};
        for (std::size_t q = 0; q < now.size(); ++q) {
            if (!now[q].alive)
                continue;
            std::optional<Nearest> expected;
            for (std::size_t p = 0; p < now.size(); ++p) {
                if (p == q || !now[p].alive)
                    continue;
                const double c = ward_cost(now[q].feature, now[q].weight, now[p].feature, now[p].weight);
                if (!expected || c < expected->cost)
                    expected = Nearest{c, p, false};
            }
            const auto found = index.search(now[q], q);
            ASSERT_TRUE(found) << leaf << " " << q;
            EXPECT_EQ(found->partner, expected->partner) << leaf << " " << q;
            EXPECT_EQ(found->cost, expected->cost) << leaf << " " << q;
        }
    }
}

TEST(Pnn, ThreadCountDoesNotChangeCuts)
{
    const auto seeds = random_seeds(2500, 12, true);
    const std::vector<std::size_t> sizes{256, 16};
    const auto runs =
        solve_test::under_thread_counts([&] { return agglomerate_cuts(seeds, sizes, std::nullopt, std::nullopt); });
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
    // A limit of 100000 is far above the 2500 seeds, so these runs stay on the lazy engine and
    // must reproduce the cuts of the default path.
    const auto lazy_runs = solve_test::under_thread_counts(
        [&] { return agglomerate_cuts(seeds, sizes, std::size_t{100000}, std::nullopt); });
    EXPECT_EQ(lazy_runs[0], runs[0]);
    EXPECT_EQ(lazy_runs[1], lazy_runs[2]);
}
