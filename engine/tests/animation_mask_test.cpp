// SPDX-License-Identifier: MIT
#include "animation/mask.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cstdint>
#include <random>
#include <vector>

using dorvlib::animation::mask::ClipMask;

namespace {

constexpr std::uint32_t grey(std::uint32_t v)
{
    return 0xff000000u | v | (v << 8) | (v << 16);
}

std::vector<std::uint8_t> mask_of(std::uint32_t w, std::uint32_t h,
                                  const std::vector<std::vector<std::uint32_t>>& frames)
{
    ClipMask mask(w, h);
    for (const auto& f : frames)
        mask.observe(f);
    return std::move(mask).finish();
}

std::size_t ones(const std::vector<std::uint8_t>& m)
{
    std::size_t n = 0;
    for (auto b : m)
        n += b;
    return n;
}

} // namespace

TEST(ClipMask, FlatCheckerboardAndRamp)
{
    constexpr std::uint32_t W = 12, H = 10;
    std::vector<std::uint32_t> flat(W * H, 0xff3080c0u), checker(W * H), ramp(W * H);
    for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x) {
            checker[y * W + x] = (x + y) % 2 ? grey(255) : grey(0);
            ramp[y * W + x] = grey(100 + x);
        }

    ClipMask m(W, H);
    m.observe(checker);
    for (auto a : m.accumulators())
        ASSERT_EQ(a, 255u);
    EXPECT_EQ(ones(std::move(m).finish()), W * H);

    ClipMask r(W, H);
    r.observe(ramp);
    for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x)
            ASSERT_EQ(r.accumulators()[y * W + x], (x == 0 || x == W - 1) ? 1u : 0u) << x;
    EXPECT_EQ(ones(std::move(r).finish()), 0u);

    EXPECT_EQ(ones(mask_of(W, H, {flat, flat, flat})), 0u);
    EXPECT_EQ(mask_of(1, 1, {{0xff102030u}}), std::vector<std::uint8_t>{0});
}

// A lone spot of brightness v scores v at itself and its four neighbours, so
// a pixel whose 9 x 9 box holds the whole plus sees a sum of 5v.
TEST(ClipMask, ThresholdScalesWithFrames)
{
    struct Case {
        std::uint32_t v;
        bool with_flat_frame;
        std::size_t expected_ones;
    };
    const Case cases[] = {{33, false, 49}, {32, false, 0}, {65, true, 49}, {64, true, 0}};
    constexpr std::uint32_t S = 21;
    for (const auto& c : cases) {
        std::vector<std::uint32_t> spot(S * S, grey(0)), flat(S * S, grey(0));
        spot[10 * S + 10] = grey(c.v);
        std::vector<std::vector<std::uint32_t>> frames{spot};
        if (c.with_flat_frame)
            frames.push_back(flat);
        const auto m = mask_of(S, S, frames);
        EXPECT_EQ(ones(m), c.expected_ones) << c.v;
        EXPECT_EQ(m[10 * S + 10], c.expected_ones ? 1 : 0);
    }
}

// At a corner the border columns and rows are counted several times: a spot
// at (0, 0) scores v at itself and at (1, 0) and (0, 1); the box sum at the
// corner is 35v against a threshold of 162.
TEST(ClipMask, ReplicatedBorders)
{
    for (auto [v, expected] : {std::pair{5u, 1}, std::pair{4u, 0}}) {
        std::vector<std::uint32_t> f(9 * 9, grey(0));
        f[0] = grey(v);
        EXPECT_EQ(mask_of(9, 9, {f})[0], expected) << v;
    }
}

TEST(ClipMask, SameForEveryThreadCount)
{
    constexpr std::uint32_t W = 301, H = 77;
    std::mt19937 rng(7);
    std::vector<std::vector<std::uint32_t>> frames(3, std::vector<std::uint32_t>(W * H));
    // Noise on the left half, flat on the right: both mask values occur.
    for (auto& f : frames)
        for (std::size_t i = 0; i < f.size(); ++i)
            f[i] = 0xff000000u | (i % W < W / 2 ? rng() & 0x1f1f1fu : 0u);
    std::vector<std::uint8_t> reference;
    for (int threads : {1, 2, 15}) {
        tbb::task_arena arena(threads);
        const auto m = arena.execute([&] { return mask_of(W, H, frames); });
        if (reference.empty())
            reference = m;
        EXPECT_EQ(m, reference) << threads;
    }
    EXPECT_GT(ones(reference), 0u);
    EXPECT_LT(ones(reference), reference.size());
}
