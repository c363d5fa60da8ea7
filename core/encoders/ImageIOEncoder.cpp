// SPDX-License-Identifier: MIT
#include "encoders/ImageIOEncoder.h"

#include "encoders/RGBAPixels.h"
#include "platform/ImageDestination.h"

#include <algorithm>

using namespace DorvPlatform;

namespace {

// Writes stills and animations through the platform's ImageDestination and reports failures as
// DorvError. Both paths keep one order: check that the writer knows the format, create a
// destination for a stated number of images, add them, finalize, then copy the bytes out. Stills
// take two more steps before that, a size check and, for JPEG with alpha, flattening onto white.
std::string typeIdentifier(OutputFormat format)
{
    return format.typeIdentifier().toStdString();
}

QByteArray bytesOf(const ImageDestination& destination)
{
    const auto& data = destination.data();
    // This constructor copies the bytes, so the result outlives the destination.
    return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
}

// An opaque copy of `image` over opaque white.
BitmapRef flattenedOntoWhite(const Bitmap& image)
{
    // Unfilled: the fill below writes every byte.
    PixelBytes buffer(image.bytesPerRow() * size_t(image.height));
    auto context =
        BitmapContext::create(buffer, image.width, image.height, image.bytesPerRow(), AlphaInfo::noneSkipLast);
    if (!context)
        throw DorvError::renderFailed();
    context->fill({1, 1, 1, 1});
    context->draw(image);
    // The buffer is packed at the bitmap's own row length: it becomes the
    // bitmap as it is, without the copy makeImage() would take.
    BitmapRef flattened = Bitmap::make(image.width, image.height, AlphaInfo::noneSkipLast, std::move(buffer));
    if (!flattened)
        throw DorvError::renderFailed();
    return flattened;
}

QString sizeRefusedReason(qint64 width, qint64 height, qint64 longest)
{
    return QStringLiteral(
               "its encoder can't write an image of %1 × %2 pixels (at most %3 pixels a side for this shape).")
        .arg(width)
        .arg(height)
        .arg(longest);
}

} // namespace

QString ImageIOEncoder::unavailableReason(OutputFormat format)
{
    return QStringLiteral("libvips on this system can't write ") + format.displayName() + QStringLiteral(".");
}

EncoderAvailability ImageIOEncoder::availability() const
{
    return availability(format_);
}

EncoderAvailability ImageIOEncoder::availability(OutputFormat format)
{
    if (writableTypeIdentifiers().contains(typeIdentifier(format)))
        return EncoderAvailability::available();
    return EncoderAvailability::unavailable(unavailableReason(format));
}

QByteArray ImageIOEncoder::encode(const Bitmap& image, double quality) const
{
    // A reference that owns nothing: dropping it leaves the image alone.
    return encodeTaking(BitmapRef(BitmapRef(), &image), quality);
}

QByteArray ImageIOEncoder::encodeTaking(BitmapRef image, double quality) const
{
    const EncoderAvailability available = availability();
    if (!available.isAvailable())
        throw DorvError::encoderUnavailable(format_, *available.reason());

    // An encoder that cannot write a size may still write a file with no
    // image in it: refuse such sizes before any encoding work.
    const auto longest = longestWritableSide(typeIdentifier(format_), image->width, image->height);
    if (longest && std::max(image->width, image->height) > *longest)
        throw DorvError::encoderUnavailable(format_, sizeRefusedReason(image->width, image->height, *longest));

    if (format_ == OutputFormat::jpeg && RGBAPixels::hasAlpha(*image))
        image = flattenedOntoWhite(*image);

    auto destination = ImageDestination::createWithData(typeIdentifier(format_), 1);
    if (!destination)
        throw DorvError::encodeFailed(format_);
    DestinationImageProperties properties;
    if (format_.supportsQuality())
        properties.lossyCompressionQuality = std::clamp(quality, 0.0, 1.0);
    destination->addImage(std::move(image), properties);
    if (!destination->finalize() || destination->data().empty())
        throw DorvError::encodeFailed(format_);
    return bytesOf(*destination);
}

QByteArray ImageIOEncoder::encodeAnimation(const AnimatedImage& animation, double) const
{
    return encodeAnimation(animation.frames, animation.loopCount, format_);
}

QByteArray ImageIOEncoder::encodeAnimation(const QList<AnimationFrame>& frames, qint64 loopCount, OutputFormat format)
{
    if (format != OutputFormat::gif && format != OutputFormat::webp)
        throw DorvError::animationUnsupported(format);
    const EncoderAvailability available = availability(format);
    if (!available.isAvailable())
        throw DorvError::encoderUnavailable(format, *available.reason());
    if (frames.isEmpty())
        throw DorvError::encodeFailed(format);

    auto destination = ImageDestination::createWithData(typeIdentifier(format), frames.size());
    if (!destination)
        throw DorvError::encodeFailed(format);
    destination->setProperties({loopCount});
    for (const AnimationFrame& frame : frames)
        destination->addImage(frame.image, {std::nullopt, frame.delay, frame.delay});
    if (!destination->finalize() || destination->data().empty())
        throw DorvError::encodeFailed(format);
    return bytesOf(*destination);
}
