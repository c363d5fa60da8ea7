// SPDX-License-Identifier: MIT
#pragma once

// Test support: small synthetic animations.

#include <cstdint>
#include <cstring>
#include <vector>

namespace dorv_test {

// Frame `i` of a sprite moving over a diagonal gradient: a w x h frame of
// opaque pixel words (red in the lowest byte), a flat band over its top
// quarter, and a textured 7 x 5 sprite
// that moves three pixels right and one down per frame, wrapping.
inline std::vector<std::uint32_t> sprite_frame(std::uint32_t w, std::uint32_t h, std::size_t i)
{
    std::vector<std::uint32_t> f(static_cast<std::size_t>(w) * h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t r = x * 255 / (w > 1 ? w - 1 : 1);
            const std::uint32_t g = y * 255 / (h > 1 ? h - 1 : 1);
            const std::uint32_t b = (x + y) * 2 & 0xff;
            // A flat band on top, the gradient below.
            f[static_cast<std::size_t>(y) * w + x] = y < h / 4 ? 0xff705030u : 0xff000000u | r | (g << 8) | (b << 16);
        }
    const std::size_t sx = (i * 3) % w, sy = i % h;
    for (std::size_t dy = 0; dy < 5; ++dy)
        for (std::size_t dx = 0; dx < 7; ++dx) {
            const std::size_t x = (sx + dx) % w, y = (sy + dy) % h;
            f[y * w + x] = (dx + dy) % 2 ? 0xff1010f0u : 0xfff0f0f0u;
        }
    return f;
}

inline void to_rgba(const std::vector<std::uint32_t>& words, std::uint8_t* dst)
{
    std::memcpy(dst, words.data(), words.size() * 4);
}

} // namespace dorv_test
