// SPDX-License-Identifier: MIT
#include "animation/container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <optional>
#include <vector>

#include "core/assertion.h"
#include "gif/lzw.h"
#include "gif_canvas.h"
#include "gif_reader.h"

using dorvlib::animation::container::Writer;
using dorvlib::animation::frame::MappedFrame;

namespace {

// Unequal sides, so a swap of width and height shows in the checks.
constexpr std::uint16_t W = 10, H = 9;

// A frame whose pixel i shows shown[i]; indices follow the shown colour's
// position in the palette.
struct Frame {
    std::vector<std::uint32_t> palette;
    std::vector<std::uint32_t> shown;
    std::vector<std::uint8_t> indices;
};

// A shown colour that the palette lacks keeps index 0, and among duplicate palette entries the
// last one wins.
Frame frame_of(const std::vector<std::uint32_t>& palette, const std::vector<std::uint32_t>& shown)
{
    Frame f{palette, shown, std::vector<std::uint8_t>(shown.size(), 0)};
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t k = 0; k < palette.size(); ++k)
            if (palette[k] == shown[i])
                f.indices[i] = static_cast<std::uint8_t>(k);
    return f;
}

// A null `previous` leaves the field empty, as for a first frame. Otherwise the field is a view of
// previous->shown, so that frame must outlive the use of the result.
MappedFrame mapped(const Frame& f, const Frame* previous)
{
    MappedFrame m;
    m.indices = f.indices;
    m.palette = f.palette;
    m.shown = f.shown;
    if (previous)
        m.previous = std::span<const std::uint32_t>(previous->shown);
    return m;
}

// Low byte first, as GIF stores its numbers: bytes 0x34, 0x12 read as 0x1234. Both `at` and `at +
// 1` must lie inside the buffer.
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Red sits in the lowest byte of a word, so the entries are black, red and green.
const std::vector<std::uint32_t> PALETTE{0xff000000u, 0xff0000ffu, 0xff00ff00u};

} // namespace

TEST(AnimationContainer, HeaderAndFirstFrameLayout)
{
    for (const std::optional<std::uint16_t> loop : {std::optional<std::uint16_t>{}, std::optional<std::uint16_t>{7}}) {
        const Frame f = frame_of(PALETTE, std::vector<std::uint32_t>(W * H, PALETTE[1]));
        Writer w(W, H, loop);
        w.append(mapped(f, nullptr), 12);
        const auto bytes = std::move(w).finish();
        // The signature and screen descriptor take 6 + 7 = 13 bytes. The loop extension adds 19 (3
        // lead bytes, 11 of name, 2 of sub-block head, 2 of count, 1 terminator), which puts the
        // first graphic control at 32.
        const std::size_t at = loop ? 32 : 13;
        ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
        EXPECT_EQ(le16(bytes, 6), W);
        EXPECT_EQ(le16(bytes, 8), H);
        // The top bit is clear: the file has no global colour table, and each image must bring its
        // own.
        EXPECT_EQ(bytes[10], 0x70);
        if (loop) {
            EXPECT_EQ(bytes[13], 0x21);
            EXPECT_EQ(bytes[14], 0xFF);
            EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 27), "NETSCAPE2.0");
            EXPECT_EQ(le16(bytes, 29), 7);
        }
        // Graphic control: leave in place, no transparency, index byte 0.
        const std::vector<std::uint8_t> gce{0x21, 0xF9, 0x04, 0x04, 12, 0, 0x00, 0x00};
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + 8), gce);
        EXPECT_EQ(bytes[at + 8], 0x2C);
        EXPECT_EQ(le16(bytes, at + 9), 0);
        EXPECT_EQ(le16(bytes, at + 11), 0);
        EXPECT_EQ(le16(bytes, at + 13), W);
        EXPECT_EQ(le16(bytes, at + 15), H);
        // 0x80 announces a local colour table and the low bits 7 give its size, 2^(7+1) = 256
        // entries or 768 bytes.
        EXPECT_EQ(bytes[at + 17], 0x87);
        // Three colours, then 759 zero bytes of the 256-entry table.
        const std::size_t table = at + 18;
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + table, bytes.begin() + table + 9),
                  (std::vector<std::uint8_t>{0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0}));
        for (std::size_t i = 9; i < 768; ++i)
            ASSERT_EQ(bytes[table + i], 0) << i;
        // The byte after the table is the minimum code size of the LZW data, 8 bits for indices up
        // to 255.
        EXPECT_EQ(bytes[table + 768], 8);
        EXPECT_EQ(bytes.back(), 0x3B);

        // Reading the file back checks the picture itself, which the fixed offsets above cannot
        // do.
        const auto gif = dorv_test::read_gif(bytes);
        ASSERT_TRUE(gif.ok) << gif.error;
        const auto canvases = dorv_test::composite(gif);
        ASSERT_EQ(gif.images.size(), 1u);
        EXPECT_EQ(gif.loop, loop ? std::optional<int>(7) : std::nullopt);
        EXPECT_EQ(gif.images[0].transparent, -1);
        EXPECT_EQ(canvases[0], f.shown);
    }
}

