// SPDX-License-Identifier: MIT
#pragma once

#include "encoders/ImageEncoder.h"
#include "model/DorvError.h"
#include "model/EncodedOutput.h"
#include "model/OutputScale.h"
#include "model/OutputSpec.h"
#include "model/SourceImage.h"
#include "pipeline/DecodedSource.h"
#include "pipeline/PixelBudget.h"
#include "platform/ImageSource.h"
#include "platform/StillImage.h"

#include <optional>

// The image work of the core: decode a source once, scale and render it for
// each output, encode it with the encoder the registry picks. Never changed
// after construction and holds no mutable state, so one pipeline serves
// every staging job at once. Failures throw DorvError.
class ImagePipeline {
public:
    // Renders in software when the environment variable
    // "DORV_SOFTWARE_RENDER" is exactly "1"; otherwise on the default
    // graphics device when there is one (there is none on this platform),
    // else in software.
    // The budget is this machine's (PixelBudget::forMachine) unless given.
    ImagePipeline();
    explicit ImagePipeline(PixelBudget budget);

    const DorvPlatform::RenderContext& context() const { return context_; }
    const PixelBudget& budget() const { return budget_; }
    bool usesMetal() const { return usesMetal_; }

    struct ScaleFactor {
        double factor = 1; // fit times the scale's multiplier
        double fit = 1;    // at most 1: a maximum dimension never enlarges
        double longest = 0;
    };

    // The scale factor rule for an image of width x height.
    static ScaleFactor scaleFactor(std::optional<qint64> maxDimension, const OutputScale& scale, double width,
                                   double height);

    // A still recipe of the source: camera RAW developed, `unsupported`
    // refused with unsupportedSource, everything else (an animated file
    // gives its first image) turned upright. unreadableSource when the file
    // cannot be read (unsupportedVariant when it is of a variant no library
    // here reads), highDynamicRangeSource when it codes its colours for an
    // HDR display; a size beyond the budget fails before decoding.
    DorvPlatform::StillImage decodeStill(const SourceImage& source) const;

    // Every frame, each with its normalised delay, and the file's loop
    // count. unreadableSource when the file cannot be opened or a frame does
    // not decode (the file is damaged), tooManyFrames when it holds more
    // frames than can be read; frames x pixels beyond the budget fail before
    // any frame is decoded.
    AnimatedImage decodeAnimation(const SourceImage& source) const;

    // An animation for an `animated` source, a still recipe for every other.
    DecodedSource decode(const SourceImage& source) const;

    // The recipe rendered into a bitmap, resampled (Lanczos) by the scale
    // factor rule unless no maximum dimension applies and the scale is full,
    // or the factor is exactly 1. unreadableSource when the source's pixels
    // turn out damaged (unsupportedVariant when of a variant no library here
    // reads), renderFailed when rendering fails otherwise.
    DorvPlatform::BitmapRef renderStill(const DorvPlatform::StillImage& image, std::optional<qint64> maxDimension,
                                        const OutputScale& scale) const;

    // What `renderStill(decodeStill(source), maxDimension, full scale)`
    // gives, at the same pixel size, but decoded no larger than the loader
    // needs to keep `maxDimension` pixels: for thumbnails, where a large
    // photo would otherwise be decoded whole for a small picture. Fails as
    // decodeStill and renderStill fail.
    DorvPlatform::BitmapRef renderShrunkStill(const SourceImage& source, qint64 maxDimension) const;

    // Every frame resized to the first frame's size times the factor, each
    // side rounded (halves away from zero); unchanged when left unscaled.
    AnimatedImage renderAnimation(const AnimatedImage& animation, std::optional<qint64> maxDimension,
                                  const OutputScale& scale) const;

    // The image resampled to exactly width x height pixels (whole numbers).
    // renderFailed for an empty image, a side below 1 or a failed render.
    DorvPlatform::BitmapRef resize(const DorvPlatform::StillImage& image, double width, double height) const;

