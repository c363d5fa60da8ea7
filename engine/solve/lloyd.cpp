// SPDX-License-Identifier: MIT
#include "solve/lloyd.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <oneapi/tbb/parallel_sort.h>

#include "core/assertion.h"
#include "core/outward_walk.h"
#include "solve/parallel.h"
#include "solve/total_order.h"

namespace dorvlib::solve::lloyd {

namespace {

using dorv_core::feature::distance_sq;
using dorv_core::feature::FeatureF64;

// Refines weighted cluster means by assigning each seed to its nearest mean and moving the means
// to the averages of what they received. Searches run in parallel chunks, while sums are added
// serially in a fixed order, so rounding does not depend on thread timing. iteration() does one
// such step; refine_guarded() repeats it and keeps a result only when accepts() passes it against
// the starting cut. polish_fused() does a single step and hands back the objectives on both sides
// of it, leaving the decision to its caller.
constexpr std::size_t ASSIGN_CHUNK = 256;
constexpr std::size_t POLISH_CHUNK = 1024;

// Means of the assignment sums, in seed order; clusters left without weight
// keep their previous mean and weight.
std::vector<Cluster> updated(std::span<const Seed> seeds, std::span<const Assignment> assigned,
                             std::span<const Cluster> clusters)
{
    std::vector<FeatureF64> sums(clusters.size(), FeatureF64{});
    std::vector<double> weights(clusters.size(), 0.0);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        // The index is used unchecked, so the assignments must come from a search over these same
        // clusters.
        const std::size_t k = assigned[i].index;
        const double w = seeds[i].weight;
        weights[k] += w;
        for (int c = 0; c < 6; ++c)
            sums[k][c] += w * seeds[i].feature[c];
    }
    std::vector<Cluster> out(clusters.begin(), clusters.end());
    for (std::size_t k = 0; k < clusters.size(); ++k) {
        // Dividing 0 by 0 would put NaN into the mean, and NearestCluster relies on finite
        // features.
        if (weights[k] == 0.0)
            continue;
        // Weights 1 and 3 at 0 and 4 in one lane sum to 12 over weight 4, a mean of 3.
        for (int c = 0; c < 6; ++c)
            out[k].feature[c] = sums[k][c] / weights[k];
        out[k].weight = weights[k];
    }
    return out;
}

} // namespace

// An unchanged result fails the strict mse test, and a NaN in any field fails too, since
// comparisons with it are false. The p95 allowance is relative plus absolute: about 2e-12 at p95 =
// 2, and just 1e-15 at p95 = 0.
bool accepts(const Objective& current, const Objective& candidate)
{
    return candidate.mse < current.mse && candidate.p95 <= current.p95 + std::abs(current.p95) * 1e-12 + 1e-15;
}

Assignment nearest(const Seed& seed, std::span<const Cluster> clusters)
{
    check(!clusters.empty(), "nonempty clusters");
    Assignment best{0, distance_sq(seed.feature, clusters[0].feature)};
    for (std::size_t k = 1; k < clusters.size(); ++k) {
        const double d = distance_sq(seed.feature, clusters[k].feature);
        if (total_less(d, best.distance_sq))
            best = Assignment{k, d};
    }
    return best;
}

// Keeps copies in slot order, so later changes to the clusters do not reach the search. slot_of_
// is the inverse of index_: lane-0 values 5, 1, 3 give index_ = 1, 2, 0 and slot_of_ = 2, 0, 1.
NearestCluster::NearestCluster(std::span<const Cluster> clusters)
{
    const std::size_t n = clusters.size();
    check(n >= 1, "nonempty clusters");
    index_.resize(n);
    for (std::size_t k = 0; k < n; ++k)
        index_[k] = static_cast<std::uint32_t>(k);
    // Lane 0 must not hold NaN, because plain < would then be no valid sort order.
    std::stable_sort(index_.begin(), index_.end(),
                     [&](std::uint32_t x, std::uint32_t y) { return clusters[x].feature[0] < clusters[y].feature[0]; });
    sorted_.resize(n);
    lane0_.resize(n);
    slot_of_.resize(n);
    for (std::size_t s = 0; s < n; ++s) {
        sorted_[s] = clusters[index_[s]].feature;
        lane0_[s] = sorted_[s][0];
        slot_of_[index_[s]] = static_cast<std::uint32_t>(s);
    }
}

