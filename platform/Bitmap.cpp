// SPDX-License-Identifier: MIT
#include "Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace DorvPlatform {
namespace {

// Makes packed RGBA bitmaps and draws into pixel buffers that the caller owns. Both factories
// check sizes before any pixel is touched, and the drawing loops rely on those checks instead of
// repeating them. Drawing works on premultiplied colour, so fills and straight-alpha images are
// multiplied by their alpha on the way in. A context's rows may be padded, while a bitmap's never
// are.
uint8_t toByte(double component)
{
    // Halves round up here: 0.5 gives 127.5 and so 128.
    return uint8_t(std::lround(std::clamp(component, 0.0, 1.0) * 255.0));
}

// x * y / 255, rounded to nearest, for bytes.
uint8_t mulDiv255(unsigned x, unsigned y)
{
    // Replaces the division with shifts: 200 * 100 gives t = 20128, then (20128 + 78) >> 8 = 78,
    // as 20000 / 255 is 78.4.
    const unsigned t = x * y + 128;
    return uint8_t((t + (t >> 8)) >> 8);
}

} // namespace

bool hasAlpha(AlphaInfo alphaInfo)
{
    return alphaInfo == AlphaInfo::premultipliedLast || alphaInfo == AlphaInfo::last;
}

std::shared_ptr<const Bitmap> Bitmap::make(int64_t width, int64_t height, AlphaInfo alphaInfo, PixelBytes pixels)
{
    // Dividing the limit keeps width * height * 4 from overflowing; height is known to be at least
    // 1 by then.
    if (width < 1 || height < 1 || uint64_t(width) > SIZE_MAX / 4 / uint64_t(height) ||
        pixels.size() != size_t(width) * size_t(height) * 4) {
        return nullptr;
    }
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->alphaInfo = alphaInfo;
    bitmap->pixels = std::move(pixels);
    return bitmap;
}

std::shared_ptr<const Bitmap> Bitmap::make(int64_t width, int64_t height, AlphaInfo alphaInfo,
                                           std::span<const uint8_t> pixels)
{
    return make(width, height, alphaInfo, PixelBytes(pixels.begin(), pixels.end()));
}

std::optional<BitmapContext> BitmapContext::create(std::span<uint8_t> buffer, int64_t width, int64_t height,
                                                   size_t bytesPerRow, AlphaInfo layout)
{
    // The order matters: bytesPerRow is shown to be at least 4 before it divides. The last row
    // needs its full stride too.
    if (layout == AlphaInfo::last || width < 1 || height < 1 || uint64_t(width) > SIZE_MAX / 4 ||
        bytesPerRow < size_t(width) * 4 || uint64_t(height) > SIZE_MAX / bytesPerRow ||
        buffer.size() < bytesPerRow * size_t(height)) {
        return std::nullopt;
    }
    return BitmapContext(buffer, width, height, bytesPerRow, layout);
}

void BitmapContext::fill(const Color& color)
{
    // An opaque layout ignores the colour's alpha, which also sets the fourth byte to 255.
    const double alpha = layout_ == AlphaInfo::noneSkipLast ? 1.0 : std::clamp(color.alpha, 0.0, 1.0);
    const uint8_t pixel[4] = {toByte(color.red * alpha), toByte(color.green * alpha), toByte(color.blue * alpha),
                              toByte(alpha)};
    for (int64_t y = 0; y < height_; ++y) {
        uint8_t* row = buffer_.data() + size_t(y) * bytesPerRow_;
        for (int64_t x = 0; x < width_; ++x) {
            // Padding past width * 4 is left as it was.
            std::memcpy(row + x * 4, pixel, 4);
        }
    }
}

void BitmapContext::draw(const Bitmap& image)
{
    const int64_t width = std::min(width_, image.width);
    const int64_t height = std::min(height_, image.height);
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* source = image.pixels.data() + size_t(y) * image.bytesPerRow();
        uint8_t* target = buffer_.data() + size_t(y) * bytesPerRow_;
        for (int64_t x = 0; x < width; ++x, source += 4, target += 4) {
            // Source pixel, premultiplied.
            unsigned alpha = 255;
            uint8_t colour[3] = {source[0], source[1], source[2]};
            if (image.alphaInfo != AlphaInfo::noneSkipLast) {
                alpha = source[3];
            }
            if (image.alphaInfo == AlphaInfo::last) {
                for (auto& c : colour) {
                    c = mulDiv255(c, alpha);
                }
            }
            // Source over: a premultiplied 128 at alpha 128 over 200 keeps 127/255 of the target,
            // 100, and gives 228. The cap at 255 matters when a premultiplied colour exceeds its
            // alpha.
            const unsigned keep = 255 - alpha;
            for (int c = 0; c < 3; ++c) {
                target[c] = uint8_t(std::min(255u, unsigned(colour[c]) + mulDiv255(target[c], keep)));
            }
            target[3] =
                layout_ == AlphaInfo::noneSkipLast ? 255 : uint8_t(std::min(255u, alpha + mulDiv255(target[3], keep)));
        }
    }
}

BitmapRef BitmapContext::makeImage() const
{
    PixelBytes pixels(size_t(width_) * size_t(height_) * 4);
    const size_t rowBytes = size_t(width_) * 4;
    for (int64_t y = 0; y < height_; ++y) {
        // Copies row by row to drop the padding, and so writes every byte of the unfilled buffer.
        std::memcpy(pixels.data() + size_t(y) * rowBytes, buffer_.data() + size_t(y) * bytesPerRow_, rowBytes);
    }
    return Bitmap::make(width_, height_, layout_, std::move(pixels));
}

} // namespace DorvPlatform
