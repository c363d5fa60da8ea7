// SPDX-License-Identifier: MIT
#include "core/palette.h"
#include "core/luma.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace dorv_core;
using namespace dorv_core::palette;

namespace {
// Checks how palette words become features, the spacing and dither amplitude computed from those
// features, the error texts and the luma order. The features from palette_features are the input
// of both measures, and a bad length comes back as a CoreError holding that length.
const auto LUT32 = color::srgb_lut_f32();
}

TEST(PaletteFeatures, LengthIsChecked)
{
    // These are the lengths just outside the accepted range of 1 to 256; 256 itself must pass
    // below.
    for (std::size_t n : {std::size_t{0}, std::size_t{257}}) {
        std::vector<std::uint32_t> words(n, 0xff000000u);
        const auto f = palette_features(words, LUT32);
        ASSERT_FALSE(f.has_value());
        EXPECT_EQ(f.error(), CoreError{PaletteLength{n}});
    }
    std::vector<std::uint32_t> words(256, 0xff000000u);
    EXPECT_EQ(palette_features(words, LUT32)->size(), 256u);
}

TEST(PaletteSpacing, DuplicatesAndLoneEntry)
{
    // The two equal reds are each other's nearest entry at distance 0, while white has to reach
    // across to red.
    const std::vector<std::uint32_t> words{0xff0000ffu, 0xff0000ffu, 0xffffffffu};
    const auto f = *palette_features(words, LUT32);
    const auto s = palette_nn_spacing(f);
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_EQ(s[1], 0.0f);
    EXPECT_GT(s[2], 0.0f);
    // A lone entry has no neighbour, so its spacing is infinite. The span points at this variable,
    // which therefore has to outlive the call.
    const std::uint32_t lone = 0xff123456u;
    EXPECT_TRUE(std::isinf(palette_nn_spacing(*palette_features({&lone, 1}, LUT32))[0]));
}

TEST(PaletteAmplitude, KnownValuesAndErrors)
{
    const std::uint32_t lone = 0xff123456u;
    // The infinite spacing of a lone entry must not reach the amplitude, which is 0 here.
    EXPECT_EQ(*palette_dither_amplitude(*palette_features({&lone, 1}, LUT32)), 0.0f);

    const std::vector<std::uint32_t> pair{0xff000000u, 0xffffffffu};
    const auto f = *palette_features(pair, LUT32);
    const float d = std::sqrt(feature::distance_sq(f[0], f[1]));
    // Each entry has the other as its nearest, so both spacings are d and the amplitude is half of
    // that.
    EXPECT_FLOAT_EQ(*palette_dither_amplitude(f), d / 2);

    std::vector<feature::CompositeFeature> many(257);
    EXPECT_EQ(palette_dither_amplitude(many).error(), CoreError{PaletteLength{257}});
    EXPECT_EQ(palette_dither_amplitude({}).error(), CoreError{PaletteLength{0}});
}

TEST(CoreError, DebugText)
{
    EXPECT_EQ(debug_text(PaletteLength{257}), "PaletteLength(257)");
    EXPECT_EQ(debug_text(BufferLength{2, 3, 5, 6}), "BufferLength { width: 2, height: 3, actual: 5, expected: 6 }");
    EXPECT_EQ(debug_text(ZeroDimension{0, 4}), "ZeroDimension { width: 0, height: 4 }");
}

TEST(Luma, OrdersByKeyThenWord)
{
    // The two reds differ in alpha alone and share a key, so the smaller word 0x7f0000ff goes
    // first.
    std::vector<std::uint32_t> w{0xffffffffu, 0xff00ff00u, 0xff0000ffu, 0x7f0000ffu, 0xffff0000u};
    luma::sort_by_luma(w);
    // blue (722) < red (2126) < green (7152) < white; equal keys by word.
    EXPECT_EQ(w, (std::vector<std::uint32_t>{0xffff0000u, 0x7f0000ffu, 0xff0000ffu, 0xff00ff00u, 0xffffffffu}));
}
