// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/luma.h"
#include "dorvlib.h"

namespace {

// Exercises the remapper's C interface: creating one from sample colours, reading its palette back
// and turning BGRX frames into planes of palette indices. The tests build their frames from one
// grey ramp whose padding and fourth bytes hold junk, so a result that depends on those bytes
// shows up. Refused calls are checked for their status and for what they leave in the caller's
// outputs, which start from marker values. Accepted planes are compared across dither values and
// thread counts.
DorvlibRemapper* const NOT_SET = reinterpret_cast<DorvlibRemapper*>(std::uintptr_t{0x10});

// Owns the handle, so it is freed even when a failed ASSERT returns early from the test. If
// creation failed, the handle may still be null, which the free function accepts.
struct Remapper {
    DorvlibRemapper* handle = nullptr;
    ~Remapper() { dorvlib_remapper_free(handle); }
};

// A BGRX frame of width x height with `pad` spare bytes after each row, a
// horizontal grey ramp with a junk fourth byte.
std::vector<std::uint8_t> ramp_frame(std::uint32_t w, std::uint32_t h, std::uint32_t pad)
{
    const std::uint32_t stride = w * 4 + pad;
    // 0xEE stays behind only in the padding; the loops overwrite all four bytes of each pixel.
    std::vector<std::uint8_t> px(std::size_t{stride} * h, 0xEE);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // Runs from 0 to exactly 255: a width of 6 gives 0, 51, 102, 153, 204, 255. The width
            // must be at least 2, or this divides by zero.
            const auto v = static_cast<std::uint8_t>(x * 255 / (w - 1));
            std::uint8_t* p = px.data() + std::size_t{y} * stride + 4 * x;
            p[0] = v;
            p[1] = v;
            p[2] = v;
            p[3] = static_cast<std::uint8_t>(x * 7);
        }
    return px;
}

} // namespace

TEST(CapiRemapper, NewChecksInOrder)
{
    const std::uint32_t colors[] = {0x00112233u};
    DorvlibRemapper* out = NOT_SET;
    // A null argument is refused before out is written, so the marker survives; the refused values
    // further down do clear it to null.
    EXPECT_EQ(dorvlib_remapper_new(nullptr, 1, 4, &out), DORVLIB_STATUS_NULL_ARGUMENT);
    EXPECT_EQ(out, NOT_SET);
    EXPECT_EQ(dorvlib_remapper_new(colors, 1, 4, nullptr), DORVLIB_STATUS_NULL_ARGUMENT);
    struct Case {
        std::size_t n;
        std::uint32_t k;
    };
    // No samples, a palette size of 0, and 257, one more than the 256 entries an 8-bit index can
    // address.
    for (const auto& c : {Case{0, 4}, Case{1, 0}, Case{1, 257}}) {
        out = NOT_SET;
        EXPECT_EQ(dorvlib_remapper_new(colors, c.n, c.k, &out), DORVLIB_STATUS_INVALID_ARGUMENT);
        EXPECT_EQ(out, nullptr);
    }
}

TEST(CapiRemapper, PaletteIsTheSamplesInLumaOrder)
{
    // The top byte is ignored: 0x7F... and 0x00... are the same colour.
    const std::uint32_t colors[] = {0x00FFFFFFu, 0x7F00FF00u, 0x000000FFu, 0xAAFF0000u, 0x00000000u, 0x0000FF00u};
    Remapper r;
    ASSERT_EQ(dorvlib_remapper_new(colors, std::size(colors), 256, &r.handle), DORVLIB_STATUS_OK);
    const std::uint8_t* rgb = nullptr;
    // Six samples give five entries, because the two greens differ only in their top byte. The
    // count is returned even when no pointer is asked for.
    ASSERT_EQ(dorvlib_remapper_palette(r.handle, &rgb), 5u);
    EXPECT_EQ(dorvlib_remapper_palette(r.handle, nullptr), 5u);
    std::vector<std::uint32_t> words{0xffffffffu, 0xff00ff00u, 0xffff0000u, 0xff0000ffu, 0xff000000u};
    // The expected order comes from the engine's own sort, so this checks that the palette follows
    // it, not what the order is. These words hold red in the low byte, which is why the shifts
    // below read red, green, blue.
    dorv_core::luma::sort_by_luma(words);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(rgb[3 * i], words[i] & 0xff) << i;
        EXPECT_EQ(rgb[3 * i + 1], (words[i] >> 8) & 0xff) << i;
        EXPECT_EQ(rgb[3 * i + 2], (words[i] >> 16) & 0xff) << i;
    }
    const std::uint8_t* untouched = reinterpret_cast<const std::uint8_t*>(colors);
    // A null handle reports no entries and leaves the caller's pointer as it was.
    EXPECT_EQ(dorvlib_remapper_palette(nullptr, &untouched), 0u);
    EXPECT_EQ(untouched, reinterpret_cast<const std::uint8_t*>(colors));
}

