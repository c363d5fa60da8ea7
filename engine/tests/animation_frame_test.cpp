// SPDX-License-Identifier: MIT
#include "animation/frame.h"
#include "core/palette_dither.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <random>
#include <vector>

#include "animation_fixtures.h"
#include "core/color.h"
#include "core/luma.h"
#include "core/palette.h"

using namespace dorvlib::animation;
using dorvlib::animation::frame::FrameMapper;

namespace {

// Gives every pixel the same mask value, so a test can put the whole frame into one class.
FrameMapper mapper_for(std::uint32_t w, std::uint32_t h, std::uint8_t mask_value = 0)
{
    return FrameMapper(std::vector<std::uint8_t>(std::size_t{w} * h, mask_value), dorv_core::color::srgb_lut_f32(), w,
                       h);
}

// Alpha is left out. The differences are taken as signed int because a channel may go down as well
// as up; the largest sum, 3 * 255 * 255 = 195075, fits easily.
std::uint32_t rgb_distance_sq(std::uint32_t x, std::uint32_t y)
{
    std::uint32_t s = 0;
    for (int c = 0; c < 3; ++c) {
        const int d = int((x >> (8 * c)) & 0xff) - int((y >> (8 * c)) & 0xff);
        s += std::uint32_t(d * d);
    }
    return s;
}

// Every shown pixel is the previous one or the palette colour of its index,
// and a new colour is taken only where it is nearer to the source.
void expect_shown_rule(const frame::MappedFrame& m, std::span<const std::uint32_t> frame)
{
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const std::uint32_t b = m.palette[m.indices[i]];
        // Without a previous frame there is nothing to keep, so every pixel must show its palette
        // colour.
        if (!m.previous) {
            ASSERT_EQ(m.shown[i], b) << i;
            continue;
        }
        const std::uint32_t before = (*m.previous)[i];
        // Below 88 the pixel must stay as it was, whatever the palette offers. From 88 on, the new
        // colour has to be strictly nearer: with the old one at 100, a palette colour at 99 is
        // taken and one at 100 is not.
        const std::uint32_t dist = rgb_distance_sq(frame[i], before);
        if (dist < 88 || rgb_distance_sq(frame[i], b) >= dist)
            ASSERT_EQ(m.shown[i], before) << i;
        else
            ASSERT_EQ(m.shown[i], b) << i;
    }
}

} // namespace

TEST(FrameMapper, FirstFrameFullThenIdenticalFrameChangesNothing)
{
    constexpr std::uint32_t W = 40, H = 30;
    // The mapper carries the shown frame from one call to the next, so the calls on one mapper
    // must follow the order of the clip.
    auto mapper = mapper_for(W, H);
    const auto f = dorv_test::sprite_frame(W, H, 0);
    const auto first = mapper.map(0, f);
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(first->previous.has_value());
    // At most 255 colours keeps index 255 free, which the container uses for transparent pixels.
    EXPECT_LE(first->palette.size(), 255u);
    EXPECT_TRUE(std::is_sorted(first->palette.begin(), first->palette.end(), dorv_core::luma::luma_less));
    expect_shown_rule(*first, f);
    // Copies, so that the comparisons below do not depend on storage the second call may reuse.
    const std::vector<std::uint32_t> shown(first->shown.begin(), first->shown.end());
    const std::vector<std::uint32_t> palette(first->palette.begin(), first->palette.end());

    // A frame equal to what is shown changes nothing (the source frame
    // itself may, where the first palette fell short).
    const auto second = mapper.map(1, shown);
    ASSERT_TRUE(second.has_value());
    ASSERT_TRUE(second->previous.has_value());
    EXPECT_TRUE(std::equal(second->previous->begin(), second->previous->end(), shown.begin()));
    // With no changed pixel there is nothing to solve a palette from: the shown frame and the
    // palette carry over, and every index is 0.
    EXPECT_TRUE(std::equal(second->shown.begin(), second->shown.end(), shown.begin()));
    EXPECT_TRUE(std::all_of(second->indices.begin(), second->indices.end(), [](auto i) { return i == 0; }));
    EXPECT_TRUE(std::equal(second->palette.begin(), second->palette.end(), palette.begin(), palette.end()));
}

