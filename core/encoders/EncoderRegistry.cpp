// SPDX-License-Identifier: MIT
#include "encoders/EncoderRegistry.h"

#include "encoders/DorvlibAutoEncoder.h"
#include "encoders/DorvlibGIFEncoder.h"
#include "encoders/ImageIOEncoder.h"
#include "encoders/WebPEncoder.h"
#include "model/DorvError.h"

// Keeps two maps from format to encoder, plain and automatic, and picks from them per request.
// Lookups try the automatic map first where it applies and fall back to the plain one, whose
// absence or unavailability is what raises an error. The maps are filled at construction or on a
// fresh copy, and the lookups are const, so they change no registry state.
EncoderRegistry::EncoderRegistry(const QList<EncoderRef>& encoders, const QList<EncoderRef>& autoEncoders)
    : encoders_(keyed(encoders)), autoEncoders_(keyed(autoEncoders))
{
}

EncoderRegistry::Map EncoderRegistry::keyed(const QList<EncoderRef>& list)
{
    Map map;
    // Null entries are skipped, so a stored encoder is never null and a null from find means the
    // format has no entry. emplace leaves an existing key alone, which is why the first of two
    // encoders for a format wins.
    for (const EncoderRef& encoder : list)
        if (encoder)
            map.emplace(encoder->format().value(), encoder);
    return map;
}

EncoderRegistry::EncoderRef EncoderRegistry::find(const Map& map, OutputFormat format)
{
    const auto it = map.find(format.value());
    return it == map.end() ? nullptr : it->second;
}

const EncoderRegistry& EncoderRegistry::standard()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // the reference stays valid until the process exits.
    static const EncoderRegistry registry(
        {
            std::make_shared<ImageIOEncoder>(OutputFormat::jpeg),
            std::make_shared<ImageIOEncoder>(OutputFormat::png),
            std::make_shared<ImageIOEncoder>(OutputFormat::heic),
            std::make_shared<WebPEncoder>(),
            std::make_shared<ImageIOEncoder>(OutputFormat::avif),
            std::make_shared<ImageIOEncoder>(OutputFormat::gif),
        },
        {});
    return registry;
}

QList<EncoderRegistry::EncoderRef> EncoderRegistry::engineEncoders()
{
    return {
        std::make_shared<DorvlibAutoEncoder>(OutputFormat::webp),
        std::make_shared<DorvlibAutoEncoder>(OutputFormat::png),
        std::make_shared<DorvlibGIFEncoder>(),
    };
}

EncoderRegistry EncoderRegistry::ofProcess()
{
    return standard().withAutoEncoders(engineEncoders());
}

EncoderRegistry EncoderRegistry::withAutoEncoders(const QList<EncoderRef>& autoEncoders) const
{
    // Copying the maps copies shared pointers, so both registries use the same plain encoder
    // objects while the receiver keeps its own automatic map.
    EncoderRegistry copy = *this;
    copy.autoEncoders_ = keyed(autoEncoders);
    return copy;
}

QString EncoderRegistry::noEncoderReason(OutputFormat format)
{
    return QStringLiteral("No encoder registered for ") + format.displayName() + QLatin1Char('.');
}

std::shared_ptr<const ImageEncoder> EncoderRegistry::encoder(OutputFormat format, bool automatic) const
{
    if (automatic) {
        // An unavailable automatic encoder is passed over silently.
        if (EncoderRef chosen = find(autoEncoders_, format); chosen && chosen->availability().isAvailable())
            return chosen;
    }
    const EncoderRef plain = find(encoders_, format);
    if (!plain)
        throw DorvError::encoderUnavailable(format, noEncoderReason(format));
    // A reason is present exactly when the encoder is unavailable, so this one test both detects
    // the case and supplies the message.
    if (const auto reason = plain->availability().reason())
        throw DorvError::encoderUnavailable(format, *reason);
    return plain;
}

std::shared_ptr<const AnimationEncoder> EncoderRegistry::animationEncoder(OutputFormat format) const
{
    if (const EncoderRef chosen = find(autoEncoders_, format)) {
        // The cast gives null for an encoder that handles stills only. For webp,
        // DorvlibAutoEncoder is no AnimationEncoder, so the plain encoder is tried; for gif,
        // DorvlibGIFEncoder passes.
        auto animating = std::dynamic_pointer_cast<const AnimationEncoder>(chosen);
        if (animating && chosen->availability().isAvailable())
            return animating;
    }
    // encoder() throws first when the plain encoder is missing or unavailable, so
    // animationUnsupported means that a working encoder exists but cannot animate.
    auto plain = std::dynamic_pointer_cast<const AnimationEncoder>(encoder(format, false));
    if (!plain)
        throw DorvError::animationUnsupported(format);
    return plain;
}

EncoderAvailability EncoderRegistry::availability(OutputFormat format) const
{
    // Automatic encoders are not consulted, so a format whose only encoder is automatic counts as
    // unavailable here and is left out of availableFormats().
    const EncoderRef plain = find(encoders_, format);
    if (!plain)
        return EncoderAvailability::unavailable(noEncoderReason(format));
    return plain->availability();
}

bool EncoderRegistry::hasAvailableAutoEncoder(OutputFormat format) const
{
    const EncoderRef chosen = find(autoEncoders_, format);
    return chosen && chosen->availability().isAvailable();
}

QList<OutputFormat> EncoderRegistry::availableFormats() const
{
    QList<OutputFormat> formats;
    // Each call asks the encoders again, so the list can differ between calls if an encoder's
    // availability changes.
    for (OutputFormat format : OutputFormat::allCases())
        if (availability(format).isAvailable())
            formats.push_back(format);
    return formats;
}
