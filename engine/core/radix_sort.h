// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace dorv_core {

// Sorts `keys` ascending. One parallel pass splits them by their highest
// byte that varies; each run is then sorted by the bytes below, least
// significant first, so that most runs stay within the cache. Bytes that
// are the same in every key (the alpha of an opaque image) cost nothing.
// Holds one more array of the keys' length while it runs.
void radix_sort(std::span<std::uint32_t> keys);
void radix_sort(std::span<std::uint64_t> keys);

// The distinct keys of ascending `keys`, in order, each with the number of
// times it occurs; found in parallel chunks.
std::vector<std::pair<std::uint32_t, std::size_t>> key_runs(std::span<const std::uint32_t> keys);

} // namespace dorv_core