// 87 is not a sum of three squares; 86 is the largest unchanged distance.
TEST(FrameMapper, ChangeThreshold)
{
    struct Case {
        std::uint32_t moved;
        bool changed;
    };
    const std::uint32_t base = 0xff646464u;
    const Case cases[] = {{base + 9 + (2 << 8) + (1 << 16), false}, // 81 + 4 + 1 = 86
                          {base + 6 + (6 << 8) + (4 << 16), true}}; // 36 + 36 + 16 = 88
    for (const auto& c : cases) {
        // A new mapper per case, as the shown frame of the last case would otherwise become the
        // previous one here.
        auto mapper = mapper_for(5, 5);
        std::vector<std::uint32_t> f(25, base);
        ASSERT_TRUE(mapper.map(0, f).has_value());
        // Pixel 12 is the middle of the 5 x 5 frame, with unchanged neighbours on every side.
        f[12] = c.moved;
        const auto m = mapper.map(1, f);
        ASSERT_TRUE(m.has_value());
        // At 86 the pixel keeps the base colour although the source moved. At 88 it counts as
        // changed and must come out exactly as in the source.
        EXPECT_EQ(m->shown[12], c.changed ? c.moved : base);
        // The change must not spill over to the pixels around it.
        for (std::size_t i = 0; i < 25; ++i) {
            if (i != 12) {
                EXPECT_EQ(m->shown[i], base);
            }
        }
    }
}

TEST(FrameMapper, FlatImageMapsExactly)
{
    // The mask is set everywhere, and even so a single colour must come back unaltered as a
    // palette of one entry.
    auto mapper = mapper_for(3, 3, 1);
    const std::vector<std::uint32_t> f(9, 0xff3366ccu);
    const auto m = mapper.map(0, f);
    ASSERT_TRUE(m.has_value());
    ASSERT_EQ(m->palette.size(), 1u);
    EXPECT_EQ(m->palette[0], 0xff3366ccu);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(m->indices[i], 0);
        EXPECT_EQ(m->shown[i], 0xff3366ccu);
    }
}

// Few colours are solved exactly, so every class maps each pixel to its own
// colour; the palette comes out in luma order.
TEST(FrameMapper, FewColoursAreExactInEveryClass)
{
    constexpr std::uint32_t W = 24, H = 16;
    const std::vector<std::uint32_t> colours{0xffffffffu, 0xff0000ffu, 0xff00ff00u,
                                             0xff000000u, 0xffff0000u, 0xff808080u};
    std::vector<std::uint32_t> f(W * H);
    // The first six rows are plain white. Below them 24 is a multiple of 6 and 7 leaves remainder
    // 1, so the colour index comes to (x + y) % 6 and every pixel differs from its direct
    // neighbours. Pixel 150 is x = 6, y = 6 and gets index 0.
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = i < W * 6 ? colours[0] : colours[(i * 7 + i / W) % colours.size()];
    for (std::uint8_t mask : {0, 1}) {
        auto mapper = mapper_for(W, H, mask);
        const auto m = mapper.map(0, f);
        ASSERT_TRUE(m.has_value());
        std::vector<std::uint32_t> sorted = colours;
        // The colours are listed out of order, so they are sorted the way the mapper sorts before
        // the palettes are compared.
        dorv_core::luma::sort_by_luma(sorted);
        EXPECT_TRUE(std::equal(m->palette.begin(), m->palette.end(), sorted.begin(), sorted.end()));
        EXPECT_TRUE(std::equal(m->shown.begin(), m->shown.end(), f.begin())) << int(mask);
    }
}

// Many random colours in the second frame: the palette cannot hold them all,
// and some changed pixels keep the colour they showed.
TEST(FrameMapper, KeepsThePreviousColourUnlessImproved)
{
    constexpr std::uint32_t W = 64, H = 48;
    // The fixed seed makes the frame the same in each run. Its 3072 random pixels hold far more
    // colours than the palette can.
    std::mt19937 rng(3);
    std::vector<std::uint32_t> f(W * H);
    for (auto& p : f)
        p = 0xff000000u | (rng() & 0xffffffu);
    for (std::uint8_t mask : {0, 1}) {
        auto mapper = mapper_for(W, H, mask);
        const auto first = mapper.map(0, f);
        ASSERT_TRUE(first.has_value());
        expect_shown_rule(*first, f);
        auto g = f;
        // Flipping bit 3 moves each channel by exactly 8, which is 3 * 64 = 192 from the first
        // source and so above the threshold. What decides, though, is the distance to the colour
        // shown, which varies from pixel to pixel.
        for (auto& p : g)
            p ^= 0x00080808u;
        const auto m = mapper.map(1, g);
        ASSERT_TRUE(m.has_value());
        expect_shown_rule(*m, g);
        std::size_t kept = 0;
        // Counts pixels that moved far enough to change but still show their old colour. At least
        // one is needed, or the rule checked above would never have met this case.
        for (std::size_t i = 0; i < g.size(); ++i)
            kept += rgb_distance_sq(g[i], (*m->previous)[i]) >= 88 && m->shown[i] == (*m->previous)[i];
        EXPECT_GT(kept, 0u) << int(mask);
    }
}

