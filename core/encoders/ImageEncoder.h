// SPDX-License-Identifier: MIT
#pragma once

#include "encoders/EncoderAvailability.h"
#include "model/AnimatedImage.h"
#include "model/OutputFormat.h"
#include "platform/Bitmap.h"

#include <QByteArray>

// The interface every encoder implements. Encoders keep no state between
// calls, so one instance may encode on several threads at once; every call
// is synchronous.
class ImageEncoder {
public:
    virtual ~ImageEncoder() = default;

    // The format the encoder writes.
    virtual OutputFormat format() const = 0;

    // Whether the encoder can work here; may be worked out at every call.
    virtual EncoderAvailability availability() const = 0;

    // Encodes a decoded still at a quality from 0.1 to 1.0 (ignored by
    // encoders without a quality setting). Returns the file bytes; throws
    // DorvError.
    virtual QByteArray encode(const DorvPlatform::Bitmap& image, double quality) const = 0;

    // `encode`, given the caller's reference to the image: an encoder that
    // takes the pixels into buffers of its own drops the reference then, so
    // a bitmap no one else holds is freed before the encoding work starts.
    virtual QByteArray encodeTaking(DorvPlatform::BitmapRef image, double quality) const
    {
        return encode(*image, quality);
    }
};

// An encoder that also writes animations.
class AnimationEncoder : public ImageEncoder {
public:
    // Encodes every frame of `animation` with its delay and the animation's
    // loop count. Returns the file bytes; throws DorvError.
    virtual QByteArray encodeAnimation(const AnimatedImage& animation, double quality) const = 0;
};
