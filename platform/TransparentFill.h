// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

namespace DorvPlatform {

// Gives every fully transparent pixel of straight RGBA pixels (width x
// height, rows packed at width * 4 bytes) the colour of its nearest visible
// pixels, spreading outwards ring by ring; alpha is left alone. Lossy
// encoders blend colour across neighbouring pixels, so black under alpha 0
// would darken the visible edge. Pixels of an image with nothing visible
// keep their colour.
void fillTransparentColour(std::span<uint8_t> pixels, int64_t width, int64_t height);

} // namespace DorvPlatform
