// SPDX-License-Identifier: MIT
#include "pipeline/ImagePipeline.h"

#include "install/FilePath.h"

#include "platform/SourceVariant.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

using namespace DorvPlatform;

namespace {

// Turns a source into pixels for an output: decode gives a still recipe or an animation of decoded
// frames, checkOutput weighs the planned size against the budget, and renderStill or
// renderAnimation scales. The check and both renderers take their factor from scaleFactor and
// leftUnscaled, so they follow one rule. A still's pixels are read only in renderStill, so damage
// can surface there after decodeStill has succeeded. The file size measured during a whole read is
// carried into the decode checks, because those bytes count as memory too.
std::filesystem::path localPath(const QUrl& url)
{
    return FilePath::fromURL(url);
}

RenderContext chooseContext(bool& usesMetal)
{
    usesMetal = false;
    const char* setting = std::getenv("DORV_SOFTWARE_RENDER");
    if (setting != nullptr && std::string_view(setting) == "1")
        return RenderContext::software();
    // Without a device the code falls through to software, so every path yields a context.
    if (auto device = RenderContext::onDefaultDevice()) {
        usesMetal = true;
        return *device;
    }
    return RenderContext::software();
}

// Whether the rule leaves the image as it is: no maximum dimension applies
// and the scale is full.
bool leftUnscaled(std::optional<qint64> maxDimension, const OutputScale& scale, double longest)
{
    // A maximum counts as applying even when the image is already smaller: 800 pixels with a
    // maximum of 1000 gives false here, and it is the factor of 1 that then spares the resampling.
    return !(maxDimension && longest > 0) && scale.isFull();
}

} // namespace

ImagePipeline::ImagePipeline() : ImagePipeline(PixelBudget::forMachine()) {}

ImagePipeline::ImagePipeline(PixelBudget budget) : context_(chooseContext(usesMetal_)), budget_(budget) {}

ImagePipeline::ScaleFactor ImagePipeline::scaleFactor(std::optional<qint64> maxDimension, const OutputScale& scale,
                                                      double width, double height)
{
    // For 4000 x 3000 with a maximum of 1000, fit is 1000 / 4000 = 0.25, and a multiplier of 0.5
    // makes the factor 0.125. For 800 x 600 the quotient 1.25 is capped at 1. An image with no
    // size keeps a fit of 1, which avoids dividing by zero.
    ScaleFactor result;
    result.longest = std::max(width, height);
    result.fit = maxDimension && result.longest > 0 ? std::min(1.0, double(*maxDimension) / result.longest) : 1.0;
    result.factor = result.fit * scale.multiplier();
    return result;
}

WholeReadCheck ImagePipeline::wholeReadCheck(const SourceImage& source, qint64& held) const
{
    // The size is the open file's, which is what the read will hold: the
    // inspected size may be out of date.
    return [this, &source, &held](std::string_view, int64_t bytes) {
        // A refusal leaves as an exception, so `held` is set and true returned only for a size
        // within the budget. The callback captures `source` and `held` by reference, so it must
        // not outlive the caller's variables.
        budget_.checkWholeRead(source.url, source.kind, qint64(bytes));
        held = qint64(bytes);
        return true;
    };
}

DorvError ImagePipeline::unreadable(const QUrl& url)
{
    if (const auto kind = unreadableVariant(localPath(url)))
        return DorvError::unsupportedVariant(url, QString::fromStdString(*kind));
    return DorvError::unreadableSource(url);
}

// The budget is consulted in stages: the inspected size without file bytes, then the file's size
// as the read begins, then the recipe's own size together with the bytes held. Each stage relies
// on better figures than the one before.
StillImage ImagePipeline::decodeStill(const SourceImage& source) const
{
    // The inspected header first, so a header that promises gigapixels fails
    // before any byte is read; the file's size counts once it is measured.
    if (source.kind != SourceKind::unsupported && source.pixelWidth && source.pixelHeight)
        budget_.checkDecode(source.url, source.kind, *source.pixelWidth, *source.pixelHeight, 1, 0);
    // Filled in by the wholeReadCheck callback; it stays 0 when the loader never calls it, and the
    // last budget check then counts pixels only.
    qint64 held = 0;
    std::optional<StillImage> image;
    switch (source.kind) {
    case SourceKind::raw:
        image = StillImage::developRAW(localPath(source.url), wholeReadCheck(source, held));
        break;
    // The first budget check skips this kind, so the caller gets unsupportedSource here and not a
    // message about size.
    case SourceKind::unsupported:
        throw DorvError::unsupportedSource(source.url);
    case SourceKind::still:
    case SourceKind::psd:
    case SourceKind::animated:
        image = StillImage::createWithURL(localPath(source.url), wholeReadCheck(source, held));
        break;
    }
    if (!image)
        throw unreadable(source.url);
    // Its pixels would be a washed-out picture.
    if (image->isHighDynamicRange())
        throw DorvError::highDynamicRangeSource(source.url);
    // The recipe's own header, which is what will be decoded.
    budget_.checkDecode(source.url, source.kind, qint64(image->width()), qint64(image->height()), 1, held);
    return *image;
}