    // The delay of one image from its properties: the first animation
    // container present (GIF, PNG, WebP, HEIF sequence) with an unclamped
    // delay above 0, else a delay above 0, else the next container.
    static std::optional<double> frameDelay(const std::optional<DorvPlatform::ImageProperties>& properties);

    // The loop count of the first container present that states one; else 0.
    static qint64 loopCount(const std::optional<DorvPlatform::ImageProperties>& properties);

    // Encodes `decoded` for `spec`. The encoder is chosen before anything is
    // rendered, so an unsuitable or unavailable encoder fails the output
    // without rendering work; so does an output beyond its format's side
    // limit or the budget. Failures pass through unchanged.
    //
    // `Registry` is the encoder registry: `registry.encoder(format,
    // automatic)` gives a pointer to an ImageEncoder and
    // `registry.animationEncoder(format)` one to an AnimationEncoder, each
    // throwing DorvError when there is none to use.
    template <class Registry>
    EncodedOutput encode(const DecodedSource& decoded, const OutputSpec& spec, const Registry& registry) const
    {
        return encodeRendered(decoded, spec, registry, [] {});
    }

    // `encode` of a decode no other output needs: it is dropped as soon as
    // its pixels are rendered, so its file copy and its loader are gone
    // before the encoder starts.
    template <class Registry>
    EncodedOutput encodeTaking(DecodedSource decoded, const OutputSpec& spec, const Registry& registry) const
    {
        std::optional<DecodedSource> held(std::move(decoded));
        return encodeRendered(*held, spec, registry, [&held] { held.reset(); });
    }

    // `decode` followed by `encodeTaking`.
    template <class Registry>
    EncodedOutput encodeSource(const SourceImage& source, const OutputSpec& spec, const Registry& registry) const
    {
        return encodeTaking(decode(source), spec, registry);
    }

private:
    // `encode`, calling `rendered` once the decode's pixels are no longer
    // read; `decoded` must not be used after that call.
    template <class Registry, class Rendered>
    EncodedOutput encodeRendered(const DecodedSource& decoded, const OutputSpec& spec, const Registry& registry,
                                 Rendered rendered) const
    {
        if (const DorvPlatform::StillImage* still = decoded.stillImage()) {
            const auto encoder = registry.encoder(spec.format, spec.autoOptimize);
            checkOutput(decoded, spec);
            DorvPlatform::BitmapRef bitmap = renderStill(*still, spec.maxDimension, spec.scale);
            rendered();
            const qint64 width = bitmap->width;
            const qint64 height = bitmap->height;
            return EncodedOutput{encoder->encodeTaking(std::move(bitmap), spec.quality), width, height};
        }
        const auto encoder = registry.animationEncoder(spec.format);
        // The platform writer also answers for formats that cannot animate
        // and refuses them only when asked to encode: refuse them here so no
        // frame is resized for nothing.
        if (!spec.format.supportsAnimation())
            throw DorvError::animationUnsupported(spec.format);
        checkOutput(decoded, spec);
        const AnimatedImage frames = renderAnimation(*decoded.animation(), spec.maxDimension, spec.scale);
        rendered();
        EncodedOutput output{encoder->encodeAnimation(frames, spec.quality), std::nullopt, std::nullopt};
        if (!frames.frames.isEmpty()) {
            output.pixelWidth = frames.frames.front().image->width;
            output.pixelHeight = frames.frames.front().image->height;
        }
        return output;
    }

    // The failure of a file that did not decode: unsupportedVariant when its
    // headers show a variant no library here reads, else unreadableSource.
    static DorvError unreadable(const QUrl& url);

    // Refuses, with the budget's message, a whole read of the source's file
    // whose size alone exceeds the budget, before anything is allocated;
    // else keeps that size in `held`, which must outlive the check.
    DorvPlatform::WholeReadCheck wholeReadCheck(const SourceImage& source, qint64& held) const;

    // The output's side limit and its memory, from the size it will render at.
    void checkOutput(const DecodedSource& decoded, const OutputSpec& spec) const;

    DorvPlatform::RenderContext context_;
    bool usesMetal_ = false;
    PixelBudget budget_;
};