TEST(CapiRemapper, IndexFrameChecks)
{
    const std::uint32_t colors[] = {0x000000u, 0xFFFFFFu};
    Remapper r;
    ASSERT_EQ(dorvlib_remapper_new(colors, 2, 2, &r.handle), DORVLIB_STATUS_OK);
    constexpr std::uint32_t W = 6, H = 3, PAD = 5, STRIDE = W * 4 + PAD;
    const auto px = ramp_frame(W, H, PAD);
    std::vector<std::uint8_t> dst(W * H, 0xAB);
    // The last row needs no padding: 2 * 29 + 24 = 82 bytes, although the frame holds 87. One byte
    // less must be refused.
    const std::size_t exact_len = (H - 1) * STRIDE + W * 4;
    struct Case {
        const char* name;
        const DorvlibRemapper* handle;
        const std::uint8_t* px;
        std::size_t len;
        std::uint32_t w, h, stride;
        std::uint8_t* dst;
        DorvlibStatus status;
    };
    const Case cases[] = {
        {"handle NULL", nullptr, px.data(), exact_len, W, H, STRIDE, dst.data(), DORVLIB_STATUS_NULL_ARGUMENT},
        {"px NULL", r.handle, nullptr, exact_len, W, H, STRIDE, dst.data(), DORVLIB_STATUS_NULL_ARGUMENT},
        {"dst NULL", r.handle, px.data(), exact_len, W, H, STRIDE, nullptr, DORVLIB_STATUS_NULL_ARGUMENT},
        {"width 0", r.handle, px.data(), exact_len, 0, H, STRIDE, dst.data(), DORVLIB_STATUS_INVALID_ARGUMENT},
        {"height 0", r.handle, px.data(), exact_len, W, 0, STRIDE, dst.data(), DORVLIB_STATUS_INVALID_ARGUMENT},
        {"stride short by one", r.handle, px.data(), exact_len, W, H, W * 4 - 1, dst.data(),
         DORVLIB_STATUS_INVALID_ARGUMENT},
        {"len short by one", r.handle, px.data(), exact_len - 1, W, H, STRIDE, dst.data(),
         DORVLIB_STATUS_INVALID_ARGUMENT},
        // (height - 1) * stride is 2^32: wrapped to 32 bits it would pass.
        {"length past 32 bits", r.handle, px.data(), 4, 1, (1u << 30) + 1, 4, dst.data(),
         DORVLIB_STATUS_INVALID_ARGUMENT},
        // 65536 * 65536 wraps to 0 in 32 bits; in 64 bits the length decides.
        {"pixel count past 32 bits", r.handle, px.data(), exact_len, 65536, 65536, 65536 * 4, dst.data(),
         DORVLIB_STATUS_INVALID_ARGUMENT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dorvlib_remapper_index_frame(c.handle, c.px, c.len, c.w, c.h, c.stride, 0, c.dst), c.status)
            << c.name;
        // A refused call must not have written a single index, so the fill value has to survive
        // all the cases.
        EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](auto b) { return b == 0xAB; })) << c.name;
    }
    ASSERT_EQ(dorvlib_remapper_index_frame(r.handle, px.data(), exact_len, W, H, STRIDE, 0, dst.data()),
              DORVLIB_STATUS_OK);
    // Black at the dark end, white at the bright end, the same in every
    // row; the fourth bytes and the row padding do not count.
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[W - 1], 1);
    EXPECT_TRUE(std::is_sorted(dst.begin(), dst.begin() + W));
    for (std::uint32_t y = 1; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x)
            EXPECT_EQ(dst[y * W + x], dst[x]);
    // The same picture with other junk: fourth bytes zeroed and padding changed. An equal plane
    // proves that neither is read as colour.
    auto clean = px;
    for (std::uint32_t y = 0; y < H; ++y) {
        for (std::uint32_t x = 0; x < W; ++x)
            clean[y * STRIDE + 4 * x + 3] = 0;
        for (std::uint32_t b = W * 4; b < STRIDE && y * STRIDE + b < clean.size(); ++b)
            clean[y * STRIDE + b] = 0x11;
    }
    std::vector<std::uint8_t> again(W * H);
    ASSERT_EQ(dorvlib_remapper_index_frame(r.handle, clean.data(), exact_len, W, H, STRIDE, 0, again.data()),
              DORVLIB_STATUS_OK);
    EXPECT_EQ(again, dst);
}

// Any non-zero dither value selects the dithered plane.
TEST(CapiRemapper, ExactAndDitheredPlanes)
{
    const std::uint32_t colors[] = {0x000000u, 0x555555u, 0xAAAAAAu, 0xFFFFFFu};
    Remapper r;
    ASSERT_EQ(dorvlib_remapper_new(colors, 4, 4, &r.handle), DORVLIB_STATUS_OK);
    constexpr std::uint32_t W = 64, H = 64;
    const auto px = ramp_frame(W, H, 0);
    // Indexes the same ramp with the given dither value, so planes differ only by that value and
    // by the arena the call runs in.
    auto plane = [&](std::uint32_t dither) {
        std::vector<std::uint8_t> dst(W * H);
        EXPECT_EQ(dorvlib_remapper_index_frame(r.handle, px.data(), px.size(), W, H, W * 4, dither, dst.data()),
                  DORVLIB_STATUS_OK);
        return dst;
    };
    const auto exact = plane(0);
    const auto dithered = plane(1);
    EXPECT_NE(exact, dithered);
    EXPECT_EQ(plane(2), dithered);
    EXPECT_EQ(plane(0xFFFFFFFFu), dithered);
    // The exact plane is constant down each column and steps up along the ramp.
    for (std::uint32_t y = 1; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x)
            ASSERT_EQ(exact[y * W + x], exact[x]);
    EXPECT_TRUE(std::is_sorted(exact.begin(), exact.begin() + W));
    EXPECT_EQ(exact[0], 0);
    // Four greys evenly spaced from black to white, so the last column must reach the last entry,
    // index 3.
    EXPECT_EQ(exact[W - 1], 3);
    for (int threads : {1, 2, 15}) {
        // TBB work started inside execute stays in this arena, which caps the threads it may use;
        // both planes must come out identical at each size.
        tbb::task_arena arena(threads);
        EXPECT_EQ(arena.execute([&] { return plane(1); }), dithered) << threads;
        EXPECT_EQ(arena.execute([&] { return plane(0); }), exact) << threads;
    }
    // Freeing null must be a harmless no-op.
    dorvlib_remapper_free(nullptr);
}