AnimatedImage ImagePipeline::decodeAnimation(const SourceImage& source) const
{
    qint64 held = 0;
    const auto file = ImageSource::createWithURL(localPath(source.url), wholeReadCheck(source, held));
    // Tested before the frame count, so a file that opens but has frames out of reach is reported
    // as tooManyFrames even if its count is 0.
    if (file && file->unreadableFrameCount())
        throw DorvError::tooManyFrames(source.url);
    if (!file || file->count() <= 0)
        throw DorvError::unreadableSource(source.url);
    // All decoded frames are held together, so the cost is the first frame's size times the count:
    // 100 frames of 1000 x 1000 at 4 bytes a pixel need 400 MB, plus the file bytes held. This has
    // to come before the loop, which allocates the frames.
    if (const auto first = file->propertiesAtIndex(0); first && first->pixelWidth && first->pixelHeight)
        budget_.checkDecode(source.url, SourceKind::animated, *first->pixelWidth, *first->pixelHeight, file->count(),
                            held);
    AnimatedImage animation;
    for (int64_t index = 0; index < file->count(); ++index) {
        BitmapRef image = file->createImageAtIndex(index);
        // Frames are read from a damaged file only: staging the others would
        // report a shortened animation as converted.
        if (!image)
            throw DorvError::unreadableSource(source.url);
        const double delay = AnimationFrame::normalizedDelay(frameDelay(file->propertiesAtIndex(index)));
        animation.frames.append(AnimationFrame{std::move(image), delay});
    }
    if (animation.frames.isEmpty())
        throw DorvError::unreadableSource(source.url);
    // Delays come from each frame's own properties, the loop count from those of the file as a
    // whole.
    animation.loopCount = loopCount(file->properties());
    return animation;
}

DecodedSource ImagePipeline::decode(const SourceImage& source) const
{
    // The kind alone decides, not the number of frames: an `animated` source with a single frame
    // still becomes an animation, and encodeRendered then asks for an animation encoder.
    if (source.kind == SourceKind::animated)
        return DecodedSource::animated(decodeAnimation(source));
    return DecodedSource::still(decodeStill(source));
}

BitmapRef ImagePipeline::renderStill(const StillImage& image, std::optional<qint64> maxDimension,
                                     const OutputScale& scale) const
{
    const ScaleFactor rule = scaleFactor(maxDimension, scale, image.width(), image.height());
    std::optional<StillImage> toRender = image;
    // The second test catches a maximum that the image already meets: the rule applies, but its
    // factor is 1, and resampling would cost time and change nothing in size.
    if (!leftUnscaled(maxDimension, scale, rule.longest) && rule.factor != 1.0) {
        toRender = image.lanczosScaleTransform(float(rule.factor), 1.0f);
        if (!toRender)
            throw DorvError::renderFailed();
    }
    // Recipes here are always sRGB, so there is no colour space to choose.
    BitmapRef bitmap = context_.render(*toRender, 0, 0, int64_t(toRender->width()), int64_t(toRender->height()));
    // The original recipe is asked about damage, not the scaled one, and it names the file, since
    // no SourceImage is at hand here.
    if (!bitmap) {
        // A source's pixels decode only now: damage found here is the
        // source's, not the render's.
        if (const auto damaged = image.damagedSource())
            throw unreadable(FilePath::toURL(*damaged));
        throw DorvError::renderFailed();
    }
    return bitmap;
}

AnimatedImage ImagePipeline::renderAnimation(const AnimatedImage& animation, std::optional<qint64> maxDimension,
                                             const OutputScale& scale) const
{
    const QSizeF size = animation.pixelSize();
    const ScaleFactor rule = scaleFactor(maxDimension, scale, size.width(), size.height());
    // The animation goes back with its frames as they are; encodeCost counts no second set of
    // frames for this case.
    if (leftUnscaled(maxDimension, scale, rule.longest) || rule.factor == 1.0)
        return animation;
    if (animation.frames.isEmpty())
        return AnimatedImage{{}, animation.loopCount};
    // The target is fixed once and used for every frame, so frames of differing sizes come out
    // equal. At a factor of 0.5, 333 x 250 becomes 167 x 125, because 166.5 rounds up.
    const double targetWidth = std::round(size.width() * rule.factor);
    const double targetHeight = std::round(size.height() * rule.factor);
    AnimatedImage rendered{{}, animation.loopCount};
    for (const AnimationFrame& frame : animation.frames) {
        const auto image = StillImage::fromBitmap(frame.image);
        if (!image)
            throw DorvError::renderFailed();
        rendered.frames.append(AnimationFrame{resize(*image, targetWidth, targetHeight), frame.delay});
    }
    return rendered;
}

