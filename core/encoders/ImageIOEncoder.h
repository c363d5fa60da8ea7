// SPDX-License-Identifier: MIT
#pragma once

#include "encoders/ImageEncoder.h"

#include <QList>

// The plain encoder of every format the platform's image writer produces:
// JPEG, PNG, HEIC, AVIF and GIF stills, and GIF animations. A plain value;
// one instance encodes on several threads at once.
class ImageIOEncoder final : public AnimationEncoder {
public:
    explicit ImageIOEncoder(OutputFormat format) : format_(format) {}

    OutputFormat format() const override { return format_; }

    // Available when the platform's writer can write the format (its
    // writable types are read once per process).
    EncoderAvailability availability() const override;
    static EncoderAvailability availability(OutputFormat format);

    // JPEG flattens an image with alpha onto white first. The quality,
    // limited to 0...1, is passed for the formats that have one.
    QByteArray encode(const DorvPlatform::Bitmap& image, double quality) const override;
    // HEIC and AVIF let the image go once libheif holds its own copy.
    QByteArray encodeTaking(DorvPlatform::BitmapRef image, double quality) const override;

    // The quality is ignored.
    QByteArray encodeAnimation(const AnimatedImage& animation, double quality) const override;

    // Writes `frames` with their delays and `loopCount` in `format`, which
    // must be GIF or WebP (checked before anything else). Frames are written
    // as they are. Throws DorvError.
    static QByteArray encodeAnimation(const QList<AnimationFrame>& frames, qint64 loopCount, OutputFormat format);

    // The reason given when the writer cannot write `format`.
    static QString unavailableReason(OutputFormat format);

private:
    OutputFormat format_;
};
