// SPDX-License-Identifier: MIT
#pragma once

// Test support: what a viewer shows after each image of an animated GIF
// whose images are all left in place.

#include <cstdint>
#include <vector>

#include "gif_reader.h"

namespace dorv_test {

// The canvas after each image, as opaque pixel words (red in the lowest
// byte); transparent pixels leave the canvas as it was. Starts black.
inline std::vector<std::vector<std::uint32_t>> composite(const DecodedGif& gif)
{
    std::vector<std::vector<std::uint32_t>> out;
    std::vector<std::uint32_t> canvas(static_cast<std::size_t>(gif.width) * gif.height, 0xff000000u);
    for (const auto& img : gif.images) {
        const auto& colors = img.local_colors.empty() ? gif.global_colors : img.local_colors;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const int cx = img.left + x, cy = img.top + y;
                const int index = img.indices[static_cast<std::size_t>(y) * img.width + x];
                if (index == img.transparent || cx >= gif.width || cy >= gif.height)
                    continue;
                const Rgb c = static_cast<std::size_t>(index) < colors.size() ? colors[index] : Rgb{};
                canvas[static_cast<std::size_t>(cy) * gif.width + cx] =
                    0xff000000u | c[0] | (c[1] << 8) | (static_cast<std::uint32_t>(c[2]) << 16);
            }
        out.push_back(canvas);
    }
    return out;
}

} // namespace dorv_test