BitmapRef ImagePipeline::resize(const StillImage& image, double width, double height) const
{
    const double extentWidth = image.width();
    const double extentHeight = image.height();
    // The comparisons are negated so that NaN, which fails every comparison, is refused along with
    // zero and negative sizes.
    if (!(extentWidth > 0) || !(extentHeight > 0) || !(width >= 1) || !(height >= 1))
        throw DorvError::renderFailed();
    // Height sets the scale and the aspect ratio corrects the width. From 333 x 250 to 167 x 125
    // the scale is 0.5 and the ratio (167 / 333) / 0.5, about 1.003, which brings the width to 167
    // instead of 166.5.
    const double scale = height / extentHeight;
    const double aspectRatio = (width / extentWidth) / scale;
    const auto scaled = image.lanczosScaleTransform(float(scale), float(aspectRatio));
    if (!scaled)
        throw DorvError::renderFailed();
    // The rectangle is the requested size, not the scaled recipe's extent as in renderStill, so
    // float rounding in the transform does not decide the bitmap's size.
    BitmapRef bitmap = context_.render(*scaled, 0, 0, int64_t(width), int64_t(height));
    if (!bitmap)
        throw DorvError::renderFailed();
    return bitmap;
}

void ImagePipeline::checkOutput(const DecodedSource& decoded, const OutputSpec& spec) const
{
    double width = 0;
    double height = 0;
    qint64 frames = 1;
    qint64 held = 0;
    SourceKind kind = SourceKind::still;
    if (const StillImage* still = decoded.stillImage()) {
        width = still->width();
        height = still->height();
        held = qint64(still->sourceBytesHeld());
    } else {
        // Dereferenced without a test because DecodedSource holds one of two alternatives: no
        // still means an animation.
        const AnimatedImage& animation = *decoded.animation();
        width = animation.pixelSize().width();
        height = animation.pixelSize().height();
        frames = animation.frames.size();
        kind = SourceKind::animated;
    }
    const ScaleFactor rule = scaleFactor(spec.maxDimension, spec.scale, width, height);
    const double factor = leftUnscaled(spec.maxDimension, spec.scale, rule.longest) ? 1.0 : rule.factor;
    const double outWidth = std::max(1.0, std::round(width * factor));
    const double outHeight = std::max(1.0, std::round(height * factor));
    // Beyond any size a header can state: only the side limit can answer.
    const double largest = double(std::numeric_limits<qint64>::max() / 4);
    // Capping at `largest` keeps the conversion from double to qint64 in range. The comparison of
    // sizes tells the budget whether an animation's resized frames will be held beside the decoded
    // ones. The decode's own cost is added because the decode is still in memory while the output
    // is rendered.
    budget_.checkOutput(spec.format, spec.autoOptimize, qint64(std::min(outWidth, largest)),
                        qint64(std::min(outHeight, largest)), frames, outWidth != width || outHeight != height,
                        PixelBudget::decodeCost(kind, qint64(width), qint64(height), frames, held));
}

std::optional<double> ImagePipeline::frameDelay(const std::optional<ImageProperties>& properties)
{
    if (!properties)
        return std::nullopt;
    // Within a container the unclamped delay wins, and a value of 0 counts as not stated:
    // unclamped 0 with a delay of 0.1 gives 0.1, while 0 for both moves on to the next container.
    for (const auto* container : {&properties->gif, &properties->png, &properties->webp, &properties->heics}) {
        if (!*container)
            continue;
        if (const auto unclamped = (*container)->unclampedDelayTime; unclamped && *unclamped > 0)
            return unclamped;
        if (const auto delay = (*container)->delayTime; delay && *delay > 0)
            return delay;
    }
    return std::nullopt;
}

qint64 ImagePipeline::loopCount(const std::optional<ImageProperties>& properties)
{
    if (!properties)
        return 0;
    for (const auto* container : {&properties->gif, &properties->png, &properties->webp, &properties->heics}) {
        // Unlike in frameDelay, a stated 0 is an answer and ends the search: a GIF count of 0
        // hides a PNG count of 3.
        if (*container && (*container)->loopCount)
            return *(*container)->loopCount;
    }
    return 0;
}
