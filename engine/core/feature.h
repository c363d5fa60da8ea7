// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>

#include "core/color.h"

namespace dorv_core::feature {

// OKLab of a pixel over black (lanes 0-2) and over white (lanes 4-6), each
// lane times 1/sqrt(2); lanes 3 and 7 are always 0. The squared distance of
// two features is the mean of the two squared OKLab distances.
struct alignas(32) CompositeFeature {
    std::array<float, 8> lanes{};
    bool operator==(const CompositeFeature&) const = default;
};

using FeatureF64 = std::array<double, 6>;

struct Recovered {
    bool valid;                     // alpha above 1e-9
    std::array<double, 3> straight; // over-black colour / alpha, even when not valid
    std::array<double, 3> premultiplied;
    double alpha; // 0..1
};

// Words with alpha 0 all become the word 0 first.
constexpr std::uint32_t normalize_word(std::uint32_t word)
{
    return word < 0x01000000u ? 0u : word;
}

CompositeFeature rgba8_to_feature_f32(std::uint32_t word, const color::LutF32& lut);
FeatureF64 rgba8_to_feature_f64(std::uint32_t word, const color::LutF64& lut);
Recovered recover_from_feature_f64(const FeatureF64& feature);

// Squared Euclidean distance over all eight lanes, summed in lane order so
// every caller gets the same bits.
inline float distance_sq(const CompositeFeature& x, const CompositeFeature& y)
{
    float sum = 0.0f;
    for (int i = 0; i < 8; ++i) {
        const float d = x.lanes[i] - y.lanes[i];
        sum += d * d;
    }
    return sum;
}

inline double distance_sq(const FeatureF64& x, const FeatureF64& y)
{
    double sum = 0.0;
    for (int i = 0; i < 6; ++i) {
        const double d = x[i] - y[i];
        sum += d * d;
    }
    return sum;
}

} // namespace dorv_core::feature
