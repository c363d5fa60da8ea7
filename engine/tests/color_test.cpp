// SPDX-License-Identifier: MIT
#include "core/color.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dorv_core::color;

// Checks the sRGB decode tables and the OKLab conversions in both directions against fixed values.
// The table tests tie the single precision table to the double one, and the reference cases run a
// colour forward, compare it, then run it back.
TEST(SrgbLut, EndpointsAndSegments)
{
    const auto f64 = srgb_lut_f64();
    const auto f32 = srgb_lut_f32();
    EXPECT_EQ(f64[0], 0.0);
    EXPECT_EQ(f64[255], 1.0);
    // 10/255 = 0.0392 lies on the linear segment, 11/255 on the power curve.
    EXPECT_DOUBLE_EQ(f64[10], (10.0 / 255.0) / 12.92);
    EXPECT_DOUBLE_EQ(f64[11], std::pow((11.0 / 255.0 + 0.055) / 1.055, 2.4));
    // Exact equality: the float table has to be the double table rounded, not a separate float
    // computation.
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(f32[v], static_cast<float>(f64[v])) << v;
    // Strictly rising, so no two byte values decode to the same intensity.
    for (int v = 1; v < 256; ++v)
        EXPECT_LT(f64[v - 1], f64[v]);
}

struct OklabCase {
    const char* name;
    double r, g, b;
    // The expected OKLab b, named bb because b is already the linear blue input.
    double l, a, bb;
};

// Published OKLab coordinates of the linear sRGB primaries and white.
class OklabReference : public testing::TestWithParam<OklabCase> {};

TEST_P(OklabReference, ForwardMatchesPublishedAndRoundTrips)
{
    const auto c = GetParam();
    const auto lab = linear_srgb_to_oklab_f64(c.r, c.g, c.b);
    EXPECT_NEAR(lab.l, c.l, 5e-6);
    EXPECT_NEAR(lab.a, c.a, 5e-6);
    EXPECT_NEAR(lab.b, c.bb, 5e-6);
    // The inverse gets the computed coordinates, not the six-decimal expected ones, which is why
    // 1e-9 can hold here and not above.
    const auto back = oklab_to_linear_srgb_f64(lab);
    EXPECT_NEAR(back.r, c.r, 1e-9);
    EXPECT_NEAR(back.g, c.g, 1e-9);
    EXPECT_NEAR(back.b, c.b, 1e-9);

    const auto f = linear_srgb_to_oklab_f32(float(c.r), float(c.g), float(c.b));
    EXPECT_NEAR(f[0], c.l, 1e-5);
    EXPECT_NEAR(f[1], c.a, 1e-5);
    EXPECT_NEAR(f[2], c.bb, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Primaries, OklabReference,
                         testing::Values(OklabCase{"white", 1, 1, 1, 1.0, 0.0, 0.0},
                                         OklabCase{"red", 1, 0, 0, 0.627955, 0.224863, 0.125846},
                                         OklabCase{"green", 0, 1, 0, 0.866440, -0.233888, 0.179498},
                                         OklabCase{"blue", 0, 0, 1, 0.452014, -0.032457, -0.311528},
                                         OklabCase{"black", 0, 0, 0, 0.0, 0.0, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Oklab, InverseIsNotClamped)
{
    // Too strong a red for sRGB: green comes out near -0.15, and a clamping inverse would return
    // 0.
    const auto lin = oklab_to_linear_srgb_f64({0.5, 0.4, 0.0});
    EXPECT_LT(std::min({lin.r, lin.g, lin.b}), 0.0);
}

TEST(Oklab, InverseMatricesAreTheStatedConstants)
{
    // Compared bit for bit, so an inverse recomputed with a different last digit fails.
    EXPECT_EQ(m2_inverse::CELL[0][0], 0.9999999984505199);
    EXPECT_EQ(m2_inverse::CELL[2][2], -1.291485537864092);
    EXPECT_EQ(m1_inverse::CELL[0][0], 4.076741661347994);
    EXPECT_EQ(m1_inverse::CELL[2][0], -0.004196086541837046);
}
