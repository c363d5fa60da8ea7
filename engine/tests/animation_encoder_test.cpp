// SPDX-License-Identifier: MIT
#include "animation/encoder.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "animation/container.h"
#include "animation/frame.h"
#include "animation/mask.h"
#include "animation_fixtures.h"
#include "core/color.h"
#include "gif_canvas.h"
#include "gif_reader.h"

using namespace dorvlib::animation;

namespace {

// Frames from a list; counts calls, checks that the calls come one at a
// time on the encoding thread, and lets a case change what it returns.
class ListSource final : public FrameSource {
public:
    // Both lists are read at the same index, so each frame needs a delay. Empty lists suit only a
    // case in which no call reaches them.
    ListSource(std::vector<std::vector<std::uint32_t>> frames, std::vector<std::uint16_t> delays)
        : frames_(std::move(frames)), delays_(std::move(delays))
    {
    }

    int fill(std::size_t index, std::span<std::uint8_t> pixels, std::uint16_t& delay) override
    {
        // thread_ is taken when the source is built, so a case must build it on the thread that
        // runs the encoder.
        EXPECT_EQ(std::this_thread::get_id(), thread_);
        EXPECT_EQ(delay, 0);
        // fetch_add returns the old count; anything but 0 means that another fill was still
        // running.
        EXPECT_EQ(in_flight_.fetch_add(1), 0);
        calls.push_back(index);
        // The current call is already recorded, so with 5 frames calls 1 to 5 are the first pass
        // and call 6 opens the second.
        const bool second = calls.size() > frames_.size();
        int result = 0;
        // The failing call leaves pixels and delay untouched but still counts in `calls`.
        if (fail_at && calls.size() == *fail_at) {
            result = 1;
        } else {
            EXPECT_EQ(pixels.size(), frames_[index].size() * 4);
            dorv_test::to_rgba(frames_[index], pixels.data());
            delay = delays_[index];
            // Runs after the regular data is in place, so a case can spoil a single byte or the
            // delay and leave the rest valid.
            if (tamper)
                tamper(index, second, pixels, delay);
        }
        in_flight_.fetch_sub(1);
        return result;
    }

    std::vector<std::size_t> calls;
    std::optional<std::size_t> fail_at; // 1-based call number that returns 1
    // Receives the frame index, whether this is the second pass, the pixel bytes and the delay.
    std::function<void(std::size_t, bool, std::span<std::uint8_t>, std::uint16_t&)> tamper;

private:
    std::vector<std::vector<std::uint32_t>> frames_;
    std::vector<std::uint16_t> delays_;
    std::thread::id thread_ = std::this_thread::get_id();
    std::atomic<int> in_flight_{0};
};

std::vector<std::vector<std::uint32_t>> sprite_frames(std::uint32_t w, std::uint32_t h, std::size_t n)
{
    std::vector<std::vector<std::uint32_t>> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(dorv_test::sprite_frame(w, h, i));
    return out;
}

// The encoder's stages run by hand, keeping every shown frame; the bytes
// must be the encoder's and each written image must composite to the
// mapper's shown frame of its source frame.
struct Reference {
    std::vector<std::uint8_t> bytes;
    std::vector<std::vector<std::uint32_t>> canvases; // expected after each image
    std::vector<int> delays;                          // expected per image
};

// Works out the expected images and delays separately from the writer, while feeding the writer
// the same mapped frames. The stages must run in this order, as the mapper needs the mask
// statistics of the whole clip.
Reference reference(std::uint32_t w, std::uint32_t h, const std::vector<std::vector<std::uint32_t>>& frames,
                    const std::vector<std::uint16_t>& delays, std::optional<std::uint16_t> loop)
{
    mask::ClipMask statistics(w, h);
    for (const auto& f : frames)
        statistics.observe(f);
    frame::FrameMapper mapper(std::move(statistics).finish(), dorv_core::color::srgb_lut_f32(), w, h);
    container::Writer writer(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), loop);
    Reference ref;
    std::uint32_t open = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto mapped = mapper.map(i, frames[i]);
        EXPECT_TRUE(mapped.has_value());
        // The first frame has no previous one and always opens an image. Later frames count as
        // changed when any shown pixel differs, even if the source differs elsewhere.
        const bool changed =
            !mapped->previous || !std::equal(mapped->shown.begin(), mapped->shown.end(), mapped->previous->begin());
        if (changed) {
            ref.canvases.emplace_back(mapped->shown.begin(), mapped->shown.end());
            ref.delays.push_back(delays[i]);
            open = delays[i];
        } else {
            // `open` is the running delay of the last image, held in 32 bits so that the sum
            // cannot wrap before it is capped.
            open += delays[i];
            ref.delays.back() = static_cast<int>(std::min<std::uint32_t>(open, 65535));
            // At 66000 the last image is capped at 65535, and a new one with the same canvas takes
            // 465. One extra image is enough: both parts are at most 65535, so the rest after the
            // subtraction is too.
            if (open > 65535) {
                open -= 65535;
                ref.canvases.push_back(ref.canvases.back());
                ref.delays.push_back(static_cast<int>(open));
            }
        }
        writer.append(*mapped, delays[i]);
    }
    ref.bytes = std::move(writer).finish();
    return ref;
}

