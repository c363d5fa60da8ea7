// SPDX-License-Identifier: MIT
#include "encoders/WebPEncoder.h"

#include "encoders/RGBAPixels.h"
#include "platform/TransparentFill.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using namespace DorvPlatform;

namespace {

// Turns bitmaps into WebP bytes with libwebp. A still is rendered by withPixels, imported into a
// picture and encoded into a memory writer. An animation sends each frame through the same
// rendering and import, then to an animation encoder that assembles the file at the end. Objects
// that own libwebp memory sit under guards, so fail(), which throws the single error used
// throughout, releases them as the stack unwinds.
[[noreturn]] void fail()
{
    throw DorvError::encodeFailed(OutputFormat::webp);
}

// The picture itself lives on the stack; the deleter releases just the memory libwebp attached to
// it. The writer and data guards below work the same way.
struct PictureDeleter {
    void operator()(WebPPicture* picture) const { WebPPictureFree(picture); }
};
using PictureGuard = std::unique_ptr<WebPPicture, PictureDeleter>;

struct MemoryWriterDeleter {
    void operator()(WebPMemoryWriter* writer) const { WebPMemoryWriterClear(writer); }
};
using MemoryWriterGuard = std::unique_ptr<WebPMemoryWriter, MemoryWriterDeleter>;

// Here libwebp allocated the object itself, so the deleter frees the whole encoder.
struct AnimEncoderDeleter {
    void operator()(WebPAnimEncoder* encoder) const { WebPAnimEncoderDelete(encoder); }
};
using AnimEncoderGuard = std::unique_ptr<WebPAnimEncoder, AnimEncoderDeleter>;

struct DataDeleter {
    void operator()(WebPData* data) const { WebPDataClear(data); }
};
using DataGuard = std::unique_ptr<WebPData, DataDeleter>;

bool withinSide(qint64 side)
{
    return side >= 1 && side <= WebPEncoder::maximumSide;
}

// The default preset at 75, then only the quality replaced. Threads change
// no byte of the file: libwebp then encodes the alpha plane beside the
// colour instead of after it.
WebPConfig configuration(double quality)
{
    WebPConfig config;
    if (!WebPConfigInit(&config))
        fail();
    config.quality = float(std::clamp(quality, 0.0, 1.0) * 100.0);
    config.thread_level = 1;
    if (!WebPValidateConfig(&config))
        fail();
    return config;
}

// Imports `height` rows of pixels into an initialised picture. The
// caller guards the picture before importing, so it is freed on failure.
void importPixels(WebPPicture& picture, std::span<const uint8_t> pixels, size_t bytesPerRow, bool hasAlpha,
                  qint64 height)
{
    if (bytesPerRow > size_t(std::numeric_limits<int>::max()) || pixels.size() < bytesPerRow * size_t(height))
        fail();
    const int stride = int(bytesPerRow);
    const int imported = hasAlpha ? WebPPictureImportRGBA(&picture, pixels.data(), stride)
                                  : WebPPictureImportRGBX(&picture, pixels.data(), stride);
    if (!imported)
        fail();
}

// `argb` for the animation encoder, which takes ARGB frames. A still's
// picture is YUV: libwebp then imports the pixels straight into the planes
// it encodes, as it would convert an ARGB copy of them, without that copy.
WebPPicture newPicture(qint64 width, qint64 height, bool argb)
{
    WebPPicture picture;
    if (!WebPPictureInit(&picture))
        fail();
    picture.use_argb = argb ? 1 : 0;
    picture.width = int(width);
    picture.height = int(height);
    return picture;
}

// Milliseconds rounded to the nearest whole number, halves away from zero.
int timestampOf(double milliseconds)
{
    const double rounded = std::round(milliseconds);
    // Must come before the cast, since converting an out-of-range double to int is undefined. The
    // upper limit is a little under 25 days.
    if (!std::isfinite(rounded) || rounded < 0 || rounded > double(std::numeric_limits<int>::max()))
        fail();
    return int(rounded);
}

// Whether any pixel of the frame is less than opaque.
bool hasTransparency(const Bitmap& image)
{
    if (!hasAlpha(image.alphaInfo))
        return false;
    for (size_t i = 3; i < image.pixels.size(); i += 4) {
        if (image.pixels[i] != 255)
            return true;
    }
    return false;
}

// WebPAnimEncoder crops each frame to the rectangle that differs from the
// canvas before it, and the muxer takes the file's alpha flag from the
// cropped frames alone: transparency that lies outside every cropped frame
// (the clear border of a first frame) leaves the flag unset, and readers
// that trust it show that canvas black. No muxer call sets the flag, so it
// is set in the assembled file's VP8X chunk.
void markAlpha(QByteArray& file)
{
    constexpr qsizetype flagsOffset = 20; // RIFF header, "VP8X", chunk size
    constexpr char alphaFlag = 0x10;
    if (file.size() <= flagsOffset || !file.startsWith("RIFF") || file.mid(8, 8) != "WEBPVP8X")
        fail();
    file[flagsOffset] = char(file[flagsOffset] | alphaFlag);
}

} // namespace

