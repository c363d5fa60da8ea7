// SPDX-License-Identifier: MIT
#include "core/radix_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using dorv_core::key_runs;
using dorv_core::radix_sort;

namespace {

struct Case {
    const char* name;
    std::size_t n;
    std::uint32_t mask; // bits that vary; the others are those of `fixed`
    std::uint32_t fixed;
};

} // namespace

// Lengths around one chunk and several, bytes that vary or stay constant
// (an opaque image keeps its top byte), many duplicates, runs that cross
// chunks, and runs of the highest varying byte longer than a chunk.
TEST(RadixSort, AgreesWithStdSortAndCountsRuns)
{
    const Case cases[] = {
        {"empty", 0, 0xFFFFFFFFu, 0},
        {"one", 1, 0xFFFFFFFFu, 0},
        {"all bytes vary", 1000, 0xFFFFFFFFu, 0},
        {"opaque colours over chunks", 200000, 0x00FFFFFFu, 0xFF000000u},
        {"middle byte constant", 70000, 0xFF00FFFFu, 0x00AB0000u},
        {"few distinct over chunks", 150000, 0x03000101u, 0x40000000u},
        {"every key equal", 66000, 0, 0x12345678u},
        {"two top runs, each over chunks", 300000, 0x0100FFFFu, 0x80000000u},
    };
    std::mt19937 rng(7);
    for (const auto& c : cases) {
        std::vector<std::uint32_t> keys(c.n);
        for (auto& k : keys)
            k = (rng() & c.mask) | c.fixed;
        auto want = keys;
        std::sort(want.begin(), want.end());
        radix_sort(keys);
        EXPECT_EQ(keys, want) << c.name;

        std::vector<std::uint32_t> distinct;
        std::vector<std::size_t> counts;
        for (const auto k : want) {
            if (distinct.empty() || distinct.back() != k) {
                distinct.push_back(k);
                counts.push_back(0);
            }
            ++counts.back();
        }
        const auto runs = key_runs(keys);
        EXPECT_TRUE(std::ranges::equal(runs.keys, distinct)) << c.name;
        EXPECT_TRUE(std::ranges::equal(runs.counts, counts)) << c.name;
    }
}

// The wide keys the solve packs (an inverted count above a colour): the top
// bytes mostly constant, and keys that differ only there.
TEST(RadixSort, WideKeysAgreeWithStdSort)
{
    const std::uint64_t masks[] = {~std::uint64_t{0}, 0x000003FF00FFFFFFull, 0xFFFF000000000000ull, 0};
    std::mt19937_64 rng(11);
    for (const std::uint64_t mask : masks) {
        for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{5000}, std::size_t{140000}}) {
            std::vector<std::uint64_t> keys(n);
            for (auto& k : keys)
                k = (rng() & mask) | (~mask & 0xFFFFFC00FF000000ull);
            auto want = keys;
            std::sort(want.begin(), want.end());
            radix_sort(keys);
            EXPECT_EQ(keys, want) << std::hex << mask << " n " << n;
        }
    }
}