// A failed ASSERT here leaves only this helper; the calling test goes on.
void expect_file_matches(const std::vector<std::uint8_t>& bytes, const Reference& ref, std::optional<int> loop)
{
    // Equal bytes alone would not show that the stages are right, so the file is also decoded and
    // compared with the shown frames.
    EXPECT_EQ(bytes, ref.bytes);
    const auto gif = dorv_test::read_gif(bytes);
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_EQ(gif.loop, loop);
    ASSERT_EQ(gif.images.size(), ref.canvases.size());
    const auto canvases = dorv_test::composite(gif);
    for (std::size_t k = 0; k < canvases.size(); ++k) {
        EXPECT_EQ(gif.images[k].delay, ref.delays[k]) << k;
        EXPECT_EQ(gif.images[k].disposal, 1) << k;
        // Only the first image is free of transparency; later ones, including those that just
        // carry delay, use index 255.
        EXPECT_EQ(gif.images[k].transparent, k == 0 ? -1 : 255) << k;
        EXPECT_TRUE(canvases[k] == ref.canvases[k]) << "image " << k;
    }
}

} // namespace

TEST(AnimationEncoder, SizeAndCountChecksComeFirst)
{
    struct Case {
        std::uint32_t w, h;
        std::size_t frames;
    };
    // GIF stores each side in 16 bits, so 65536 is the first size that does not fit. Zero sides,
    // no frames and one frame above the limit complete the edges.
    const Case cases[] = {{65536, 1, 1}, {1, 65536, 1}, {0, 4, 1},
                          {4, 0, 1},     {4, 4, 0},     {4, 4, static_cast<std::size_t>(MAX_FRAMES) + 1}};
    for (const auto& c : cases) {
        // The source has no frame to give, so the checks have to reject the arguments before the
        // first fill.
        ListSource source({}, {});
        const auto r = encode_gif_animation(c.w, c.h, c.frames, std::nullopt, source);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), AnimationError::Invalid);
        EXPECT_TRUE(source.calls.empty());
    }
}

// A count at the allowed maximum must reach the first callback instead of
// failing on an up-front reservation for every frame.
TEST(AnimationEncoder, LargestFrameCountReachesTheSource)
{
    // One frame is enough despite the huge count, because the first call fails before the list is
    // read.
    ListSource source({std::vector<std::uint32_t>(4, 0xff000000u)}, {1});
    source.fail_at = 1;
    const auto r = encode_gif_animation(2, 2, static_cast<std::size_t>(MAX_FRAMES), std::nullopt, source);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), AnimationError::Callback);
    EXPECT_EQ(source.calls.size(), 1u);
}

