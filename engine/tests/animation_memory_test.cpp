// SPDX-License-Identifier: MIT
// Counts the bytes the engine holds through operator new, so a long
// animation can be shown to need no more memory than a short one.

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "animation/encoder.h"
#include "animation_fixtures.h"
#include "replaced_new.h"

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

} // namespace

void* tracked(void* p, std::size_t)
{
    if (!p)
        throw std::bad_alloc();
    const std::size_t now = live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
    return p;
}

void untracked(void* p) noexcept
{
    if (!p)
        return;
    live.fetch_sub(malloc_usable_size(p));
    std::free(p);
}

namespace {

using namespace dorvlib::animation;

// Generates the frames on the fly, so the test itself holds one frame.
class SpriteSource final : public FrameSource {
public:
    SpriteSource(std::uint32_t w, std::uint32_t h, bool still) : w_(w), h_(h), still_(still) {}
    int fill(std::size_t index, std::span<std::uint8_t> px, std::uint16_t& delay) override
    {
        dorv_test::to_rgba(dorv_test::sprite_frame(w_, h_, still_ ? 0 : index), px.data());
        delay = 3;
        return 0;
    }

private:
    std::uint32_t w_, h_;
    bool still_;
};

struct Usage {
    std::size_t peak;   // above what was live before the encode
    std::size_t output; // bytes of the file
};

Usage measure(std::size_t frames, bool still)
{
    constexpr std::uint32_t W = 128, H = 96;
    SpriteSource source(W, H, still);
    source.buffer.reserve(std::size_t{W} * H * 4); // the caller's buffer is not the engine's memory
    const std::size_t before = live.load();
    peak.store(before);
    const auto r = encode_gif_animation(W, H, frames, 0, source);
    EXPECT_TRUE(r.has_value());
    return {peak.load() - before, r ? r->size() : 0};
}

} // namespace

// One frame is 48 KiB; holding the frames would cost megabytes more.
TEST(AnimationMemory, LongAnimationsNeedNoMoreThanShortOnes)
{
    const Usage still_short = measure(20, true);
    const Usage still_long = measure(600, true);
    EXPECT_EQ(still_long.output, still_short.output); // one image, merged delays
    // The delay list (2 bytes a frame) is the only thing that grows.
    EXPECT_LE(still_long.peak, still_short.peak + 2 * 600 + 4096) << still_short.peak << " " << still_long.peak;

    const Usage moving_short = measure(20, false);
    const Usage moving_long = measure(400, false);
    // Beyond the growing file (and its reallocation), nothing grows.
    EXPECT_LE(moving_long.peak, moving_short.peak + 3 * moving_long.output + 2 * 400 + 4096)
        << moving_short.peak << " " << moving_long.peak << " " << moving_long.output;
    EXPECT_LT(3 * moving_long.output, 400u * 128 * 96 * 4 / 10);
}
