// SPDX-License-Identifier: MIT
#include "encoders/RGBAPixels.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace RGBAPixels {

// Tells whether an image carries alpha and turns premultiplied colours back into plain ones, both
// for withPixels.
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

namespace {

// value * 255 / alpha rounded down, for every byte value, as a multiply:
// with m = ceil(2^32 / alpha) the quotient is exact for numerators below
// 2^16, and value * 255 never reaches that.
struct Reciprocals {
    std::array<uint64_t, 256> of{};
    Reciprocals()
    {
        for (unsigned alpha = 1; alpha < 256; ++alpha)
            of[alpha] = ((uint64_t(1) << 32) + alpha - 1) / alpha;
    }
    uint8_t divide(unsigned value, unsigned alpha) const
    {
        return uint8_t(std::min<uint64_t>(255, (uint64_t(value * 255u) * of[alpha]) >> 32));
    }
};

void unpremultiplyInto(const uint8_t* source, uint8_t* target, size_t bytes)
{
    const Reciprocals reciprocals;
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        const unsigned alpha = source[i + 3];
        if (alpha == 255) {
            if (target != source)
                std::memcpy(target + i, source + i, 4);
            continue;
        }
        for (size_t c = 0; c < 3; ++c)
            target[i + c] = alpha == 0 ? 0 : reciprocals.divide(source[i + c], alpha);
        target[i + 3] = uint8_t(alpha);
    }
}

} // namespace

void unpremultiply(std::span<uint8_t> pixels)
{
    unpremultiplyInto(pixels.data(), pixels.data(), pixels.size());
}

void unpremultiply(std::span<const uint8_t> source, std::span<uint8_t> target)
{
    unpremultiplyInto(source.data(), target.data(), std::min(source.size(), target.size()));
}

} // namespace RGBAPixels