TEST(AnimationEncoder, FailuresStopAtOnce)
{
    constexpr std::size_t N = 5;
    using Tamper = std::function<void(std::size_t, bool, std::span<std::uint8_t>, std::uint16_t&)>;
    struct Case {
        const char* name;
        std::optional<std::size_t> fail_at;
        Tamper tamper;
        AnimationError error;
        // Calls made up to and including the bad one. A fault in frame i gives i + 1 in the first
        // pass and N + i + 1 in the second, so a changed delay at index 2 gives 5 + 3 = 8.
        std::size_t calls;
    };
    // clang-format off
    const Case cases[] = {
        {"first callback fails", 1, {}, AnimationError::Callback, 1},
        {"second pass index 1 fails", N + 2, {}, AnimationError::Callback, N + 2},
        {"delay 0 at frame 3", {},
         [](std::size_t i, bool, auto, std::uint16_t& d) { if (i == 3) d = 0; },
         AnimationError::Invalid, 4},
        {"delay changes in the second pass", {},
         [](std::size_t i, bool second, auto, std::uint16_t& d) { if (second && i == 2) d += 1; },
         AnimationError::Invalid, N + 3},
        {"alpha 254 in frame 2", {},
         [](std::size_t i, bool, std::span<std::uint8_t> px, auto&) { if (i == 2) px[4 * 7 + 3] = 254; },
         AnimationError::Transparency, 3},
        {"alpha 254 only in the second pass", {},
         [](std::size_t i, bool second, std::span<std::uint8_t> px, auto&) {
             // px[3] is the alpha of the first pixel. The first pass saw it opaque, so the error
             // shows that the second pass tests alpha again.
             if (second && i == 1) px[3] = 254;
         },
         AnimationError::Transparency, N + 2},
        {"delay checked before alpha", {},
         [](std::size_t i, bool, std::span<std::uint8_t> px, std::uint16_t& d) {
             // Both faults arrive in the same call; testing alpha first would give Transparency
             // instead of Invalid.
             if (i == 1) {
                 d = 0;
                 px[3] = 0;
             }
         },
         AnimationError::Invalid, 2},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Each case needs its own source, since the call count decides both the failure and the
        // pass.
        ListSource source(sprite_frames(16, 12, N), std::vector<std::uint16_t>(N, 4));
        source.fail_at = c.fail_at;
        source.tamper = c.tamper;
        const auto r = encode_gif_animation(16, 12, N, 0, source);
        ASSERT_FALSE(r.has_value()) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name;
        EXPECT_EQ(source.calls.size(), c.calls) << c.name;
    }
}

TEST(AnimationEncoder, TwoPassesInIndexOrder)
{
    // One frame is the shortest clip and must still be asked for twice, as 0, 0.
    for (std::size_t n : {1u, 4u}) {
        ListSource source(sprite_frames(9, 7, n), std::vector<std::uint16_t>(n, 3));
        const auto r = encode_gif_animation(9, 7, n, std::nullopt, source);
        ASSERT_TRUE(r.has_value());
        std::vector<std::size_t> expected;
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t i = 0; i < n; ++i)
                expected.push_back(i);
        EXPECT_EQ(source.calls, expected);
        // The sprite moves between frames, so none merge and each frame gives one image.
        EXPECT_EQ(dorv_test::read_gif(*r).images.size(), n);
    }
}

