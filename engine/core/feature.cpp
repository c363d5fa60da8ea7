// SPDX-License-Identifier: MIT
#include "core/feature.h"

#include <algorithm>

namespace dorv_core::feature {

namespace {

// Maps a pixel word to a feature that captures its colour and its transparency, and maps a feature
// back to a colour. The pixel is premultiplied in linear light, composited over black and over
// white, and both results are taken to OKLab and scaled. Recovery undoes the scaling, returns both
// halves to linear light and reads alpha from the gap between them.
constexpr float INV_SQRT2_F32 = 0.70710677f;
constexpr double INV_SQRT2_F64 = 0.7071067811865476;
constexpr double SQRT2_F64 = 1.414213562373095;

} // namespace

CompositeFeature rgba8_to_feature_f32(std::uint32_t word, const color::LutF32& lut)
{
    word = normalize_word(word);
    const float alpha = static_cast<float>(word >> 24) / 255.0f;
    const float pr = lut[word & 0xff] * alpha;
    const float pg = lut[(word >> 8) & 0xff] * alpha;
    const float pb = lut[(word >> 16) & 0xff] * alpha;
    const float cover = 1.0f - alpha;
    const auto black = color::linear_srgb_to_oklab_f32(pr, pg, pb);
    // Adding a cover of 0 to these non-negative values changes no bits, so
    // an opaque pixel's half over white is its half over black: half the
    // cube roots.
    const auto white = cover == 0.0f ? black : color::linear_srgb_to_oklab_f32(pr + cover, pg + cover, pb + cover);
    CompositeFeature f;
    for (int i = 0; i < 3; ++i) {
        // Lanes 3 and 7 are skipped and keep the zero they were initialised with, which the
        // distance code relies on.
        f.lanes[i] = black[i] * INV_SQRT2_F32;
        f.lanes[4 + i] = white[i] * INV_SQRT2_F32;
    }
    return f;
}

FeatureF64 rgba8_to_feature_f64(std::uint32_t word, const color::LutF64& lut)
{
    word = normalize_word(word);
    const double alpha = static_cast<double>(word >> 24) / 255.0;
    const double pr = lut[word & 0xff] * alpha;
    const double pg = lut[(word >> 8) & 0xff] * alpha;
    const double pb = lut[(word >> 16) & 0xff] * alpha;
    const double cover = 1.0 - alpha;
    const auto black = color::linear_srgb_to_oklab_f64(pr, pg, pb);
    const auto white = cover == 0.0 ? black : color::linear_srgb_to_oklab_f64(pr + cover, pg + cover, pb + cover);
    return {black.l * INV_SQRT2_F64, black.a * INV_SQRT2_F64, black.b * INV_SQRT2_F64,
            white.l * INV_SQRT2_F64, white.a * INV_SQRT2_F64, white.b * INV_SQRT2_F64};
}

Recovered recover_from_feature_f64(const FeatureF64& feature)
{
    const auto p =
        color::oklab_to_linear_srgb_f64({feature[0] * SQRT2_F64, feature[1] * SQRT2_F64, feature[2] * SQRT2_F64});
    const auto w =
        color::oklab_to_linear_srgb_f64({feature[3] * SQRT2_F64, feature[4] * SQRT2_F64, feature[5] * SQRT2_F64});
    // Over white, a channel exceeds its over-black value by 1 - alpha. The three channels are
    // averaged to even out errors: gaps of 0.25 give an alpha of 0.75.
    double alpha = 1.0 - ((w.r - p.r) + (w.g - p.g) + (w.b - p.b)) / 3.0;
    // Rounding, or a feature that matches no real pixel, can push the estimate outside 0..1.
    alpha = std::clamp(alpha, 0.0, 1.0);
    Recovered out{};
    out.valid = alpha > 1e-9;
    out.premultiplied = {p.r, p.g, p.b};
    // With alpha 0 this division gives infinity or NaN, so valid has to be consulted before the
    // straight colour is used.
    out.straight = {p.r / alpha, p.g / alpha, p.b / alpha};
    out.alpha = alpha;
    return out;
}

} // namespace dorv_core::feature
