// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/uninit_vector.h"

namespace dorv_core {

// Sorts `keys` ascending. One parallel pass splits them by their highest
// byte that varies; each run is then sorted by the bytes below, least
// significant first, so that most runs stay within the cache. Bytes that
// are the same in every key (the alpha of an opaque image) cost nothing.
// Holds one more array of the keys' length while it runs.
void radix_sort(std::span<std::uint32_t> keys);
void radix_sort(std::span<std::uint64_t> keys);

// The distinct keys of ascending keys, in order, and how many times each
// occurs (same positions).
struct KeyRuns {
    UninitVector<std::uint32_t> keys;
    UninitVector<std::size_t> counts;
};

// The runs of ascending `keys`, found in parallel chunks.
KeyRuns key_runs(std::span<const std::uint32_t> keys);

} // namespace dorv_core