// Offers the hinted cluster first to get a tight distance early, then walks the sorted slots
// outward from where x[0] would sit. The winner is the smallest (distance, index) pair, so the
// order of the offers does not matter.
Assignment NearestCluster::find(const FeatureF64& x, std::size_t hint) const
{
    const std::size_t n = index_.size();
    std::size_t best = SIZE_MAX;
    double best_d = std::numeric_limits<double>::infinity();
    const auto offer = [&](std::size_t s) {
        const std::size_t k = index_[s];
        // The walk meets the hinted slot again; this saves a second distance while that cluster
        // still leads. SIZE_MAX at the start matches no 32-bit index.
        if (k == best)
            return;
        const double d = distance_sq(x, sorted_[s]);
        if (d < best_d || (d == best_d && k < best)) {
            best = k;
            best_d = d;
        }
    };
    // distance_sq only grows from its first term, and that term only grows
    // away from x[0] along the sorted slots.
    const auto gap = [&](std::size_t s) {
        const double d0 = x[0] - lane0_[s];
        return d0 * d0;
    };
    // The first slot whose lane 0 is not below x[0]: for lanes 1, 3, 5 and x[0] = 4 this is slot
    // 2, with slot 1 next on the other side.
    std::size_t up = static_cast<std::size_t>(std::lower_bound(lane0_.begin(), lane0_.end(), x[0]) - lane0_.begin());
    if (hint < n)
        offer(slot_of_[hint]);
    dorv_core::walk_outward(
        n, up, gap, [&] { return best_d; }, offer);
    return Assignment{best, best_d};
}

Assignment nearest_warm(const Seed& seed, std::span<const Cluster> clusters, std::size_t start)
{
    check(!clusters.empty(), "nonempty clusters");
    // A start past the end is clamped to the last cluster, so any value is accepted.
    const std::size_t first = std::min(clusters.size() - 1, start);
    Assignment best{first, distance_sq(seed.feature, clusters[first].feature)};
    const auto& x = seed.feature;
    for (std::size_t k = 0; k < clusters.size(); ++k) {
        if (k == first)
            continue;
        const auto& y = clusters[k].feature;
        double d = 0.0;
        for (int c = 0; c < 3; ++c)
            d += (x[c] - y[c]) * (x[c] - y[c]);
        // The remaining lanes can only add squares, so a partial sum above the best distance rules
        // the cluster out. An equal one goes on, because the rest may be 0 and a lower index would
        // then win.
        if (total_less(best.distance_sq, d))
            continue;
        for (int c = 3; c < 6; ++c)
            d += (x[c] - y[c]) * (x[c] - y[c]);
        // Since `start` is tried out of order, ties need the index test: with start 5 and the same
        // distance at cluster 2, cluster 2 wins.
        if (total_less(d, best.distance_sq) || (total_equal(d, best.distance_sq) && k < best.index))
            best = Assignment{k, d};
    }
    return best;
}

// Sorting by distance and then weight fixes the order of the additions, so the rounded sums depend
// on which pairs are given and not on how they were ordered. The total weight must be positive, as
// it divides the mse.
Objective objective_from(std::vector<std::pair<double, double>> pairs)
{
    check(!pairs.empty(), "nonempty seeds");
    const auto less = [](const std::pair<double, double>& x, const std::pair<double, double>& y) {
        const auto dx = total_key(x.first);
        const auto dy = total_key(y.first);
        return dx != dy ? dx < dy : total_less(x.second, y.second);
    };
    oneapi::tbb::parallel_sort(pairs.begin(), pairs.end(), less);
    double weighted = 0.0;
    double total = 0.0;
    for (const auto& [d, w] : pairs) {
        weighted += d * d * w;
        total += w;
    }
    Objective out;
    out.mse = weighted / total;
    // Distances 1, 2 and 10 with weights 90, 6 and 4 give a threshold of 95; the running weight
    // goes 90, 96, so p95 is 2.
    const double threshold = 0.95 * total;
    double running = 0.0;
    out.p95 = pairs.back().first;
    for (const auto& [d, w] : pairs) {
        running += w;
        if (running >= threshold) {
            out.p95 = d;
            break;
        }
    }
    return out;
}

std::vector<Assignment> assign_all(std::span<const Seed> seeds, std::span<const Cluster> clusters)
{
    std::vector<Assignment> out(seeds.size());
    // Leaves before the constructor's check, so no seeds with no clusters is a valid call.
    if (seeds.empty())
        return out;
    const NearestCluster search(clusters);
    for_chunks(seeds.size(), ASSIGN_CHUNK, [&](std::size_t begin, std::size_t end) {
        // The hint belongs to one chunk, so chunks share no changing state. It passes the last
        // winner on, which helps when successive seeds lie close together.
        std::size_t hint = SIZE_MAX;
        for (std::size_t i = begin; i < end; ++i) {
            out[i] = search.find(seeds[i].feature, hint);
            hint = out[i].index;
        }
    });
    return out;
}

Objective objective(std::span<const Seed> seeds, std::span<const Cluster> clusters)
{
    check(!seeds.empty(), "nonempty seeds");
    std::vector<std::pair<double, double>> pairs(seeds.size());
    const NearestCluster search(clusters);
    for_chunks(seeds.size(), ASSIGN_CHUNK, [&](std::size_t begin, std::size_t end) {
        std::size_t hint = SIZE_MAX;
        for (std::size_t i = begin; i < end; ++i) {
            const Assignment a = search.find(seeds[i].feature, hint);
            hint = a.index;
            // Roots are stored because objective_from() squares the distances for the mse but
            // reports p95 as a plain distance.
            pairs[i] = {std::sqrt(a.distance_sq), seeds[i].weight};
        }
    });
    return objective_from(std::move(pairs));
}

