// SPDX-License-Identifier: MIT
#include "solve/centroid.h"

#include <algorithm>
#include <cmath>

#include "core/assertion.h"

namespace dorvlib::solve {

namespace {

std::uint32_t to_byte(double v)
{
    // Rounding comes before the clamp, so 254.5 becomes 255 and 255.4 stays at 255.
    return static_cast<std::uint32_t>(std::clamp(std::round(v), 0.0, 255.0));
}

double srgb_encode(double c)
{
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

} // namespace

std::uint32_t centroid_rgba8(const dorv_core::feature::FeatureF64& mean)
{
    const auto rec = dorv_core::feature::recover_from_feature_f64(mean);
    const std::uint32_t alpha = to_byte(rec.alpha * 255.0);
    // Tested before validity, so a nearly transparent mean returns early without its straight
    // colour being read: alpha 0.001 gives 0.255, which rounds to 0.
    if (alpha == 0)
        return 0;
    check(rec.valid, "alpha that rounds to nonzero is far above the recovery threshold");
    // A linear 0.5 encodes to about 0.7354, which gives byte 188.
    const std::uint32_t r = to_byte(srgb_encode(rec.straight[0]) * 255.0);
    const std::uint32_t g = to_byte(srgb_encode(rec.straight[1]) * 255.0);
    const std::uint32_t b = to_byte(srgb_encode(rec.straight[2]) * 255.0);
    return r | g << 8 | b << 16 | alpha << 24;
}

} // namespace dorvlib::solve