TEST(FrameMapper, SameResultForEveryThreadCount)
{
    constexpr std::uint32_t W = 150, H = 70;
    // Marks 5 pixels out of every 15. The width of 150 is a multiple of 15, so the marks line up
    // as vertical stripes and both mask values occur in every row.
    std::vector<std::uint8_t> mask(W * H);
    for (std::size_t i = 0; i < mask.size(); ++i)
        mask[i] = (i / 5) % 3 == 0;
    std::vector<std::vector<std::uint32_t>> reference;
    for (int threads : {1, 2, 15}) {
        tbb::task_arena arena(threads);
        const auto shown = arena.execute([&] {
            // State runs from frame to frame, so each thread count starts with its own mapper.
            FrameMapper mapper(mask, dorv_core::color::srgb_lut_f32(), W, H);
            std::vector<std::vector<std::uint32_t>> out;
            for (std::size_t i = 0; i < 3; ++i) {
                // Steps of five frames shift the sprite by 15 pixels right and 5 down, which
                // leaves clear changes between the calls.
                const auto m = mapper.map(i, dorv_test::sprite_frame(W, H, i * 5));
                out.emplace_back(m->shown.begin(), m->shown.end());
                // The indices are widened to 32 bits so that they fit in the same list as the
                // shown words.
                out.emplace_back(m->indices.begin(), m->indices.end());
            }
            return out;
        });
        if (reference.empty())
            reference = shown;
        EXPECT_TRUE(shown == reference) << threads;
    }
}

TEST(PairIndices, RepeatedColoursDecideAsEveryPixelAlone)
{
    // Few colours (one decision per colour) and nearly all distinct (one per
    // pixel): both give what the tiled per-pixel dithering gives.
    const auto lut = dorv_core::color::srgb_lut_f32();
    std::mt19937 rng(9);
    std::uniform_int_distribution<std::uint32_t> word(0, 0xffffffu);
    std::vector<std::uint32_t> palette(200);
    for (auto& w : palette)
        w = 0xff000000u | word(rng);
    const auto features = *dorv_core::palette::palette_features(palette, lut);
    // The first value leaves at most 50 different colours. The second exceeds every drawn word, so
    // the remainder changes nothing.
    for (const std::uint32_t colours : {50u, 1u << 24}) {
        std::vector<std::uint32_t> px(6000);
        std::vector<float> thresholds(px.size());
        for (std::size_t i = 0; i < px.size(); ++i) {
            // The factor is odd, so modulo 2^24 different inputs stay different colours. With 50
            // colours a drawn 57 becomes 7, and 7 * 0x010203 gives 0x070e15.
            px[i] = 0xff000000u | (word(rng) % colours * 0x010203u & 0xffffffu);
            // Thresholds are multiples of 1/256 from 0 up to 255/256 and never reach 1.
            thresholds[i] = static_cast<float>(word(rng) % 256) / 256.0f;
        }
        const auto got = pair_indices(px, thresholds, features, lut);
        ASSERT_TRUE(got.has_value());
        const auto words = *dorv_core::palette::remap_cpu_dithered_pair(px, features, lut, thresholds,
                                                                        static_cast<std::uint32_t>(px.size()),
                                                                        static_cast<std::uint32_t>(px.size()));
        // The reference packs four indices into a word, lowest byte first: index 5 is in words[1],
        // shifted down by 8.
        for (std::size_t i = 0; i < px.size(); ++i)
            ASSERT_EQ((*got)[i], static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)))) << colours << " " << i;
    }
}

TEST(PairIndices, ExactColoursStayAndChunksDoNotShow)
{
    const auto lut = dorv_core::color::srgb_lut_f32();
    const std::vector<std::uint32_t> palette{0xff000000u, 0xff808080u, 0xffffffffu};
    const auto features = *dorv_core::palette::palette_features(palette, lut);
    std::vector<std::uint32_t> px(5000);
    std::vector<float> thresholds(px.size());
    for (std::size_t i = 0; i < px.size(); ++i) {
        // Odd positions take a palette colour, even ones a grey that may lie between two entries,
        // so exact and mixed pixels alternate.
        px[i] = i % 2 ? palette[i % 3] : 0xff000000u | (0x010101u * static_cast<std::uint32_t>(i % 256));
        thresholds[i] = static_cast<float>((i * 37) % 255) / 256.0f;
    }
    std::vector<std::uint8_t> reference;
    for (int threads : {1, 2, 15}) {
        tbb::task_arena arena(threads);
        const auto idx = arena.execute([&] { return pair_indices(px, thresholds, features, lut); });
        ASSERT_TRUE(idx.has_value());
        if (reference.empty())
            reference = *idx;
        EXPECT_EQ(*idx, reference) << threads;
    }
    // An odd pixel equals entry i % 3, so no threshold may move it to another index.
    for (std::size_t i = 1; i < px.size(); i += 2)
        EXPECT_EQ(reference[i], i % 3) << i;
    // A mid grey between black and grey picks both over the thresholds.
    EXPECT_TRUE(std::count(reference.begin(), reference.end(), 0) > 0);

    // An empty palette offers no index to return, so it must be reported as an error.
    EXPECT_EQ(pair_indices(px, thresholds, {}, lut).error(), AnimationError::Invalid);
}
