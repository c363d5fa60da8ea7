// SPDX-License-Identifier: MIT
#pragma once

// Test-only GIF reader on giflib, an independent decoder for checking the
// engine's GIF files.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dorv_test {

using Rgb = std::array<std::uint8_t, 3>;

struct GifImage {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices; // as decoded, row-major
    std::vector<Rgb> local_colors;     // empty without a local table
    bool has_control = false;          // a graphic control extension precedes it
    int transparent = -1;              // -1: none
    int delay = 0;                     // hundredths of a second
    int disposal = 0;
};

struct DecodedGif {
    bool ok = false;
    std::string error; // giflib's message when not ok
    int width = 0;
    int height = 0;
    std::vector<Rgb> global_colors; // empty without a global table
    std::vector<GifImage> images;
    std::optional<int> loop; // the NETSCAPE2.0 loop count, when present
};

DecodedGif read_gif(std::span<const std::uint8_t> bytes);

} // namespace dorv_test
