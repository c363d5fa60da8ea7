// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace dorv_core {

// Sorts `keys` ascending: one pass per byte, least significant first, each
// pass counted and scattered in parallel chunks. A byte that is the same in
// every key (the alpha of an opaque image) costs one count and no scatter.
// Holds one more array of the keys' length while it runs.
void radix_sort(std::vector<std::uint32_t>& keys);
void radix_sort(std::vector<std::uint64_t>& keys);

// The distinct keys of ascending `keys`, in order, each with the number of
// times it occurs; found in parallel chunks.
std::vector<std::pair<std::uint32_t, std::size_t>> key_runs(std::span<const std::uint32_t> keys);

} // namespace dorv_core
