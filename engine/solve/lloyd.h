// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "solve/histogram.h"
#include "solve/pnn.h"

namespace dorvlib::solve {

struct LloydOptions {
    std::uint64_t iterations = 3;
    std::uint8_t keep_best = 0;
    std::uint8_t reseed_empty = 0;
    bool operator==(const LloydOptions&) const = default;
};

} // namespace dorvlib::solve

namespace dorvlib::solve::lloyd {

using histogram::Seed;
using pnn::Cluster;

// Weighted mean squared distance and weighted 95th-percentile distance of
// seeds to their nearest clusters.
struct Objective {
    double mse = 0.0;
    double p95 = 0.0;
};

struct Assignment {
    std::size_t index = 0;
    double distance_sq = 0.0;
};

struct Polished {
    std::vector<Cluster> clusters;
    Objective before;
    Objective after;
};

// Whether `candidate` may replace `current`: a strictly lower mse and a p95
// no higher than current's, within a rounding tolerance.
bool accepts(const Objective& current, const Objective& candidate);

// The first cluster at the smallest squared distance; clusters must not be empty.
Assignment nearest(const Seed& seed, std::span<const Cluster> clusters);

// The same answer as `nearest`, bit for bit, from clusters prepared once:
// sorted by lane 0 so a search stops on each side once the lane-0 gap alone
// exceeds the best distance. Assumes finite features (means of features of
// 8-bit words are), where `nearest` is the smallest (distance, index) pair.
class NearestCluster {
public:
    // `clusters` must not be empty (an assertion).
    explicit NearestCluster(std::span<const Cluster> clusters);

    // `hint` (any value; >= the cluster count means none) is tried first; it
    // changes how fast the answer comes, never the answer.
    Assignment find(const dorv_core::feature::FeatureF64& x, std::size_t hint = SIZE_MAX) const;

private:
    std::vector<dorv_core::feature::FeatureF64> sorted_;
    std::vector<std::uint32_t> index_;
    std::vector<double> lane0_;
    std::vector<std::uint32_t> slot_of_;
};

// The nearest cluster, trying `start` first and skipping clusters whose
// over-black half alone is already farther; ties go to the lower index.
Assignment nearest_warm(const Seed& seed, std::span<const Cluster> clusters, std::size_t start);

// Each seed's nearest cluster, as `NearestCluster::find` answers, searched
// in parallel chunks of seeds.
std::vector<Assignment> assign_all(std::span<const Seed> seeds, std::span<const Cluster> clusters);

// Objective of (distance, weight) pairs; they must not be empty.
Objective objective_from(std::vector<std::pair<double, double>> pairs);

Objective objective(std::span<const Seed> seeds, std::span<const Cluster> clusters);

// One assignment-and-update step; a cluster that gets no weight keeps its
// mean and weight unless `reseed_empty` hands it a badly served seed.
std::vector<Cluster> iteration(std::span<const Seed> seeds, std::span<const Cluster> clusters, bool reseed_empty);

// `iterations` Lloyd steps on the cut, kept only when they pass `accepts`.
std::vector<Cluster> refine_guarded(std::span<const Seed> seeds, std::span<const Cluster> cut,
                                    const LloydOptions& options);

// One update step against one seed per distinct colour, with the objectives
// before and after it.
Polished polish_fused(std::span<const Seed> fine, std::span<const Cluster> clusters);

} // namespace dorvlib::solve::lloyd
