// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace dorvlib::solve::importance {

// Per pixel of a width x height image (row-major): the largest absolute
// luma difference to its existing 4-neighbours, divided by 255. Luma is
// 0.299 R + 0.587 G + 0.114 B scaled by alpha / 255, 0 for transparent
// pixels. The caller guarantees pixels.size() == width * height.
std::vector<float> importance_weights(std::span<const std::uint32_t> pixels, std::uint32_t width, std::uint32_t height);

} // namespace dorvlib::solve::importance
