// SPDX-License-Identifier: MIT
#pragma once

#include "encoders/ImageEncoder.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>

// Automatic quality for WebP and PNG stills: the engine encodes the image
// several ways and keeps the most faithful candidate. The engine is linked at
// load time; it counts as unavailable when its WebP version query comes back
// empty. A plain value; one instance encodes on several threads at once.
class DorvlibAutoEncoder final : public ImageEncoder {
public:
    // The engine's version query (dorvlib_libwebp_version's shape); tests
    // stand in for it to play an engine that failed to load.
    using VersionQuery = void (*)(char* dst, std::size_t cap);

    explicit DorvlibAutoEncoder(OutputFormat format, VersionQuery versionQuery = defaultVersionQuery());

    OutputFormat format() const override { return format_; }

    // Asked anew at every call.
    EncoderAvailability availability() const override;
    static EncoderAvailability availability(VersionQuery versionQuery);
    static QString unavailableReason(); // "The dorvlib engine failed to load."

    // Encodes a still of 1 to 16383 pixels a side (else encodeFailed) in the
    // encoder's format; the quality is ignored. Throws DorvError.
    QByteArray encode(const DorvPlatform::Bitmap& image, double quality) const override;

    // The engine call for one rendered buffer (RGBA, not premultiplied, rows
    // packed) of `image`'s size. Status 6 is encoderUnavailable with the
    // soft-transparency reason; any other failure, or empty bytes,
    // encodeFailed. The result is the app's own copy of the bytes.
    static QByteArray encodeStill(std::span<const std::uint8_t> pixels, OutputFormat format,
                                  const DorvPlatform::Bitmap& image);

    // The reason a still GIF with soft transparency is refused.
    static QString softTransparencyReason();

    static VersionQuery defaultVersionQuery();

private:
    OutputFormat format_;
    VersionQuery versionQuery_;
};
