// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/color.h"
#include "solve/histogram.h"
#include "solve/lloyd.h"
#include "solve/pnn.h"

namespace dorvlib::solve::snap {

using histogram::Seed;
using pnn::Cluster;

// A palette entry before merging: its word and the weight it stands for.
struct SnapEntry {
    std::uint32_t word = 0;
    double weight = 0.0;
    bool operator==(const SnapEntry&) const = default;
};

// One entry per cluster, in cluster order: the cluster's rounded centre or
// its heaviest member's real colour, whichever serves the members better.
// `exact` holds the colour of every seed (same positions).
std::vector<SnapEntry> snapped_entries(std::span<const Seed> seeds, std::span<const std::uint32_t> exact,
                                       std::span<const Cluster> clusters, std::uint64_t passes);

// Per candidate (one per cluster), the candidate or the heaviest member's
// exact colour when that is strictly closer to the members.
std::vector<SnapEntry> choose(std::span<const Seed> seeds, std::span<const std::uint32_t> exact,
                              std::span<const lloyd::Assignment> assigned, std::span<const SnapEntry> candidates,
                              const dorv_core::color::LutF64& lut);

} // namespace dorvlib::solve::snap
