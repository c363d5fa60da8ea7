// SPDX-License-Identifier: MIT
#pragma once

#include <expected>

#include "writer/bakeoff.h"

namespace dorvlib::writer::webp {

// The four WebP arms: lossless of the image remapped exactly to a solved
// 256-colour palette (mode 0), lossy at quality 75 and 90 scored on the
// decoded pixels (modes 1, 2), lossless of the scalar-dithered remap
// (mode 3); then the selection. A libwebp failure is an internal assertion.
std::expected<StillOutput, EncodeError> arms(bakeoff::Bakeoff& bakeoff);

} // namespace dorvlib::writer::webp
