// SPDX-License-Identifier: MIT
#include "encoders/DorvlibGIFEncoder.h"

#include "encoders/ImageIOEncoder.h"
#include "encoders/RGBAPixels.h"
#include "model/Cancelled.h"
#include "model/DorvError.h"
#include "model/TaskCancellation.h"

#include <dorvlib.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Sends stills to the automatic encoder and animations to the engine, which pulls frames one at a
// time through a C callback. encodeAnimation checks the whole animation first, then shares a
// stack-held GIFReader with the callback. The callback cannot throw across the C boundary, so it
// stores its exception there and returns 1, and encodeAnimation rethrows it once the engine has
// returned.
constexpr qint64 maxAnimationSide = 65535;
constexpr qint64 maxLoopCount = 65535;

struct AnimationFree {
    void operator()(DorvlibAnimation* handle) const { dorvlib_animation_free(handle); }
};
using AnimationHandle = std::unique_ptr<DorvlibAnimation, AnimationFree>;

} // namespace

QByteArray DorvlibGIFEncoder::encode(const DorvPlatform::Bitmap& image, double quality) const
{
    // Stills therefore follow that encoder's smaller limit of 16383 pixels a side, not the
    // animation limit above.
    return DorvlibAutoEncoder(OutputFormat::gif, versionQuery_).encode(image, quality);
}

QByteArray DorvlibGIFEncoder::encodeAnimation(const AnimatedImage& animation, double) const
{
    const DorvError failed = DorvError::encodeFailed(OutputFormat::gif);
    if (animation.frames.isEmpty())
        throw failed;
    const DorvPlatform::BitmapRef& first = animation.frames.front().image;
    if (!first)
        throw failed;
    const qint64 width = first->width, height = first->height;
    if (width < 1 || width > maxAnimationSide || height < 1 || height > maxAnimationSide)
        throw failed;
    if (animation.loopCount < 0 || animation.loopCount > maxLoopCount)
        throw failed;
    // Checking every frame up front also lets the callback dereference frame.image without a null
    // test.
    for (const AnimationFrame& frame : animation.frames)
        if (!frame.image || frame.image->width != width || frame.image->height != height)
            throw failed;

    GIFReader reader{animation, nullptr};
    DorvlibAnimation* raw = nullptr;
    const DorvlibStatus status = dorvlib_encode_gif_animation(
        static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<size_t>(animation.frames.size()),
        static_cast<int32_t>(animation.loopCount), &gifFrameCallback, &reader, &raw);
    // Owned before the rethrow below, so an animation returned alongside a callback failure is
    // still freed.
    AnimationHandle handle(raw);

    // A cancellation or a frame failure outranks whatever status it caused.
    if (reader.error)
        std::rethrow_exception(reader.error);
    if (status == DORVLIB_STATUS_OK && handle) {
        size_t length = 0;
        const uint8_t* bytes = dorvlib_animation_bytes(handle.get(), &length);
        if (bytes == nullptr || length == 0)
            throw failed;
        return QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length));
    }
    // Reached only when the callback kept no error, so a cancelled job does not start over in the
    // fallback writer.
    if (status == DORVLIB_STATUS_TRANSPARENCY)
        return ImageIOEncoder::encodeAnimation(animation.frames, animation.loopCount, OutputFormat::gif);
    throw failed;
}

int32_t DorvlibGIFEncoder::gifFrameCallback(void* ctx, size_t index, uint8_t* dst, size_t dstLength, uint16_t* delay)
{
    // Without a context there is nowhere to keep an exception, so the caller learns of this stop
    // only through the engine's status.
    if (ctx == nullptr || dst == nullptr || delay == nullptr)
        return 1;
    auto& reader = *static_cast<GIFReader*>(ctx);
    // Nothing may unwind into the engine: every failure is kept and reported
    // as a stop.
    try {
        if (TaskCancellation::isCancelled())
            throw Cancelled();
        if (index >= static_cast<size_t>(reader.animation.frames.size()))
            throw DorvError::encodeFailed(OutputFormat::gif);
        const AnimationFrame& frame = reader.animation.frames.at(static_cast<qsizetype>(index));
        // The delay is in seconds: 0.1 gives 10, while 0.004 rounds to 0 and is refused below.
        const double hundredths = std::round(frame.delay * 100.0);
        // The finite test is needed because NaN compares false with both bounds and would
        // otherwise reach the integer cast.
        if (!std::isfinite(hundredths) || hundredths < 1 || hundredths > 65535)
            throw DorvError::encodeFailed(OutputFormat::gif);

        RGBAPixels::withPixels(*frame.image, [&](std::span<uint8_t> pixels, size_t, bool hasAlpha) {
            // The engine sized dst for the declared width and height; a buffer of another length
            // would make the copy overrun one side or leave part of dst unwritten.
            if (pixels.size() != dstLength)
                throw DorvError::encodeFailed(OutputFormat::gif);
            std::memcpy(dst, pixels.data(), dstLength);
            // Sets every fourth byte, at 3, 7, 11 and so on, in the engine's buffer rather than in
            // the source pixels.
            if (!hasAlpha)
                for (size_t i = 3; i < dstLength; i += 4)
                    dst[i] = 255;
            return 0;
        });
        *delay = static_cast<uint16_t>(hundredths);
        return 0;
    } catch (...) {
        // Catches Cancelled as well as DorvError, so the caller gets back the original exception
        // type.
        reader.error = std::current_exception();
        return 1;
    }
}
