// SPDX-License-Identifier: MIT
#include "QtPrinters.h"

#include "encoders/DorvlibAutoEncoder.h"
#include "encoders/DorvlibGIFEncoder.h"
#include "encoders/EncoderRegistry.h"
#include "encoders/ImageIOEncoder.h"
#include "encoders/WebPEncoder.h"
#include "model/DorvError.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

void noVersion(char* dst, size_t cap)
{
    // Writes an empty version string, and only when there is room for its terminator. The encoders
    // built with this function are expected to report themselves as unavailable.
    if (dst != nullptr && cap > 0)
        dst[0] = 0;
}

// A stand-in encoder whose availability the test sets.
class Stub : public AnimationEncoder {
public:
    // Without a second argument the stub is available; with one, it is unavailable and gives that
    // text as its reason.
    Stub(OutputFormat format, std::optional<QString> unavailable = std::nullopt)
        : format_(format), unavailable_(std::move(unavailable))
    {
    }
    OutputFormat format() const override { return format_; }
    EncoderAvailability availability() const override
    {
        return unavailable_ ? EncoderAvailability::unavailable(*unavailable_) : EncoderAvailability::available();
    }
    QByteArray encode(const DorvPlatform::Bitmap&, double) const override { return {}; }
    QByteArray encodeAnimation(const AnimatedImage&, double) const override { return {}; }

private:
    OutputFormat format_;
    std::optional<QString> unavailable_;
};

// Derives from ImageEncoder alone, so it can't serve as an AnimationEncoder. This is what lets a
// test reach animationUnsupported with an encoder that is available.
class StillStub : public ImageEncoder {
public:
    explicit StillStub(OutputFormat format) : format_(format) {}
    OutputFormat format() const override { return format_; }
    EncoderAvailability availability() const override { return EncoderAvailability::available(); }
    QByteArray encode(const DorvPlatform::Bitmap&, double) const override { return {}; }

private:
    OutputFormat format_;
};

template <class T, class P> bool is(const P& pointer)
{
    // Looks at the dynamic type behind the pointer. A null pointer gives false, because
    // dynamic_cast of null is null.
    return dynamic_cast<const T*>(pointer.get()) != nullptr;
}

std::optional<DorvError> failure(auto&& body)
{
    // Only a DorvError is turned into a value; any other exception escapes and fails the test. A
    // body that throws nothing gives nullopt, which never equals the expected error.
    try {
        body();
    } catch (const DorvError& e) {
        return e;
    }
    return std::nullopt;
}

EncoderRegistry withoutEngine()
{
    // Keeps the standard plain encoders and swaps only the automatic ones, so any change in the
    // choice comes from the engine being absent.
    return EncoderRegistry::standard().withAutoEncoders(
        {std::make_shared<DorvlibAutoEncoder>(OutputFormat::webp, &noVersion),
         std::make_shared<DorvlibAutoEncoder>(OutputFormat::png, &noVersion),
         std::make_shared<DorvlibGIFEncoder>(&noVersion)});
}

} // namespace

TEST(EncoderRegistry, ChoicesOfTheProcessRegistry)
{
    const EncoderRegistry registry = EncoderRegistry::ofProcess();
    for (OutputFormat format : OutputFormat::allCases()) {
        // The three formats that have an automatic encoder in the process registry; for the others
        // the automatic setting must change nothing.
        const bool engine = format == OutputFormat::webp || format == OutputFormat::png || format == OutputFormat::gif;
        SCOPED_TRACE(format.rawValue().toStdString());
        EXPECT_EQ(registry.hasAvailableAutoEncoder(format), engine);
        for (bool automatic : {false, true}) {
            // Which formats can be written depends on the system running the test, so an
            // unavailable format is checked for its error instead of being taken as a failure. The
            // reason must be the one ImageIOEncoder itself gives, whatever the automatic setting.
            if (registry.availability(format).reason()) {
                // A format the platform writer cannot write here.
                EXPECT_EQ(failure([&] { registry.encoder(format, automatic); }),
                          DorvError::encoderUnavailable(format, ImageIOEncoder::unavailableReason(format)));
                continue;
            }
            const auto chosen = registry.encoder(format, automatic);
            EXPECT_EQ(chosen->format(), format);
            // GIF is tested before the general engine case because its automatic encoder is a
            // class of its own.
            if (automatic && format == OutputFormat::gif)
                EXPECT_TRUE(is<DorvlibGIFEncoder>(chosen));
            else if (automatic && engine)
                EXPECT_TRUE(is<DorvlibAutoEncoder>(chosen));
            else if (format == OutputFormat::webp)
                EXPECT_TRUE(is<WebPEncoder>(chosen));
            else
                EXPECT_TRUE(is<ImageIOEncoder>(chosen));
        }
    }
    // An animation goes to the engine's GIF encoder whatever the automatic
    // setting, to the WebP encoder for WebP, and to the platform writer
    // (which refuses it when encoding) for every other format.
    EXPECT_TRUE(is<DorvlibGIFEncoder>(registry.animationEncoder(OutputFormat::gif)));
    EXPECT_TRUE(is<WebPEncoder>(registry.animationEncoder(OutputFormat::webp)));
    EXPECT_TRUE(is<ImageIOEncoder>(registry.animationEncoder(OutputFormat::jpeg)));
}

