// SPDX-License-Identifier: MIT
#include "solve/snap.h"

#include <cmath>

#include "solve/centroid.h"
#include "solve/total_order.h"

namespace dorvlib::solve::snap {

namespace {

using dorv_core::feature::distance_sq;
using dorv_core::feature::FeatureF64;
using dorv_core::feature::rgba8_to_feature_f64;

} // namespace

// The spans run in parallel: position i names one seed, its exact colour and its assignment, and
// each assigned index must be below candidates.size(). Weights pass through unchanged; only the
// word may be replaced.
std::vector<SnapEntry> choose(std::span<const Seed> seeds, std::span<const std::uint32_t> exact,
                              std::span<const lloyd::Assignment> assigned, std::span<const SnapEntry> candidates,
                              const dorv_core::color::LutF64& lut)
{
    const std::size_t k = candidates.size();
    constexpr std::size_t NONE = static_cast<std::size_t>(-1);
    std::vector<std::size_t> heaviest(k, NONE);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        // At equal weight the smaller exact word wins, so two seeds of weight 3 with words 9 and 4
        // give the second, in whichever order they come.
        std::size_t& h = heaviest[assigned[i].index];
        if (h == NONE || total_less(seeds[h].weight, seeds[i].weight) ||
            (total_equal(seeds[i].weight, seeds[h].weight) && exact[i] < exact[h]))
            h = i;
    }
    std::vector<SnapEntry> out(candidates.begin(), candidates.end());
    std::vector<FeatureF64> fh(k);
    std::vector<FeatureF64> fc(k);
    std::vector<bool> compare(k, false);
    for (std::size_t c = 0; c < k; ++c) {
        // Without a member, or with both words equal, there is nothing to compare; fh and fc stay
        // unset and the loops below skip the entry.
        if (heaviest[c] == NONE || exact[heaviest[c]] == candidates[c].word)
            continue;
        compare[c] = true;
        fh[c] = rgba8_to_feature_f64(exact[heaviest[c]], lut);
        fc[c] = rgba8_to_feature_f64(candidates[c].word, lut);
    }
    std::vector<double> dh(k, 0.0);
    std::vector<double> dc(k, 0.0);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const std::size_t c = assigned[i].index;
        if (!compare[c])
            continue;
        // The cost is the weighted plain distance, not its square. With weights 3 and 1 lying 10
        // apart, the mean costs 3 * 2.5 + 7.5 = 15 and the heavy member's colour 10, so the colour
        // wins.
        dh[c] += seeds[i].weight * std::sqrt(distance_sq(seeds[i].feature, fh[c]));
        dc[c] += seeds[i].weight * std::sqrt(distance_sq(seeds[i].feature, fc[c]));
    }
    for (std::size_t c = 0; c < k; ++c)
        if (compare[c] && dc[c] > dh[c])
            out[c].word = exact[heaviest[c]];
    return out;
}

std::vector<SnapEntry> snapped_entries(std::span<const Seed> seeds, std::span<const std::uint32_t> exact,
                                       std::span<const Cluster> clusters, std::uint64_t passes)
{
    const auto lut = dorv_core::color::srgb_lut_f64();
    const auto assigned = lloyd::assign_all(seeds, clusters);
    std::vector<SnapEntry> candidates(clusters.size());
    for (std::size_t c = 0; c < clusters.size(); ++c)
        candidates[c] = SnapEntry{centroid_rgba8(clusters[c].feature), clusters[c].weight};
    std::vector<SnapEntry> entries = choose(seeds, exact, assigned, candidates, lut);

    // Each pass reassigns the seeds to the rounded colours, recentres and chooses again; zero
    // passes return the first choice.
    for (std::uint64_t pass = 0; pass < passes; ++pass) {
        std::vector<Cluster> targets(entries.size());
        for (std::size_t c = 0; c < entries.size(); ++c)
            targets[c] = Cluster{rgba8_to_feature_f64(entries[c].word, lut), entries[c].weight};
        const auto near = lloyd::assign_all(seeds, targets);
        double before = 0.0;
        for (std::size_t i = 0; i < seeds.size(); ++i)
            before += seeds[i].weight * std::sqrt(near[i].distance_sq);

        std::vector<FeatureF64> sums(entries.size(), FeatureF64{});
        std::vector<double> weights(entries.size(), 0.0);
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            const std::size_t c = near[i].index;
            weights[c] += seeds[i].weight;
            for (int d = 0; d < 6; ++d)
                sums[c][d] += seeds[i].weight * seeds[i].feature[d];
        }
        std::vector<SnapEntry> moved(entries.size());
        for (std::size_t c = 0; c < entries.size(); ++c) {
            // An entry that gathered no weight keeps its word at weight 0. This avoids dividing by
            // zero and keeps entries in cluster order.
            if (weights[c] != 0.0) {
                FeatureF64 mean;
                for (int d = 0; d < 6; ++d)
                    mean[d] = sums[c][d] / weights[c];
                moved[c] = SnapEntry{centroid_rgba8(mean), weights[c]};
            } else {
                moved[c] = SnapEntry{entries[c].word, 0.0};
            }
        }
        std::vector<SnapEntry> next = choose(seeds, exact, near, moved, lut);
        double after = 0.0;
        // Measured with the assignment that gave `before`, so the two sums differ only by the
        // changed words.
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            const auto f = rgba8_to_feature_f64(next[near[i].index].word, lut);
            after += seeds[i].weight * std::sqrt(distance_sq(seeds[i].feature, f));
        }
        // The negated test also stops on equality and on NaN. A rejected pass is dropped whole, so
        // the entries keep their earlier words and weights.
        if (!(after < before))
            break;
        entries = std::move(next);
    }
    return entries;
}

} // namespace dorvlib::solve::snap
