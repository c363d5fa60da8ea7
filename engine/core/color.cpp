// SPDX-License-Identifier: MIT
#include "core/color.h"

#include <algorithm>
#include <cmath>

namespace dorv_core::color {

namespace {

// Converts 8-bit sRGB to linear light and linear light to and from OKLab. The first matrix mixes
// RGB into three cone-like responses, a cube root compresses them, and the second matrix turns the
// result into lightness and two colour axes. The float path uses narrowed copies of the same
// matrices, while the way back uses the inverse constants from the header.
constexpr Matrix3 M1{{
    {0.4122214708, 0.5363325363, 0.0514459929},
    {0.2119034982, 0.6806995451, 0.1073969566},
    {0.0883024619, 0.2817188376, 0.6299787005},
}};
constexpr Matrix3 M2{{
    {0.2104542553, 0.7936177850, -0.0040720468},
    {1.9779984951, -2.4285922050, 0.4505937099},
    {0.0259040371, 0.7827717662, -0.8086757660},
}};

constexpr std::array<std::array<float, 3>, 3> to_f32(const Matrix3& m)
{
    std::array<std::array<float, 3>, 3> out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = static_cast<float>(m[r][c]);
    return out;
}

// Narrowed at compile time, so the per-pixel float path does no double arithmetic on the
// coefficients.
constexpr auto M1_F32 = to_f32(M1);
constexpr auto M2_F32 = to_f32(M2);

double srgb_decode(int v)
{
    const double x = static_cast<double>(v) / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

} // namespace

LutF32 srgb_lut_f32()
{
    LutF32 lut{};
    for (int v = 0; v < 256; ++v)
        lut[v] = static_cast<float>(srgb_decode(v));
    return lut;
}

LutF64 srgb_lut_f64()
{
    LutF64 lut{};
    for (int v = 0; v < 256; ++v)
        lut[v] = srgb_decode(v);
    return lut;
}

Oklab linear_srgb_to_oklab_f64(double r, double g, double b)
{
    // cbrt is defined for negative input, so out-of-gamut colours pass through without clamping.
    const double l = std::cbrt(M1[0][0] * r + M1[0][1] * g + M1[0][2] * b);
    const double m = std::cbrt(M1[1][0] * r + M1[1][1] * g + M1[1][2] * b);
    const double s = std::cbrt(M1[2][0] * r + M1[2][1] * g + M1[2][2] * b);
    return {M2[0][0] * l + M2[0][1] * m + M2[0][2] * s, M2[1][0] * l + M2[1][1] * m + M2[1][2] * s,
            M2[2][0] * l + M2[2][1] * m + M2[2][2] * s};
}

std::array<float, 3> linear_srgb_to_oklab_f32(float r, float g, float b)
{
    constexpr float third = 0.33333334f;
    const auto& a = M1_F32;
    const auto& c = M2_F32;
    // pow with a fractional exponent gives NaN for a negative base, so a sum below 0 is raised to
    // 0 first.
    const float l = std::pow(std::max(a[0][0] * r + a[0][1] * g + a[0][2] * b, 0.0f), third);
    const float m = std::pow(std::max(a[1][0] * r + a[1][1] * g + a[1][2] * b, 0.0f), third);
    const float s = std::pow(std::max(a[2][0] * r + a[2][1] * g + a[2][2] * b, 0.0f), third);
    return {c[0][0] * l + c[0][1] * m + c[0][2] * s, c[1][0] * l + c[1][1] * m + c[1][2] * s,
            c[2][0] * l + c[2][1] * m + c[2][2] * s};
}

Linear oklab_to_linear_srgb_f64(const Oklab& lab)
{
    const auto& n = m2_inverse::CELL;
    const auto& k = m1_inverse::CELL;
    // The forward steps are undone in reverse order: second matrix, then cubing in place of the
    // cube root, then first matrix.
    double l = n[0][0] * lab.l + n[0][1] * lab.a + n[0][2] * lab.b;
    double m = n[1][0] * lab.l + n[1][1] * lab.a + n[1][2] * lab.b;
    double s = n[2][0] * lab.l + n[2][1] * lab.a + n[2][2] * lab.b;
    l = l * l * l;
    m = m * m * m;
    s = s * s * s;
    return {k[0][0] * l + k[0][1] * m + k[0][2] * s, k[1][0] * l + k[1][1] * m + k[1][2] * s,
            k[2][0] * l + k[2][1] * m + k[2][2] * s};
}

} // namespace dorv_core::color
