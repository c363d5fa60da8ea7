// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "animation/encoder.h"
#include "animation_fixtures.h"
#include "dorvlib.h"
#include "gif_reader.h"

namespace {

// Tests the C entry point for GIF animations through a callback that draws synthetic frames. The
// Context travels through the opaque ctx pointer, counts the calls and can make a chosen one fail
// or deliver transparency. A successful encode asks for every frame twice, so calls 1 to 3 are the
// first pass over three frames and calls 4 to 6 the second. The resulting handle lends out its
// bytes until it is freed.
struct Context {
    std::uint32_t w = 12, h = 8;
    std::size_t frames = 3;
    int calls = 0;
    // The counter is raised before it is compared, so the default 0 never matches and means no
    // failure.
    int fail_at = 0;  // 1-based call that returns non-zero
    int alpha_at = 0; // 1-based call whose first pixel gets alpha 200
};

std::int32_t sprite_callback(void* ctx, std::size_t index, std::uint8_t* dst, std::size_t len, std::uint16_t* delay)
{
    auto* c = static_cast<Context*>(ctx);
    ++c->calls;
    if (c->calls == c->fail_at)
        return 7;
    const auto f = dorv_test::sprite_frame(c->w, c->h, index);
    // The length is in bytes, four per pixel: 12 * 8 * 4 = 384.
    EXPECT_EQ(len, f.size() * 4);
    dorv_test::to_rgba(f, dst);
    if (c->calls == c->alpha_at)
        dst[3] = 200;
    *delay = static_cast<std::uint16_t>(5 + index);
    return 0;
}

DorvlibStatus encode(Context& c, std::int32_t loop, DorvlibAnimation** out)
{
    return dorvlib_encode_gif_animation(c.w, c.h, c.frames, loop, sprite_callback, &c, out);
}

// A non-null marker that is never dereferenced. Finding null afterwards proves that the failing
// call wrote to out.
DorvlibAnimation* const NOT_SET = reinterpret_cast<DorvlibAnimation*>(std::uintptr_t{0x10});

} // namespace

TEST(CapiAnimation, ArgumentChecksInOrder)
{
    Context c;
    EXPECT_EQ(dorvlib_encode_gif_animation(12, 8, 3, 0, sprite_callback, &c, nullptr), DORVLIB_STATUS_NULL_ARGUMENT);
    DorvlibAnimation* out = NOT_SET;
    // Everything but out and the context is wrong here: zero size, no frames, a loop count of
    // 70000 and no callback. The null status shows that pointers are checked before ranges.
    EXPECT_EQ(dorvlib_encode_gif_animation(0, 0, 0, 70000, nullptr, &c, &out), DORVLIB_STATUS_NULL_ARGUMENT);
    EXPECT_EQ(out, nullptr);
    // One step outside each end of the range; -1 and 65535 are accepted in LoopCountAndHandle.
    for (std::int32_t loop : {-2, 65536}) {
        out = NOT_SET;
        EXPECT_EQ(encode(c, loop, &out), DORVLIB_STATUS_INVALID_ARGUMENT);
        EXPECT_EQ(out, nullptr);
    }
    for (auto [w, h, frames] : {std::tuple{65536u, 8u, std::size_t{3}}, std::tuple{12u, 8u, std::size_t{0}}}) {
        out = NOT_SET;
        EXPECT_EQ(dorvlib_encode_gif_animation(w, h, frames, 0, sprite_callback, &c, &out),
                  DORVLIB_STATUS_INVALID_ARGUMENT);
        EXPECT_EQ(out, nullptr);
    }
    // Bad arguments are turned down before any frame is requested.
    EXPECT_EQ(c.calls, 0);
}

TEST(CapiAnimation, FailureStatuses)
{
    struct Case {
        const char* name;
        std::size_t frames;
        int fail_at, alpha_at;
        DorvlibStatus status;
        int calls;
    };
    // With three frames, call 5 is index 1 of the second pass and call 6 its last frame. The
    // MAX_FRAMES row reaches the callback once, so that count is itself allowed, and stopping
    // there avoids drawing the frames.
    const Case cases[] = {
        {"callback stops at index 0", 3, 1, 0, DORVLIB_STATUS_INVALID_ARGUMENT, 1},
        {"callback stops on the second pass", 3, 5, 0, DORVLIB_STATUS_INVALID_ARGUMENT, 5},
        {"transparency", 3, 0, 2, DORVLIB_STATUS_TRANSPARENCY, 2},
        {"transparency on the second pass", 3, 0, 6, DORVLIB_STATUS_TRANSPARENCY, 6},
        {"largest frame count", static_cast<std::size_t>(dorvlib::animation::MAX_FRAMES), 1, 0,
         DORVLIB_STATUS_INVALID_ARGUMENT, 1},
    };
    for (const auto& k : cases) {
        Context c;
        c.frames = k.frames;
        c.fail_at = k.fail_at;
        c.alpha_at = k.alpha_at;
        DorvlibAnimation* out = NOT_SET;
        EXPECT_EQ(encode(c, 0, &out), k.status) << k.name;
        EXPECT_EQ(out, nullptr) << k.name;
        EXPECT_EQ(c.calls, k.calls) << k.name;
    }
}

TEST(CapiAnimation, LoopCountAndHandle)
{
    struct Case {
        std::int32_t loop;
        std::optional<int> in_file;
    };
    for (const auto& k : {Case{-1, std::nullopt}, Case{0, 0}, Case{65535, 65535}}) {
        Context c;
        DorvlibAnimation* out = nullptr;
        ASSERT_EQ(encode(c, k.loop, &out), DORVLIB_STATUS_OK);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(c.calls, 6);
        std::size_t len = 99;
        const std::uint8_t* bytes = dorvlib_animation_bytes(out, &len);
        ASSERT_NE(bytes, nullptr);
        // The length pointer is optional, and asking again returns the same buffer.
        EXPECT_EQ(dorvlib_animation_bytes(out, nullptr), bytes);
        const auto gif = dorv_test::read_gif({bytes, len});
        ASSERT_TRUE(gif.ok) << gif.error;
        EXPECT_EQ(gif.loop, k.in_file);
        EXPECT_EQ(gif.width, 12);
        EXPECT_EQ(gif.height, 8);
        ASSERT_EQ(gif.images.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(gif.images[i].delay, 5 + i);
        // Without a loop count the first image follows the screen descriptor.
        EXPECT_EQ(bytes[k.loop < 0 ? 13 : 32], 0x21);
        // 0x21 0xF9 opens a graphic control extension. The 6-byte header and 7-byte screen
        // descriptor put it at offset 13; the looping extension adds 19 bytes, which makes 32.
        EXPECT_EQ(bytes[k.loop < 0 ? 14 : 33], 0xF9);
        dorvlib_animation_free(out);
    }
    // A null handle must also overwrite the length, so a stale 99 can't be taken for a size.
    std::size_t len = 99;
    EXPECT_EQ(dorvlib_animation_bytes(nullptr, &len), nullptr);
    EXPECT_EQ(len, 0u);
    dorvlib_animation_free(nullptr);
}
