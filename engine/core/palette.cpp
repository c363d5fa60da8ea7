// SPDX-License-Identifier: MIT
#include "core/palette.h"

#include <cmath>
#include <limits>

namespace dorv_core::palette {

namespace {

// Prepares a palette for matching and derives a dither strength from how tightly its colours are
// spaced. palette_features converts the words, palette_nn_spacing compares all pairs of entries,
// and palette_dither_amplitude averages the spacings. The two functions that return expected
// report a bad length as a value.
bool valid_length(std::size_t n)
{
    return n >= 1 && n <= 256;
}

} // namespace

std::expected<std::vector<CompositeFeature>, CoreError> palette_features(std::span<const std::uint32_t> palette,
                                                                         const color::LutF32& lut)
{
    if (!valid_length(palette.size()))
        return std::unexpected(PaletteLength{palette.size()});
    std::vector<CompositeFeature> out;
    out.reserve(palette.size());
    for (const auto word : palette)
        out.push_back(feature::rgba8_to_feature_f32(word, lut));
    return out;
}

std::vector<float> palette_nn_spacing(std::span<const CompositeFeature> features)
{
    const std::size_t n = features.size();
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        float best = std::numeric_limits<float>::infinity();
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i)
                continue;
            const float d = feature::distance_sq(features[i], features[j]);
            if (d < best)
                best = d; // NaN never compares less
        }
        // The search compares squared distances, which have the same order, so one root per entry
        // is enough.
        out[i] = std::sqrt(best);
    }
    return out;
}

std::expected<float, CoreError> palette_dither_amplitude(std::span<const CompositeFeature> features)
{
    const std::size_t n = features.size();
    if (!valid_length(n))
        return std::unexpected(PaletteLength{n});
    float sum = 0.0f;
    for (const float s : palette_nn_spacing(features))
        if (std::isfinite(s))
            sum += s;
    // The divisor counts all entries, including those whose spacing was skipped, so a lone entry
    // gives 0. Spacings of 0.2, 0.2 and 0.6 give 1.0 * 0.5 / 3, about 0.167.
    return sum * 0.5f / static_cast<float>(n);
}

} // namespace dorv_core::palette
