// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "core/core_error.h"
#include "core/feature.h"

namespace dorv_core::palette {

using feature::CompositeFeature;

// Feature of every palette word, in palette order; PaletteLength unless
// 1 <= n <= 256.
std::expected<std::vector<CompositeFeature>, CoreError> palette_features(std::span<const std::uint32_t> palette,
                                                                         const color::LutF32& lut);

// Per entry, the distance to the nearest other entry (duplicates give 0,
// a lone entry +inf). NaN distances are ignored.
std::vector<float> palette_nn_spacing(std::span<const CompositeFeature> features);

// Half the mean finite nearest-neighbour spacing; PaletteLength unless
// 1 <= n <= 256.
std::expected<float, CoreError> palette_dither_amplitude(std::span<const CompositeFeature> features);

} // namespace dorv_core::palette
