// SPDX-License-Identifier: MIT
// Exhausted memory inside a still encode: the entry must return status 5
// and leave nothing behind, wherever in the encode the allocation fails.

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "dorvlib.h"
#include "replaced_new.h"

namespace {

// Counts live heap bytes and makes one chosen large allocation throw, to prove that an encode
// which runs out of memory reports it and gives everything back. The tracking functions keep the
// byte count and apply the countdown; the test raises that countdown by one per round, so the
// failure moves through the encode until a round ends without reaching it. A warm-up encode has to
// come first, since tables kept for the whole process would otherwise look like a leak.
std::atomic<std::size_t> live{0};
// Large allocations left before one fails; negative means never.
std::atomic<long> large_left{-1};
constexpr std::size_t LARGE = 16 * 1024;

} // namespace

void* tracked(void* p, std::size_t n)
{
    if (!p)
        throw std::bad_alloc();
    // Armed with 2, two large requests pass and the third reads 0 and throws, leaving -1: one
    // failure per arming, after which requests succeed again.
    if (n >= LARGE && large_left.load() >= 0 && large_left.fetch_sub(1) == 0) {
        std::free(p);
        throw std::bad_alloc();
    }
    live.fetch_add(malloc_usable_size(p));
    return p;
}

void untracked(void* p) noexcept
{
    if (!p)
        return;
    // The size has to be read before the free, and by the same function tracked adds with, or the
    // count would drift.
    live.fetch_sub(malloc_usable_size(p));
    std::free(p);
}

namespace {

std::vector<std::uint8_t> shaded(std::uint32_t w, std::uint32_t h)
{
    std::vector<std::uint8_t> px;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            px.push_back(static_cast<std::uint8_t>(128 + 100 * std::sin(x / 5.0)));
            px.push_back(static_cast<std::uint8_t>(y * 3));
            px.push_back(static_cast<std::uint8_t>((x * y) >> 3));
            px.push_back(255);
        }
    return px;
}

class StillMemoryTest : public testing::TestWithParam<DorvlibFormat> {};

TEST_P(StillMemoryTest, EveryFailedAllocationIsStatus5AndLeavesNothing)
{
    const std::uint32_t w = 64;
    const std::uint32_t h = 48;
    const auto px = shaded(w, h);
    // A first encode builds the tables made once per process.
    DorvlibStill* warm = nullptr;
    ASSERT_EQ(dorvlib_encode_still_format(GetParam(), px.data(), px.size(), w, h, nullptr, &warm, nullptr),
              DORVLIB_STATUS_OK);
    dorvlib_still_free(warm);

    int failed = 0;
    for (long n = 0;; ++n) {
        SCOPED_TRACE(n);
        const std::size_t before = live.load();
        // Any non-null address serves here: a null afterwards proves the call wrote it.
        DorvlibStill* out = reinterpret_cast<DorvlibStill*>(&failed);
        std::uint64_t smallest = 7;
        large_left.store(n);
        const DorvlibStatus status =
            dorvlib_encode_still_format(GetParam(), px.data(), px.size(), w, h, nullptr, &out, &smallest);
        const bool exhausted = large_left.load() < 0;
        // Disarmed before the checks below, so that none of their own allocations can be the one
        // that fails.
        large_left.store(-1);
        EXPECT_EQ(smallest, 7u);
        if (!exhausted) {
            // The encode needed fewer than n + 1 large allocations.
            ASSERT_EQ(status, DORVLIB_STATUS_OK);
            dorvlib_still_free(out);
            EXPECT_EQ(live.load(), before);
            break;
        }
        ++failed;
        EXPECT_EQ(status, DORVLIB_STATUS_INTERNAL);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(live.load(), before);
        ASSERT_LT(n, 2000) << "the encode should end";
    }
    // Guards against a countdown that hardly ever fires, which would let the loop pass while
    // testing nothing.
    EXPECT_GT(failed, 3);
}

INSTANTIATE_TEST_SUITE_P(Formats, StillMemoryTest,
                         testing::Values(DORVLIB_FORMAT_WEBP, DORVLIB_FORMAT_PNG, DORVLIB_FORMAT_GIF));

} // namespace
