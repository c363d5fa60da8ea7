// SPDX-License-Identifier: MIT
#include "core/feature.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dorv_core;
using namespace dorv_core::feature;

namespace {
// Tests the feature vector of a pixel, which holds its scaled OKLab coordinates over black in the
// first half and over white in the second. The float form has eight lanes, four per half, and the
// double form six values, three per half. The tests cover transparent, opaque and half transparent
// pixels, the recovery of alpha and colour from a feature, and the distance between features. The
// two decode tables are built once here and shared by the tests.
const auto LUT32 = color::srgb_lut_f32();
const auto LUT64 = color::srgb_lut_f64();
} // namespace

TEST(Feature, TransparentWordsShareTheFeatureOfZero)
{
    const auto zero = rgba8_to_feature_f32(0, LUT32);
    for (std::uint32_t w : {0x00ffffffu, 0x00123456u, 0x00000001u})
        EXPECT_EQ(rgba8_to_feature_f32(w, LUT32), zero);
    // Over black a transparent pixel is black, so this half is zero; over white it is white, which
    // lane 4 checks below.
    EXPECT_EQ(zero.lanes[0], 0.0f);
    EXPECT_EQ(zero.lanes[1], 0.0f);
    EXPECT_EQ(zero.lanes[2], 0.0f);
    const auto white = color::linear_srgb_to_oklab_f32(1, 1, 1);
    // The factor is 1/sqrt(2). Squaring it halves each half's contribution, which makes a plain
    // squared distance the mean over both backgrounds.
    EXPECT_FLOAT_EQ(zero.lanes[4], white[0] * 0.70710677f);
    // Lanes 3 and 7 carry no coordinate and must be zero, or they would add to a distance taken
    // over all eight lanes.
    EXPECT_EQ(zero.lanes[3], 0.0f);
    EXPECT_EQ(zero.lanes[7], 0.0f);
    EXPECT_EQ(rgba8_to_feature_f64(0x00abcdefu, LUT64), rgba8_to_feature_f64(0, LUT64));
}

TEST(Feature, OpaqueColoursHaveEqualHalves)
{
    for (std::uint32_t w : {0xff000000u, 0xffffffffu, 0xff3366ccu, 0xff0000ffu}) {
        const auto f = rgba8_to_feature_f32(w, LUT32);
        // Runs to 4 to include the unused lanes; the double form below has none.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(f.lanes[i], f.lanes[4 + i]) << std::hex << w;
        const auto d = rgba8_to_feature_f64(w, LUT64);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(d[i], d[3 + i]);
    }
}

// Every opaque feature is exactly the OKLab of its linear colour, scaled,
// in both halves: what the computation over white gives when nothing covers.
TEST(Feature, OpaqueFeaturesAreTheScaledOklabBitForBit)
{
    // The steps give 52 * 86 * 37 = 165464 colours. Red and green reach both 0 and 255, while blue
    // ends at 252.
    for (std::uint32_t r = 0; r < 256; r += 5)
        for (std::uint32_t g = 0; g < 256; g += 3)
            for (std::uint32_t b = 0; b < 256; b += 7) {
                // Red is the lowest byte and blue the third, so the tables must be indexed in that
                // order.
                const std::uint32_t w = 0xff000000u | b << 16 | g << 8 | r;
                const auto lab32 = color::linear_srgb_to_oklab_f32(LUT32[r], LUT32[g], LUT32[b]);
                const auto f = rgba8_to_feature_f32(w, LUT32);
                for (int i = 0; i < 3; ++i) {
                    // Exact equality: a shortcut for opaque pixels and the full computation have
                    // to agree to the last bit. ASSERT ends the test at the first mismatch instead
                    // of printing thousands.
                    ASSERT_EQ(f.lanes[i], lab32[i] * 0.70710677f) << std::hex << w;
                    ASSERT_EQ(f.lanes[4 + i], lab32[i] * 0.70710677f) << std::hex << w;
                }
                const auto lab64 = color::linear_srgb_to_oklab_f64(LUT64[r], LUT64[g], LUT64[b]);
                const double s = 0.7071067811865476;
                const FeatureF64 want{lab64.l * s, lab64.a * s, lab64.b * s, lab64.l * s, lab64.a * s, lab64.b * s};
                ASSERT_EQ(rgba8_to_feature_f64(w, LUT64), want) << std::hex << w;
            }
}

