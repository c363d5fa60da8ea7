// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace dorvlib::pixels {

// R, G, B bytes of each palette word (red in the low byte), three an entry,
// in palette order; alpha is dropped.
inline std::vector<std::uint8_t> palette_rgb(std::span<const std::uint32_t> palette)
{
    std::vector<std::uint8_t> out;
    out.reserve(palette.size() * 3);
    for (const auto word : palette) {
        out.push_back(static_cast<std::uint8_t>(word & 0xff));
        out.push_back(static_cast<std::uint8_t>((word >> 8) & 0xff));
        out.push_back(static_cast<std::uint8_t>((word >> 16) & 0xff));
    }
    return out;
}

} // namespace dorvlib::pixels
