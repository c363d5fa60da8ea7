// SPDX-License-Identifier: MIT
#include "solve/importance.h"

#include <algorithm>
#include <cmath>

#include "solve/parallel.h"

namespace dorvlib::solve::importance {

namespace {

// Turns packed pixels into contrast weights in two parallel passes: luma() first fills a table,
// then importance_weights() compares each entry with its existing neighbours. The second pass
// reads only the finished table and writes only its own row, so rows can run in any order.
float luma(std::uint32_t word)
{
    const float alpha = static_cast<float>(word >> 24);
    if (alpha == 0.0f)
        return 0.0f;
    const float r = static_cast<float>(word & 0xff);
    const float g = static_cast<float>((word >> 8) & 0xff);
    const float b = static_cast<float>((word >> 16) & 0xff);
    // Opaque red, word 0xFF0000FF, has r = 255 and alpha = 255 and gives 0.299 * 255, about 76.2.
    return (0.299f * r + 0.587f * g + 0.114f * b) * alpha / 255.0f;
}

} // namespace

std::vector<float> importance_weights(std::span<const std::uint32_t> pixels, std::uint32_t width, std::uint32_t height)
{
    const std::size_t w = width;
    const std::size_t h = height;
    std::vector<float> lumas(pixels.size());
    for_each_index(pixels.size(), 4096, [&](std::size_t i) { lumas[i] = luma(pixels[i]); });
    std::vector<float> out(pixels.size(), 0.0f);
    for_each_index(h, 16, [&](std::size_t y) {
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t i = y * w + x;
            const float l = lumas[i];
            // Starting at 0 gives a 1 x 1 image, whose pixel has no neighbours, the weight 0.
            float best = 0.0f;
            if (x > 0)
                best = std::max(best, std::fabs(l - lumas[i - 1]));
            if (x + 1 < w)
                best = std::max(best, std::fabs(l - lumas[i + 1]));
            if (y > 0)
                best = std::max(best, std::fabs(l - lumas[i - w]));
            if (y + 1 < h)
                best = std::max(best, std::fabs(l - lumas[i + w]));
            out[i] = best / 255.0f;
        }
    });
    return out;
}

} // namespace dorvlib::solve::importance
