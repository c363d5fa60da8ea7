// SPDX-License-Identifier: MIT
#pragma once

#include "encoders/EncoderAvailability.h"
#include "encoders/ImageEncoder.h"
#include "model/OutputFormat.h"

#include <QList>

#include <map>
#include <memory>

// The plain encoder of each format and, apart from them, the engine's
// automatic-quality encoders, with the rules that choose between them. An
// immutable value: built once at start, copied into the session and the
// staging queue, read from every staging job at once. Availability is never
// cached here; every choice asks the encoder, so an engine that cannot be
// loaded sends automatic outputs to the plain encoder of their format.
class EncoderRegistry {
public:
    using EncoderRef = std::shared_ptr<const ImageEncoder>;

    // Keys each list by the encoders' formats; a list holds at most one
    // encoder per format (a later duplicate is ignored).
    EncoderRegistry(const QList<EncoderRef>& encoders, const QList<EncoderRef>& autoEncoders);

    // ImageIOEncoder for jpeg, png, heic, avif and gif, WebPEncoder for webp;
    // no automatic encoders. Built once, on first use.
    static const EncoderRegistry& standard();

    // The engine's automatic encoders: DorvlibAutoEncoder for webp and png,
    // DorvlibGIFEncoder for gif.
    static QList<EncoderRef> engineEncoders();

    // The registry of the process: standard() with engineEncoders().
    static EncoderRegistry ofProcess();

    // The receiver's plain encoders with `autoEncoders` as the automatic ones
    // (the receiver's automatic encoders are not kept).
    EncoderRegistry withAutoEncoders(const QList<EncoderRef>& autoEncoders) const;

    // The automatic encoder of the format when asked for and available, else
    // the plain one. Throws encoderUnavailable when the plain encoder is
    // unavailable or missing.
    std::shared_ptr<const ImageEncoder> encoder(OutputFormat format, bool automatic) const;

    // The automatic encoder of the format when it animates and is available
    // (whatever the output's automatic setting), else the plain one when it
    // animates. Throws encoderUnavailable as encoder() does, or
    // animationUnsupported.
    std::shared_ptr<const AnimationEncoder> animationEncoder(OutputFormat format) const;

    // The plain encoder's availability; without one, unavailable with "No
    // encoder registered for <display name>.".
    EncoderAvailability availability(OutputFormat format) const;

    bool hasAvailableAutoEncoder(OutputFormat format) const;

    // The formats in menu order whose availability is available.
    QList<OutputFormat> availableFormats() const;

    static QString noEncoderReason(OutputFormat format);

private:
    using Map = std::map<OutputFormat::Value, EncoderRef>;
    static Map keyed(const QList<EncoderRef>& list);
    static EncoderRef find(const Map& map, OutputFormat format);

    Map encoders_;
    Map autoEncoders_;
};