std::vector<Cluster> iteration(std::span<const Seed> seeds, std::span<const Cluster> clusters, bool reseed_empty)
{
    const std::vector<Assignment> assigned = assign_all(seeds, clusters);
    std::vector<Cluster> out = updated(seeds, assigned, clusters);
    if (!reseed_empty)
        return out;

    // updated() leaves the old weight on a cluster that received nothing, so emptiness cannot be
    // read from `out` and the weights are summed again.
    std::vector<double> weights(clusters.size(), 0.0);
    for (std::size_t i = 0; i < seeds.size(); ++i)
        weights[assigned[i].index] += seeds[i].weight;
    std::vector<std::size_t> empty;
    for (std::size_t k = 0; k < clusters.size(); ++k)
        if (weights[k] == 0.0)
            empty.push_back(k);
    if (empty.empty())
        return out;
    // Worst-served seeds first: squared distance times weight, largest first.
    std::vector<std::size_t> order(seeds.size());
    std::vector<double> badness(seeds.size());
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        order[i] = i;
        badness[i] = assigned[i].distance_sq * seeds[i].weight;
    }
    // Squared distance 4 with weight 3 scores 12 and comes before 10 with weight 1. The index
    // settles equal scores, as std::sort is not stable.
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        if (!total_equal(badness[x], badness[y]))
            return total_less(badness[y], badness[x]);
        return x < y;
    });
    // Each empty cluster takes a different seed, and any left over when the seeds run out keep
    // their old mean. The seed still counts in the cluster it was assigned to until the next
    // iteration.
    for (std::size_t i = 0; i < empty.size() && i < order.size(); ++i)
        out[empty[i]] = Cluster{seeds[order[i]].feature, seeds[order[i]].weight};
    return out;
}

std::vector<Cluster> refine_guarded(std::span<const Seed> seeds, std::span<const Cluster> cut,
                                    const LloydOptions& options)
{
    std::vector<Cluster> copy(cut.begin(), cut.end());
    // This also keeps empty seeds and empty cuts away from the checks in objective().
    if (cut.size() < 2 || cut.size() >= seeds.size() || options.iterations == 0)
        return copy;
    const Objective start = objective(seeds, cut);
    const bool reseed = options.reseed_empty != 0;
    // Without keep_best only the last step is measured, which saves one objective per step but can
    // miss a better step in between.
    if (!options.keep_best) {
        std::vector<Cluster> current = copy;
        for (std::uint64_t i = 0; i < options.iterations; ++i)
            current = iteration(seeds, current, reseed);
        return accepts(start, objective(seeds, current)) ? current : copy;
    }
    std::vector<Cluster> current = copy;
    std::vector<Cluster> best;
    double best_mse = 0.0;
    bool have_best = false;
    for (std::uint64_t i = 0; i < options.iterations; ++i) {
        current = iteration(seeds, current, reseed);
        const Objective o = objective(seeds, current);
        // Steps are tested against the starting cut, and the lowest mse among those that pass is
        // kept, the earlier one on a tie. Iteration goes on from `current` even after a step that
        // fails.
        if (accepts(start, o) && (!have_best || o.mse < best_mse)) {
            best = current;
            best_mse = o.mse;
            have_best = true;
        }
    }
    return have_best ? best : copy;
}

Polished polish_fused(std::span<const Seed> fine, std::span<const Cluster> clusters)
{
    const std::size_t n = fine.size();
    std::vector<Assignment> assigned(n);
    for_chunks(n, POLISH_CHUNK, [&](std::size_t begin, std::size_t end) {
        std::size_t hint = 0;
        for (std::size_t i = begin; i < end; ++i) {
            assigned[i] = nearest_warm(fine[i], clusters, hint);
            hint = assigned[i].index;
        }
    });
    std::vector<std::pair<double, double>> pairs(n);
    for (std::size_t i = 0; i < n; ++i)
        pairs[i] = {std::sqrt(assigned[i].distance_sq), fine[i].weight};
    Polished out;
    out.before = objective_from(std::move(pairs));
    // One assignment serves both the objective before the step and the step itself, so the old
    // clusters are searched once.
    out.clusters = updated(fine, assigned, clusters);

    std::vector<std::pair<double, double>> after(n);
    for_each_index(n, POLISH_CHUNK, [&](std::size_t i) {
        // The means have moved, so the nearest cluster is searched anew, with the previous winner
        // only as the first try.
        const Assignment a = nearest_warm(fine[i], out.clusters, assigned[i].index);
        after[i] = {std::sqrt(a.distance_sq), fine[i].weight};
    });
    out.after = objective_from(std::move(after));
    return out;
}

} // namespace dorvlib::solve::lloyd