EncoderAvailability WebPEncoder::availability() const
{
    if (WebPGetEncoderVersion() > 0)
        return EncoderAvailability::available();
    return EncoderAvailability::unavailable(QStringLiteral("The bundled WebP encoder failed to load."));
}

QByteArray WebPEncoder::encode(const Bitmap& image, double quality) const
{
    // A reference that owns nothing: dropping it leaves the image alone.
    return encodeTaking(BitmapRef(BitmapRef(), &image), quality);
}

QByteArray WebPEncoder::encodeTaking(BitmapRef image, double quality) const
{
    if (!image || !withinSide(image->width) || !withinSide(image->height))
        fail();
    const qint64 width = image->width;
    const qint64 height = image->height;
    WebPConfig config = configuration(quality);
    WebPPicture picture = newPicture(width, height, false);
    PictureGuard pictureGuard(&picture);
    // An opaque bitmap's bytes are already the rows libwebp takes: no copy.
    // RGBX rows are read without their fourth byte, so a layout without
    // alpha needs no scan.
    if (!RGBAPixels::hasAlpha(*image) || RGBAPixels::isOpaque(*image)) {
        importPixels(picture, image->pixels, image->bytesPerRow(), false, height);
    } else {
        RGBAPixels::withPixels(*image, [&](std::span<uint8_t> pixels, size_t bytesPerRow, bool hasAlpha) {
            if (hasAlpha)
                fillTransparentColour(pixels, width, height);
            importPixels(picture, pixels, bytesPerRow, hasAlpha, height);
            return 0;
        });
    }
    image.reset();
    return encodeImported(picture, config);
}

QByteArray WebPEncoder::encodePicture(std::span<const uint8_t> pixels, size_t bytesPerRow, bool hasAlpha, qint64 width,
                                      qint64 height, double quality)
{
    if (!withinSide(width) || !withinSide(height))
        fail();
    WebPConfig config = configuration(quality);
    WebPPicture picture = newPicture(width, height, false);
    PictureGuard pictureGuard(&picture);
    importPixels(picture, pixels, bytesPerRow, hasAlpha, height);
    return encodeImported(picture, config);
}

QByteArray WebPEncoder::encodeImported(WebPPicture& picture, const WebPConfig& config)
{
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    MemoryWriterGuard writerGuard(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    if (!WebPEncode(&config, &picture) || writer.size == 0)
        fail();
    return QByteArray(reinterpret_cast<const char*>(writer.mem), qsizetype(writer.size));
}

QByteArray WebPEncoder::encodeAnimation(const AnimatedImage& animation, double quality) const
{
    if (animation.frames.isEmpty() || !animation.frames.front().image)
        fail();
    const qint64 width = animation.frames.front().image->width;
    const qint64 height = animation.frames.front().image->height;
    if (!withinSide(width) || !withinSide(height))
        fail();
    if (animation.loopCount < 0 || animation.loopCount > std::numeric_limits<int>::max())
        fail();

    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options))
        fail();
    options.anim_params.loop_count = int(animation.loopCount);
    AnimEncoderGuard encoder(WebPAnimEncoderNew(int(width), int(height), &options));
    if (!encoder)
        fail();

    double t = 0;
    bool transparent = false;
    for (const AnimationFrame& frame : animation.frames) {
        if (!frame.image || frame.image->width != width || frame.image->height != height)
            fail();
        transparent = transparent || hasTransparency(*frame.image);
        addFrame(*frame.image, encoder.get(), timestampOf(t), quality);
        t += frame.delay * 1000.0;
    }
    if (!WebPAnimEncoderAdd(encoder.get(), nullptr, timestampOf(t), nullptr))
        fail();

    WebPData data;
    WebPDataInit(&data);
    DataGuard dataGuard(&data);
    if (!WebPAnimEncoderAssemble(encoder.get(), &data) || data.size == 0)
        fail();
    QByteArray file(reinterpret_cast<const char*>(data.bytes), qsizetype(data.size));
    if (transparent)
        markAlpha(file);
    return file;
}

void WebPEncoder::addFrame(const Bitmap& image, WebPAnimEncoder* encoder, int timestamp, double quality)
{
    RGBAPixels::withPixels(image, [&](std::span<uint8_t> pixels, size_t bytesPerRow, bool hasAlpha) {
        if (hasAlpha)
            fillTransparentColour(pixels, image.width, image.height);
        WebPConfig config = configuration(quality);
        WebPPicture picture = newPicture(image.width, image.height, true);
        PictureGuard pictureGuard(&picture);
        importPixels(picture, pixels, bytesPerRow, hasAlpha, image.height);
        if (!WebPAnimEncoderAdd(encoder, &picture, timestamp, &config))
            fail();
        return 0;
    });
}
