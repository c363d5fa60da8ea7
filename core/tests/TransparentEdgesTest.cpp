// SPDX-License-Identifier: MIT
#include "EncoderTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using namespace encodertest;
using DorvPlatform::AlphaInfo;
using DorvPlatform::Bitmap;

constexpr int side = 32;

bool onRing(int x, int y)
{
    return std::lround(std::hypot(x - 15.5, y - 15.5)) == 10;
}

// A 1-pixel red ring on full transparency, premultiplied as renders are.
DorvPlatform::BitmapRef redRing()
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (onRing(x, y))
                pixels.insert(pixels.end(), {255, 0, 0, 255});
            else
                pixels.insert(pixels.end(), {0, 0, 0, 0});
        }
    }
    return Bitmap::make(side, side, AlphaInfo::premultipliedLast, std::move(pixels));
}

// Lossy outputs give fully transparent pixels the colour of the visible
// ones around them, so the edge of the visible pixels keeps its colour;
// lossless ones keep black there.
TEST(TransparentEdges, VisiblePixelsBesideTransparencyKeepTheirColour)
{
    struct Case {
        std::string name;
        std::function<QByteArray(const Bitmap&)> encode;
        bool lossy;
    };
    const Case cases[] = {
        {"webp", [](const Bitmap& b) { return WebPEncoder().encode(b, 0.8); }, true},
        {"animated webp",
         [](const Bitmap& b) {
             const auto frame = std::make_shared<Bitmap>(b);
             return WebPEncoder().encodeAnimation(AnimatedImage{{{frame, 0.1}, {frame, 0.1}}, 0}, 0.8);
         },
         true},
        {"avif", [](const Bitmap& b) { return ImageIOEncoder(OutputFormat::avif).encode(b, 0.8); }, true},
        {"heic", [](const Bitmap& b) { return ImageIOEncoder(OutputFormat::heic).encode(b, 0.8); }, true},
        {"png", [](const Bitmap& b) { return ImageIOEncoder(OutputFormat::png).encode(b, 0.8); }, false},
    };
    const auto ring = redRing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // libvips reads the bytes in place: they must outlive the image.
        const QByteArray bytes = c.encode(*ring);
        vips::VImage image = decoded(bytes);
        ASSERT_EQ(image.bands(), 4);
        image = image.cast(VIPS_FORMAT_UCHAR);
        size_t size = 0;
        const std::unique_ptr<void, decltype(&g_free)> memory(image.write_to_memory(&size), &g_free);
        ASSERT_EQ(size, size_t(side * side * 4));
        const auto* decodedPixels = static_cast<const uint8_t*>(memory.get());
        int edgeError = 0;
        for (int i = 0; i < side * side; ++i) {
            const uint8_t* p = decodedPixels + i * 4;
            if (onRing(i % side, i / side)) {
                edgeError = std::max({edgeError, 255 - p[0], int(p[1]), int(p[2])});
            } else if (!c.lossy) {
                EXPECT_EQ(p[0] + p[1] + p[2] + p[3], 0) << "pixel " << i;
            }
        }
        EXPECT_LE(edgeError, 4);
    }
}

} // namespace