TEST(Feature, OpaqueWhite)
{
    const auto f = rgba8_to_feature_f32(0xffffffffu, LUT32);
    EXPECT_NEAR(f.lanes[0], 0.70710677f, 1e-6);
    EXPECT_NEAR(f.lanes[1], 0.0f, 1e-6);
    EXPECT_NEAR(f.lanes[2], 0.0f, 1e-6);
    // Goes there and back: the recovered alpha and linear channels must all be 1.
    const auto r = recover_from_feature_f64(rgba8_to_feature_f64(0xffffffffu, LUT64));
    EXPECT_TRUE(r.valid);
    EXPECT_NEAR(r.alpha, 1.0, 1e-9);
    for (double c : r.straight)
        EXPECT_NEAR(c, 1.0, 1e-9);
}

TEST(Feature, RecoveryOfTransparentIsInvalid)
{
    const auto r = recover_from_feature_f64(rgba8_to_feature_f64(0, LUT64));
    // At alpha 0 both halves show just the background, so no colour can be recovered; alpha itself
    // still can.
    EXPECT_FALSE(r.valid);
    EXPECT_NEAR(r.alpha, 0.0, 1e-9);
}

TEST(Feature, RecoveryOfHalfTransparentColour)
{
    const std::uint32_t word = 0x80336699u; // alpha 128
    const auto r = recover_from_feature_f64(rgba8_to_feature_f64(word, LUT64));
    ASSERT_TRUE(r.valid);
    const double alpha = 128.0 / 255.0;
    EXPECT_NEAR(r.alpha, alpha, 1e-9);
    // The word reads alpha, blue, green, red from the top, so red is 0x99 and blue 0x33. The
    // recovered channels are linear, hence the table lookups.
    EXPECT_NEAR(r.straight[0], LUT64[0x99], 1e-9);
    EXPECT_NEAR(r.straight[1], LUT64[0x66], 1e-9);
    EXPECT_NEAR(r.straight[2], LUT64[0x33], 1e-9);
    // The multiplication by alpha happens on linear values, not on sRGB bytes.
    EXPECT_NEAR(r.premultiplied[0], LUT64[0x99] * alpha, 1e-9);
}

TEST(Feature, HalfTransparentDiffersFromOpaque)
{
    const auto half = rgba8_to_feature_f32(0x80336699u, LUT32);
    EXPECT_NE(half.lanes[0], half.lanes[4]);
    // The halves straddle the opaque colour: darker over black, lighter over white.
    const auto opaque = rgba8_to_feature_f32(0xff336699u, LUT32);
    EXPECT_LT(half.lanes[0], opaque.lanes[0]);
    EXPECT_GT(half.lanes[4], opaque.lanes[4]);
}

TEST(Feature, DistanceIsMeanOfSquaredOklabDistances)
{
    // One opaque and one half transparent colour, so the sums over black and over white differ and
    // a distance that used one half twice would fail.
    const auto a = rgba8_to_feature_f64(0xff102030u, LUT64);
    const auto b = rgba8_to_feature_f64(0x80a0b0c0u, LUT64);
    double black = 0, white = 0;
    for (int i = 0; i < 3; ++i) {
        // Multiplying by sqrt(2) undoes the feature's scaling and gives a true OKLab difference.
        black += std::pow((a[i] - b[i]) * std::sqrt(2.0), 2);
        white += std::pow((a[3 + i] - b[3 + i]) * std::sqrt(2.0), 2);
    }
    EXPECT_NEAR(distance_sq(a, b), (black + white) / 2, 1e-12);
}