TEST(EncoderRegistry, WithoutTheEngineAutomaticFallsBackToPlain)
{
    const EncoderRegistry registry = withoutEngine();
    for (OutputFormat format : {OutputFormat::webp, OutputFormat::png, OutputFormat::gif}) {
        EXPECT_FALSE(registry.hasAvailableAutoEncoder(format));
        // Automatic is requested here, yet the plain encoder must come back rather than an error.
        const auto chosen = registry.encoder(format, true);
        EXPECT_TRUE(format == OutputFormat::webp ? is<WebPEncoder>(chosen) : is<ImageIOEncoder>(chosen));
    }
    // The GIF animation choice falls back in the same way, from the engine's encoder to the
    // platform writer.
    EXPECT_TRUE(is<ImageIOEncoder>(registry.animationEncoder(OutputFormat::gif)));
    EXPECT_EQ(registry.availableFormats(), EncoderRegistry::standard().availableFormats());
}

TEST(EncoderRegistry, UnavailableAndMissingPlainEncoders)
{
    const QString reason = QStringLiteral("ImageIO on this macOS can't write HEIC.");
    // The first list holds the plain encoders, the second the automatic ones. HEIC is in both,
    // unavailable as plain and available as automatic; WebP is in neither.
    const EncoderRegistry registry({std::make_shared<Stub>(OutputFormat::jpeg),
                                    std::make_shared<Stub>(OutputFormat::heic, reason),
                                    std::make_shared<StillStub>(OutputFormat::png)},
                                   {std::make_shared<Stub>(OutputFormat::heic)});
    // With automatic off, the available automatic HEIC encoder is not used as a substitute.
    EXPECT_EQ(failure([&] { registry.encoder(OutputFormat::heic, false); }),
              DorvError::encoderUnavailable(OutputFormat::heic, reason));
    // An available automatic encoder still serves.
    EXPECT_NO_THROW(registry.encoder(OutputFormat::heic, true));
    // Availability describes the plain encoder only, so HEIC stays unavailable here although an
    // automatic request for it succeeds.
    EXPECT_EQ(registry.availability(OutputFormat::heic), EncoderAvailability::unavailable(reason));

    const QString none = QStringLiteral("No encoder registered for WebP.");
    EXPECT_EQ(registry.availability(OutputFormat::webp), EncoderAvailability::unavailable(none));
    // Asking for automatic changes nothing for WebP: with no encoder in either list, the error
    // carries the same reason that availability gives.
    EXPECT_EQ(failure([&] { registry.encoder(OutputFormat::webp, true); }),
              DorvError::encoderUnavailable(OutputFormat::webp, none));
    EXPECT_EQ(failure([&] { registry.animationEncoder(OutputFormat::webp); }),
              DorvError::encoderUnavailable(OutputFormat::webp, none));
    // The PNG encoder is present and available but handles stills only, so the error is about
    // animation and not about availability.
    EXPECT_EQ(failure([&] { registry.animationEncoder(OutputFormat::png); }),
              DorvError::animationUnsupported(OutputFormat::png));
    // HEIC is left out, since an automatic encoder alone doesn't make a format available.
    EXPECT_EQ(registry.availableFormats(), (QList<OutputFormat>{OutputFormat::jpeg, OutputFormat::png}));
}

TEST(EncoderRegistry, WithAutoEncodersReplacesThem)
{
    // An empty list removes the automatic encoders instead of leaving the earlier ones in place.
    const EncoderRegistry plain = EncoderRegistry::ofProcess().withAutoEncoders({});
    for (OutputFormat format : OutputFormat::allCases())
        EXPECT_FALSE(plain.hasAvailableAutoEncoder(format));
    // With nothing automatic left, an automatic request for PNG ends at the plain encoder.
    EXPECT_TRUE(is<ImageIOEncoder>(plain.encoder(OutputFormat::png, true)));
    EXPECT_EQ(plain.availableFormats(), EncoderRegistry::ofProcess().availableFormats());
}
