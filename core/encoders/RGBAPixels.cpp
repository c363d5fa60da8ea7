// SPDX-License-Identifier: MIT
#include "encoders/RGBAPixels.h"

#include <algorithm>

namespace RGBAPixels {

bool hasAlpha(const DorvPlatform::Bitmap& image)
{
    return DorvPlatform::hasAlpha(image.alphaInfo);
}

bool isOpaque(const DorvPlatform::Bitmap& image)
{
    for (size_t i = 3; i < image.pixels.size(); i += 4) {
        if (image.pixels[i] != 255)
            return false;
    }
    return true;
}

void unpremultiply(std::span<uint8_t> pixels)
{
    for (size_t i = 0; i + 4 <= pixels.size(); i += 4) {
        const unsigned alpha = pixels[i + 3];
        if (alpha == 255)
            continue;
        for (size_t c = 0; c < 3; ++c)
            pixels[i + c] = alpha == 0 ? 0 : uint8_t(std::min(255u, pixels[i + c] * 255u / alpha));
    }
}

} // namespace RGBAPixels
