// SPDX-License-Identifier: MIT
#pragma once

#include "model/DorvError.h"
#include "platform/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The plain pixel buffer that libwebp and the engine take: width x height
// pixels, rows top to bottom packed at width * 4 bytes, bytes red, green,
// blue, alpha, sRGB, not premultiplied; the fourth byte is 255 for an image
// without alpha.
namespace RGBAPixels {

// Whether the image's alpha layout carries alpha.
bool hasAlpha(const DorvPlatform::Bitmap& image);

// Whether every pixel's fourth byte is 255: the image's own bytes are then
// exactly what `withPixels` would render, whatever its alpha layout.
bool isOpaque(const DorvPlatform::Bitmap& image);

// Un-premultiplies whole RGBA pixels in place: alpha 0 clears the colour,
// alpha 255 keeps it, else each colour becomes min(255, value * 255 / alpha)
// rounded down. A trailing partial pixel is left alone.
void unpremultiply(std::span<uint8_t> pixels);

// The same from `source` into `target`, which holds at least as many bytes;
// `target` may be unfilled.
void unpremultiply(std::span<const uint8_t> source, std::span<uint8_t> target);

// Renders `image` into a fresh buffer (drawn premultiplied and then
// un-premultiplied when it has alpha, drawn opaque when it has none) and
// returns what `body(bytes, bytesPerRow, hasAlpha)` returns; `bytes` is a
// std::span<uint8_t> that lives only while the body runs. Throws
// DorvError::renderFailed when the buffer cannot be drawn, and passes on
// whatever the body throws.
template <class Body> auto withPixels(const DorvPlatform::Bitmap& image, Body&& body)
{
    using namespace DorvPlatform;
    const bool alpha = hasAlpha(image);
    if (image.width < 1 || image.height < 1)
        throw DorvError::renderFailed();
    const size_t bytesPerRow = size_t(image.width) * 4;
    if (image.alphaInfo == AlphaInfo::premultipliedLast) {
        // Drawn over a clear buffer, premultiplied pixels land as they are.
        PixelBytes buffer(bytesPerRow * size_t(image.height));
        unpremultiply(image.pixels, buffer);
        return body(std::span<uint8_t>(buffer), bytesPerRow, alpha);
    }
    std::vector<uint8_t> buffer(bytesPerRow * size_t(image.height), 0);
    auto context = BitmapContext::create(buffer, image.width, image.height, bytesPerRow,
                                         alpha ? AlphaInfo::premultipliedLast : AlphaInfo::noneSkipLast);
    if (!context)
        throw DorvError::renderFailed();
    context->draw(image);
    if (alpha)
        unpremultiply(buffer);
    return body(std::span<uint8_t>(buffer), bytesPerRow, alpha);
}

} // namespace RGBAPixels
