// SPDX-License-Identifier: MIT
#pragma once

#include <array>

namespace dorv_core::color {

using LutF32 = std::array<float, 256>;
using LutF64 = std::array<double, 256>;
using Matrix3 = std::array<std::array<double, 3>, 3>;

struct Oklab {
    double l;
    double a;
    double b;
    bool operator==(const Oklab&) const = default;
};

struct Linear {
    double r;
    double g;
    double b;
    bool operator==(const Linear&) const = default;
};

// 8-bit sRGB channel value -> linear light in 0..1. Both are computed afresh
// on every call; hot paths keep the table they were given.
LutF32 srgb_lut_f32();
LutF64 srgb_lut_f64();

Oklab linear_srgb_to_oklab_f64(double r, double g, double b);
// Single-precision path of the per-pixel feature code.
std::array<float, 3> linear_srgb_to_oklab_f32(float r, float g, float b);
// Not clamped: colours outside the sRGB gamut give values outside 0..1.
Linear oklab_to_linear_srgb_f64(const Oklab& lab);

// The exact inverses of the ten-digit forward matrices. Some entries differ
// in the last bit from a correctly rounded inverse; these values are the
// requirement, so they are written out rather than computed.
namespace m2_inverse {
inline constexpr Matrix3 CELL{{
    {0.9999999984505199, 0.3963377921737679, 0.21580375806075883},
    {1.0000000088817609, -0.10556134232365635, -0.0638541747717059},
    {1.000000054672411, -0.08948418209496577, -1.291485537864092},
}};
}
namespace m1_inverse {
inline constexpr Matrix3 CELL{{
    {4.076741661347994, -3.3077115904081933, 0.23096992872942787},
    {-1.268438004092176, 2.609757400663372, -0.3413193963102195},
    {-0.004196086541837046, -0.7034186144594494, 1.7076147009309446},
}};
}

} // namespace dorv_core::color
