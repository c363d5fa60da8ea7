// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "core/feature.h"

namespace dorvlib::solve {

// The RGBA word of a cluster centre: alpha and the straight sRGB channels
// rounded half away from zero; 0 whenever the alpha byte rounds to 0.
std::uint32_t centroid_rgba8(const dorv_core::feature::FeatureF64& mean);

} // namespace dorvlib::solve