TEST(AnimationContainer, ChangedRectangleWithTransparentHoles)
{
    struct Case {
        std::vector<std::pair<int, int>> changes;
        int left, top, width, height;
    };
    // The expected rectangle is the bounding box of the changes: (2,1) and (4,3) give left 2, top
    // 1, width 4 - 2 + 1 = 3 and height 3 - 1 + 1 = 3.
    const Case cases[] = {{{{5, 7}}, 5, 7, 1, 1}, {{{2, 1}, {4, 3}}, 2, 1, 3, 3}};
    for (const auto& c : cases) {
        const Frame first = frame_of(PALETTE, std::vector<std::uint32_t>(W * H, PALETTE[0]));
        auto shown = first.shown;
        for (auto [x, y] : c.changes)
            shown[y * W + x] = PALETTE[2];
        const Frame second = frame_of(PALETTE, shown);
        Writer w(W, H, std::nullopt);
        w.append(mapped(first, nullptr), 5);
        w.append(mapped(second, &first), 6);
        const auto bytes = std::move(w).finish();
        const auto gif = dorv_test::read_gif(bytes);
        ASSERT_TRUE(gif.ok) << gif.error;
        const auto canvases = dorv_test::composite(gif);
        ASSERT_EQ(gif.images.size(), 2u);
        const auto& img = gif.images[1];
        EXPECT_EQ(img.left, c.left);
        EXPECT_EQ(img.top, c.top);
        EXPECT_EQ(img.width, c.width);
        EXPECT_EQ(img.height, c.height);
        EXPECT_EQ(img.transparent, 255);
        EXPECT_EQ(img.disposal, 1);
        EXPECT_EQ(img.delay, 6);
        const auto holes = std::count(img.indices.begin(), img.indices.end(), 255);
        // Inside the rectangle only changed pixels carry a colour. The second case has 9 pixels
        // and 2 changes, so 7 holes; the palette has three entries, so no real colour uses 255.
        EXPECT_EQ(static_cast<std::size_t>(holes), img.indices.size() - c.changes.size());
        // Disposal 1 leaves the first image in place, so the holes must let it show through.
        EXPECT_EQ(canvases[1], second.shown);
    }
}

// Unchanged frames lengthen the previous image; past 65535 the rest goes to
// an invisible one-pixel image.
TEST(AnimationContainer, UnchangedFramesMergeDelays)
{
    struct Case {
        std::vector<std::uint16_t> delays; // first frame, then unchanged ones
        std::vector<int> expected;         // delays of the written images
    };
    // Delays add up until an image is full: 65000 + 1000 = 66000 is written as 65535 and 465. In
    // the last case each added 65535 finds the open image already full and starts another.
    const Case cases[] = {
        {{0, 10, 20, 30}, {60}},
        {{65000, 1000}, {65535, 465}},
        {{65535, 65535, 65535, 3}, {65535, 65535, 65535, 3}},
    };
    for (const auto& c : cases) {
        const Frame f = frame_of(PALETTE, std::vector<std::uint32_t>(W * H, PALETTE[2]));
        Writer w(W, H, 0);
        w.append(mapped(f, nullptr), c.delays[0]);
        // The frame serves as its own predecessor, so no pixel differs and only the delay counts.
        for (std::size_t i = 1; i < c.delays.size(); ++i)
            w.append(mapped(f, &f), c.delays[i]);
        const auto bytes = std::move(w).finish();
        const auto gif = dorv_test::read_gif(bytes);
        ASSERT_TRUE(gif.ok) << gif.error;
        const auto canvases = dorv_test::composite(gif);
        ASSERT_EQ(gif.images.size(), c.expected.size());
        for (std::size_t k = 0; k < c.expected.size(); ++k) {
            EXPECT_EQ(gif.images[k].delay, c.expected[k]) << k;
            EXPECT_EQ(canvases[k], f.shown) << k;
            if (k > 0) {
                // The overflow image exists only to carry delay; its single pixel is transparent,
                // so the canvas stays as it was.
                EXPECT_EQ(gif.images[k].width, 1);
                EXPECT_EQ(gif.images[k].indices, std::vector<std::uint8_t>{255});
            }
        }
    }
}

TEST(AnimationContainer, CodeStreamInFullSubBlocks)
{
    // Varied indices so the code stream runs over several sub-blocks.
    std::vector<std::uint8_t> indices(64 * 64);
    std::uint32_t x = 1;
    for (auto& i : indices) {
        // A fixed start value gives the same sequence in every run, and the unsigned product wraps
        // by definition. The remainder keeps indices in 0 to 254, so 255 never appears.
        x = x * 1103515245u + 12345u;
        i = static_cast<std::uint8_t>((x >> 16) % 255);
    }
    const auto codes = dorvlib::gif::lzw(indices, 8, true);
    // More than 600 bytes need at least three sub-blocks, since one holds at most 255.
    ASSERT_GT(codes.size(), 600u);
    Writer w(64, 64, std::nullopt);
    w.frame(indices, PALETTE, 0, 0, 64, 64, false, 3);
    const auto bytes = std::move(w).finish();
    // Skips the header, graphic control, image descriptor, colour table and code size byte, 800 in
    // all, to land on the first sub-block length. There is no loop extension to skip.
    std::size_t at = 13 + 8 + 10 + 768 + 1;
    std::vector<std::uint8_t> joined;
    while (bytes[at] != 0) {
        const std::size_t len = bytes[at];
        joined.insert(joined.end(), bytes.begin() + at + 1, bytes.begin() + at + 1 + len);
        at += 1 + len;
        // Another block follows, so this one must have been full; only the last may be shorter.
        if (bytes[at] != 0) {
            EXPECT_EQ(len, 255u);
        }
    }
    EXPECT_EQ(joined, codes);
    // The walk stops on the zero terminator at `at`. The trailer at `at + 1` must be the last
    // byte.
    EXPECT_EQ(at + 2, bytes.size()); // terminator, trailer
}

TEST(AnimationContainer, UnchangedFirstFrameIsAnAssertion)
{
    const Frame f = frame_of(PALETTE, std::vector<std::uint32_t>(W * H, PALETTE[2]));
    Writer w(W, H, std::nullopt);
    // An unchanged frame would only lengthen the image before it, and here none has been written.
    EXPECT_THROW(w.append(mapped(f, &f), 4), dorvlib::AssertionFailure);
}
