// SPDX-License-Identifier: MIT
#include <memory>
#include <new>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "capi/boundary.h"

namespace {

// Checks that guarded passes on the status its body returns and turns exceptions into
// DORVLIB_STATUS_INTERNAL. Tracked counts its live instances in an int owned by the test, which
// shows whether unwinding destroyed what the body had made.
struct Tracked {
    int* alive;
    explicit Tracked(int* a) : alive(a) { ++*alive; }
    ~Tracked() { --*alive; }
};

TEST(BoundaryTest, PassesTheBodysStatus)
{
    EXPECT_EQ(dorvlib::capi::guarded([] { return DorvlibStatus{DORVLIB_STATUS_OK}; }), DORVLIB_STATUS_OK);
    EXPECT_EQ(dorvlib::capi::guarded([] { return DorvlibStatus{DORVLIB_STATUS_TRANSPARENCY}; }),
              DORVLIB_STATUS_TRANSPARENCY);
}

TEST(BoundaryTest, AnAssertionFailureDropsWhatTheCallMade)
{
    int alive = 0;
    Tracked* out = nullptr;
    const auto status = dorvlib::capi::guarded([&]() -> DorvlibStatus {
        // The unique_ptr still owns the object when check throws, so unwinding deletes it. Calling
        // release before the check would leak it and leave out set.
        auto made = std::make_unique<Tracked>(&alive);
        dorvlib::check(false, "broken");
        out = made.release();
        return DORVLIB_STATUS_OK;
    });
    EXPECT_EQ(status, DORVLIB_STATUS_INTERNAL);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(out, nullptr);
}

// A huge image must not end the process: exhausted memory is status 5 too,
// also when it happens on a pool worker.
TEST(BoundaryTest, ExhaustedMemoryIsAnInternalFailure)
{
    int alive = 0;
    const auto status = dorvlib::capi::guarded([&]() -> DorvlibStatus {
        Tracked held(&alive);
        // TBB rethrows a worker's exception in the thread that called parallel_for, so it unwinds
        // through held and reaches guarded.
        tbb::parallel_for(0, 4, [](int i) {
            if (i == 3)
                throw std::bad_alloc();
        });
        return DORVLIB_STATUS_OK;
    });
    EXPECT_EQ(status, DORVLIB_STATUS_INTERNAL);
    EXPECT_EQ(alive, 0);

    const auto huge = dorvlib::capi::guarded([]() -> DorvlibStatus {
        std::vector<unsigned char> v;
        // On a 64-bit platform 2^62 bytes is below max_size, so the allocation itself fails with
        // bad_alloc.
        v.reserve(static_cast<std::size_t>(1) << 62);
        return DORVLIB_STATUS_OK;
    });
    EXPECT_EQ(huge, DORVLIB_STATUS_INTERNAL);
}

// No standard exception crosses the edge, whichever container threw it.
TEST(BoundaryTest, AStandardExceptionIsAnInternalFailure)
{
    const auto status = dorvlib::capi::guarded([]() -> DorvlibStatus {
        std::vector<std::uint32_t> words;
        // One element past max_size throws std::length_error before any allocation, which covers a
        // type other than bad_alloc.
        words.resize(words.max_size() + 1);
        return DORVLIB_STATUS_OK;
    });
    EXPECT_EQ(status, DORVLIB_STATUS_INTERNAL);
}

} // namespace