// The buffer is zero before the first fill and afterwards holds whatever the
// previous fill left, also across the two passes.
TEST(AnimationEncoder, BufferKeepsWhatThePreviousFillLeft)
{
    struct Partial final : FrameSource {
        std::vector<std::uint8_t> left;
        int calls = 0;
        int fill(std::size_t index, std::span<std::uint8_t> px, std::uint16_t& delay) override
        {
            // The first call has no earlier bytes to compare with, so it checks for zeros; each
            // later one compares with the copy taken at the end of the call before.
            if (calls++ == 0)
                EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](auto b) { return b == 0; }));
            else
                EXPECT_TRUE(std::equal(px.begin(), px.end(), left.begin(), left.end())) << calls;
            // Frame 0 paints everything; later frames only the first row.
            const std::size_t upto = index == 0 ? px.size() : 4 * 8;
            // One row of 8 pixels is 32 bytes. Frames 1 and 2 rely on the buffer for the other
            // rows, and frame 0 of the second pass finds what frame 2 left.
            for (std::size_t b = 0; b < upto; ++b)
                px[b] = b % 4 == 3 ? 255 : static_cast<std::uint8_t>(index * 40 + b);
            left.assign(px.begin(), px.end());
            delay = 2;
            return 0;
        }
    } source;
    const auto r = encode_gif_animation(8, 8, 3, std::nullopt, source);
    ASSERT_TRUE(r.has_value());
    // Three frames in two passes.
    EXPECT_EQ(source.calls, 6);
}

TEST(AnimationEncoder, MovingSpriteCompositesToTheShownFrames)
{
    constexpr std::uint32_t W = 48, H = 36;
    constexpr std::size_t N = 12;
    const auto frames = sprite_frames(W, H, N);
    std::vector<std::uint16_t> delays;
    // The delays run from 2 to 13 without repeats, so one attached to the wrong image is noticed.
    for (std::size_t i = 0; i < N; ++i)
        delays.push_back(static_cast<std::uint16_t>(2 + i));
    const auto ref = reference(W, H, frames, delays, 0);
    ASSERT_EQ(ref.canvases.size(), N); // the sprite moves in every frame
    ListSource source(frames, delays);
    const auto r = encode_gif_animation(W, H, N, 0, source);
    ASSERT_TRUE(r.has_value());
    expect_file_matches(*r, ref, 0);
}

TEST(AnimationEncoder, StaticAnimationMergesDelays)
{
    struct Case {
        std::vector<std::uint16_t> delays;
        std::vector<int> images;
    };
    // 7 + 10 + 20 + 30 fit into one image of 67. In the second case 65000 + 1000 leaves 465 after
    // the cap, and the last 5 lengthen that new image to 470.
    const Case cases[] = {
        {{7, 10, 20, 30}, {67}},
        {{65000, 1000, 5}, {65535, 470}},
    };
    for (const auto& c : cases) {
        const std::vector<std::vector<std::uint32_t>> frames(c.delays.size(), dorv_test::sprite_frame(20, 10, 0));
        const auto ref = reference(20, 10, frames, c.delays, std::nullopt);
        // Ties the reference to figures worked out by hand before the encoder is measured against
        // it.
        EXPECT_EQ(ref.delays, c.images);
        ListSource source(frames, c.delays);
        const auto r = encode_gif_animation(20, 10, frames.size(), std::nullopt, source);
        ASSERT_TRUE(r.has_value());
        expect_file_matches(*r, ref, std::nullopt);
    }
}

TEST(AnimationEncoder, SameBytesForEveryThreadCount)
{
    // Frames small enough to run on the calling thread alone, and large
    // enough for the pool.
    constexpr std::size_t N = 6;
    for (const auto& [W, H] : {std::pair<std::uint32_t, std::uint32_t>{160, 90}, {200, 120}}) {
        const auto frames = sprite_frames(W, H, N);
        std::vector<std::uint8_t> first;
        for (int threads : {1, 2, 15}) {
            tbb::task_arena arena(threads);
            const auto bytes = arena.execute([&] {
                // Built inside the arena, so the thread it remembers is the one that runs the
                // encoder.
                ListSource source(frames, std::vector<std::uint16_t>(N, 5));
                return *encode_gif_animation(W, H, N, 3, source);
            });
            // The run with one thread comes first and sets the bytes that the others must repeat.
            if (first.empty())
                first = bytes;
            EXPECT_TRUE(bytes == first) << W << "x" << H << " " << threads;
        }
    }
}
