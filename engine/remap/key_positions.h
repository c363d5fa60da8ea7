// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "core/assertion.h"
#include "core/uninit_vector.h"

namespace dorvlib::remap {

// Position of each key in a run of distinct keys, by linear probing;
// every slot holds key << 32 | position, or all ones when empty (no key has
// that position: there are fewer than 2^32 - 1 keys).
class KeyPositions {
public:
    // `keys` must be distinct. They go in from many threads at once: which
    // slot of its probe run a key takes then varies, where it is found not.
    explicit KeyPositions(std::span<const std::uint32_t> keys)
    {
        const std::size_t want = keys.size() + keys.size() / 2 + 1;
        bits_ = static_cast<unsigned>(std::bit_width(want - 1));
        if (bits_ == 0)
            bits_ = 1;
        slots_.resize(std::size_t{1} << bits_);
        const std::size_t mask = slots_.size() - 1;
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, slots_.size(), 1 << 14), [&](const auto& r) {
            std::fill(slots_.begin() + static_cast<std::ptrdiff_t>(r.begin()),
                      slots_.begin() + static_cast<std::ptrdiff_t>(r.end()), EMPTY);
        });
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, keys.size(), 4096), [&](const auto& r) {
            for (std::size_t p = r.begin(); p != r.end(); ++p) {
                const std::uint64_t slot = std::uint64_t{keys[p]} << 32 | p;
                for (std::size_t h = home(keys[p]);; h = (h + 1) & mask) {
                    std::uint64_t empty = EMPTY;
                    if (std::atomic_ref<std::uint64_t>(slots_[h]).compare_exchange_strong(empty, slot,
                                                                                          std::memory_order_relaxed))
                        break;
                }
            }
        });
    }

    std::uint32_t at(std::uint32_t key) const
    {
        const std::uint32_t p = find(key);
        check(p != MISSING, "the pixel populated the unique source table");
        return p;
    }

    // The position of `key`, or MISSING when it is not among the keys.
    static constexpr std::uint32_t MISSING = ~std::uint32_t{0};
    std::uint32_t find(std::uint32_t key) const
    {
        for (std::size_t h = home(key);; h = (h + 1) & (slots_.size() - 1)) {
            const std::uint64_t slot = slots_[h];
            if (slot == EMPTY)
                return MISSING;
            if (static_cast<std::uint32_t>(slot >> 32) == key)
                return static_cast<std::uint32_t>(slot);
        }
    }

private:
    static constexpr std::uint64_t EMPTY = ~std::uint64_t{0};
    std::size_t home(std::uint32_t key) const
    {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
    }
    dorv_core::UninitVector<std::uint64_t> slots_;
    unsigned bits_ = 1;
};

} // namespace dorvlib::remap
