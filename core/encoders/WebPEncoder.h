// SPDX-License-Identifier: MIT
#pragma once

#include "encoders/ImageEncoder.h"

#include <cstddef>
#include <cstdint>
#include <span>

struct WebPAnimEncoder;
struct WebPConfig;
struct WebPPicture;

// The plain encoder of WebP, stills and animations, through the linked
// libwebp. A plain value; every call builds its own libwebp objects and
// frees them on every path, so one instance encodes on several threads.
class WebPEncoder final : public AnimationEncoder {
public:
    // libwebp's largest side.
    static constexpr qint64 maximumSide = 16383;

    explicit WebPEncoder(OutputFormat format = OutputFormat::webp) : format_(format) {}

    OutputFormat format() const override { return format_; }

    // Available when libwebp reports an encoder version above 0.
    EncoderAvailability availability() const override;

    QByteArray encode(const DorvPlatform::Bitmap& image, double quality) const override;

    // Drops `image` once libwebp holds the picture's planes.
    QByteArray encodeTaking(DorvPlatform::BitmapRef image, double quality) const override;

    // Encodes the rendered pixels (RGBA, or RGBX without alpha) of an image
    // of `width` x `height` at the quality limited to 0...1, times 100.
    // Throws encodeFailed (webp).
    static QByteArray encodePicture(std::span<const uint8_t> pixels, size_t bytesPerRow, bool hasAlpha, qint64 width,
                                    qint64 height, double quality);

    // Frames must all have the first frame's size; each frame runs from the
    // rounded running sum of the earlier delays (milliseconds).
    QByteArray encodeAnimation(const AnimatedImage& animation, double quality) const override;

    // Renders one frame and adds it at `timestamp` milliseconds.
    static void addFrame(const DorvPlatform::Bitmap& image, WebPAnimEncoder* encoder, int timestamp, double quality);

private:
    // Encodes a picture whose pixels are imported; the caller guards it.
    static QByteArray encodeImported(WebPPicture& picture, const WebPConfig& config);

    OutputFormat format_;
};
