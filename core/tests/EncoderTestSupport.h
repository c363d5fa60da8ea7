// SPDX-License-Identifier: MIT
#pragma once

#include "encoders/ImageIOEncoder.h"
#include "encoders/WebPEncoder.h"
#include "model/DorvError.h"

#include <gtest/gtest.h>
#include <vips/vips8>

#include <memory>

namespace encodertest {

// A gradient bitmap; with alpha, the left column is fully transparent and
// alpha rises to the right (straight alpha). `seed` varies the colours.
inline DorvPlatform::BitmapRef gradient(qint64 width, qint64 height, bool alpha, int seed = 0)
{
    std::vector<uint8_t> pixels;
    for (qint64 y = 0; y < height; ++y) {
        for (qint64 x = 0; x < width; ++x) {
            const uint8_t a = alpha ? uint8_t(x * 255 / std::max<qint64>(1, width - 1)) : 255;
            pixels.insert(pixels.end(), {uint8_t((x * 7 + seed * 50) % 256), uint8_t((y * 5 + seed * 30) % 256),
                                         uint8_t((x + y) % 256), a});
        }
    }
    return DorvPlatform::Bitmap::make(width, height,
                                      alpha ? DorvPlatform::AlphaInfo::last : DorvPlatform::AlphaInfo::noneSkipLast,
                                      std::move(pixels));
}

// Decodes encoded bytes with libvips directly (independent of the code
// under test); `pages` -1 reads every frame.
inline vips::VImage decoded(const QByteArray& bytes, int pages = 1)
{
    if (vips_init("dorv-tests") != 0)
        throw std::runtime_error("libvips did not start");
    return vips::VImage::new_from_buffer(bytes.constData(), size_t(bytes.size()), "",
                                         pages == 1 ? nullptr : vips::VImage::option()->set("n", pages));
}

// Runs `body` and returns the DorvError it throws; fails the test when it
// throws nothing.
template <class Body> std::optional<DorvError> errorOf(Body&& body)
{
    try {
        body();
    } catch (const DorvError& error) {
        return error;
    }
    ADD_FAILURE() << "no DorvError thrown";
    return std::nullopt;
}

// The registry as the process builds it, without the engine's encoders:
// ImageIOEncoder for every format but WebP, WebPEncoder for WebP.
struct PlainRegistry {
    std::shared_ptr<const ImageEncoder> encoder(OutputFormat format, bool) const
    {
        std::shared_ptr<const ImageEncoder> chosen;
        if (format == OutputFormat::webp)
            chosen = std::make_shared<WebPEncoder>();
        else
            chosen = std::make_shared<ImageIOEncoder>(format);
        if (const auto reason = chosen->availability().reason())
            throw DorvError::encoderUnavailable(format, *reason);
        return chosen;
    }
    std::shared_ptr<const AnimationEncoder> animationEncoder(OutputFormat format) const
    {
        auto chosen = std::dynamic_pointer_cast<const AnimationEncoder>(encoder(format, false));
        if (!chosen)
            throw DorvError::animationUnsupported(format);
        return chosen;
    }
};

} // namespace encodertest
