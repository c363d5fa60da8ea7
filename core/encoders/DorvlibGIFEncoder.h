// SPDX-License-Identifier: MIT
#pragma once

#include "encoders/DorvlibAutoEncoder.h"
#include "encoders/ImageEncoder.h"

#include <cstddef>
#include <cstdint>
#include <exception>

// GIF through the engine: stills with automatic quality, and every animated
// GIF while the engine is available. Frames reach the engine through a
// callback; an animation whose transparency the engine refuses is written by
// the platform's GIF writer instead. A plain value.
class DorvlibGIFEncoder final : public AnimationEncoder {
public:
    explicit DorvlibGIFEncoder(
        DorvlibAutoEncoder::VersionQuery versionQuery = DorvlibAutoEncoder::defaultVersionQuery())
        : versionQuery_(versionQuery)
    {
    }

    OutputFormat format() const override { return OutputFormat::gif; }
    EncoderAvailability availability() const override { return DorvlibAutoEncoder::availability(versionQuery_); }

    // A still GIF by the engine's bake-off; soft transparency is refused with
    // encoderUnavailable. The quality is ignored.
    QByteArray encode(const DorvPlatform::Bitmap& image, double quality) const override;

    // Every frame must have the first frame's size (1 to 65535 a side) and
    // the loop count must be 0 to 65535, else encodeFailed before the engine
    // is called. A failure inside the frame callback (a cancellation of the
    // current job included) is what the call throws. The quality reaches only
    // the fallback writer.
    QByteArray encodeAnimation(const AnimatedImage& animation, double quality) const override;

    // What the frame callback reads from and where it keeps its failure.
    struct GIFReader {
        const AnimatedImage& animation;
        std::exception_ptr error;
    };

    // The engine's frame source over a GIFReader: renders frame `index` into
    // `dst` (opaque frames get alpha 255), stores its delay in hundredths
    // (rounded, halves away from zero; 1 to 65535) and returns 0; returns 1
    // after keeping the failure in the reader, or at once for NULL arguments.
    static int32_t gifFrameCallback(void* ctx, size_t index, uint8_t* dst, size_t dstLength, uint16_t* delay);

private:
    DorvlibAutoEncoder::VersionQuery versionQuery_;
};
