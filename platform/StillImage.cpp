// SPDX-License-Identifier: MIT
#include "StillImage.h"

#include <cmath>

#include "HighDynamicRange.h"
#include "RawDevelopment.h"
#include "SourceType.h"
#include "StillImageImpl.h"
#include "TypeIdentifier.h"
#include "VipsConvert.h"
#include "VipsRuntime.h"

namespace DorvPlatform {

using vips::VImage;

namespace {

// Lanczos resampling to exactly w x h pixels.
VImage scaledTo(const VImage& source, int w, int h)
{
    // Equal sizes return the source itself, so a scale that changes nothing adds no resampling
    // step and no blur.
    if (w == source.width() && h == source.height()) {
        return source;
    }
    // Each axis gets its own factor, as the aspect ratio may change: 4000 x 3000 to 1000 x 500
    // uses 0.25 across and about 0.167 down.
    VImage scaled = source.resize(
        double(w) / source.width(),
        VImage::option()->set("vscale", double(h) / source.height())->set("kernel", VIPS_KERNEL_LANCZOS3));
    // libvips rounds its own output size; the extent is the one asked for.
    if (scaled.width() != w || scaled.height() != h) {
        // Anchored at the top left corner, this cuts a surplus column or row and fills a missing
        // one by repeating the edge pixels, so no black or transparent line appears.
        scaled = scaled.embed(0, 0, w, h, VImage::option()->set("extend", VIPS_EXTEND_COPY));
    }
    return scaled;
}

} // namespace

std::optional<StillImage> StillImage::createWithURL(const std::filesystem::path& file, const WholeReadCheck& check)
{
    const auto bytes = detail::readSourceOnce(file, check);
    if (!bytes) {
        return std::nullopt;
    }
    const auto type = detail::typeOf(*bytes);
    if (!type) {
        return std::nullopt;
    }
    if (TypeIdentifier::conformsTo(*type, TypeIdentifier::rawImage)) {
        // RAW content is developed here and now, not at render time, and never reaches the loaders
        // below.
        auto impl = detail::workingOfRaw(detail::developRaw(*bytes));
        return impl ? std::optional(StillImage(std::make_shared<Impl>(std::move(*impl)))) : std::nullopt;
    }
    try {
        auto loaded = detail::loadByType(*bytes, *type, 0, 1);
        if (!loaded) {
            return std::nullopt;
        }
        auto impl = std::make_shared<Impl>();
        impl->file = file;
        impl->loaded = *loaded;
        impl->heldBytes = int64_t(bytes->size());
        impl->highDynamicRange = detail::hasHighDynamicRangeTransfer(*bytes, *type);
        // The size is taken after turning: a 4000 x 3000 file whose tag asks for a quarter turn
        // reports 3000 x 4000.
        impl->working = detail::toWorkingForm(loaded->autorot());
        // Turning an image upright reads it out of order, so only upright
        // ones decode in one pass.
        const bool upright =
            loaded->get_typeof(VIPS_META_ORIENTATION) == 0 || loaded->get_int(VIPS_META_ORIENTATION) == 1;
        if (upright && detail::loadsSequentially(*type)) {
            // The closure outlives this call, so it captures the bytes and the type by value.
            impl->rebuild = [bytes = *bytes, type = std::string(*type)] {
                auto once = detail::loadByType(bytes, type, 0, 1, true);
                // A closure has no empty result to give, so it throws what render() catches and
                // turns into a null bitmap.
                if (!once) {
                    throw vips::VError("no loader for this type");
                }
                return detail::toWorkingForm(*once);
            };
        }
        return StillImage(std::move(impl));
    } catch (const vips::VError&) {
        return std::nullopt;
    }
}

std::optional<StillImage> StillImage::developRAW(const std::filesystem::path& file, const WholeReadCheck& check)
{
    const auto bytes = detail::readSourceOnce(file, check);
    if (!bytes) {
        return std::nullopt;
    }
    auto impl = detail::workingOfRaw(detail::developRaw(*bytes));
    return impl ? std::optional(StillImage(std::make_shared<Impl>(std::move(*impl)))) : std::nullopt;
}

std::optional<StillImage> StillImage::fromBitmap(const BitmapRef& bitmap)
{
    // The other makers start libvips through readSourceOnce; this one reads no file and has to ask
    // itself.
    if (!bitmap || !detail::ensureVips()) {
        return std::nullopt;
    }
    try {
        auto impl = std::make_shared<Impl>();
        impl->working = detail::workingFormOf(*bitmap);
        return StillImage(std::move(impl));
    } catch (const vips::VError&) {
        return std::nullopt;
    }
}

int64_t StillImage::sourceBytesHeld() const
{
    return impl_->heldBytes;
}

double StillImage::width() const
{
    return impl_->working.width();
}

double StillImage::height() const
{
    return impl_->working.height();
}

bool StillImage::hasAlpha() const
{
    return impl_->working.bands() == 4;
}

bool StillImage::isHighDynamicRange() const
{
    return impl_->highDynamicRange;
}

std::optional<StillImage> StillImage::lanczosScaleTransform(float scale, float aspectRatio) const
{
    // Written as negated comparisons so that NaN, which compares false with everything, is refused
    // too.
    if (!(scale > 0) || !(aspectRatio > 0) || !std::isfinite(scale) || !std::isfinite(aspectRatio)) {
        return std::nullopt;
    }
    const VImage& source = impl_->working;
    // With 4000 x 3000, scale 0.25 and aspect ratio 1.5 this gives 1500 x 750. A side that rounds
    // to 0 becomes 1.
    const double targetWidth = std::max(1.0, std::round(double(source.width()) * scale * aspectRatio));
    const double targetHeight = std::max(1.0, std::round(double(source.height()) * scale));
    // Compared while still double: converting a value beyond the range of int would be undefined.
    if (targetWidth > detail::maximumSide || targetHeight > detail::maximumSide) {
        return std::nullopt;
    }
    const int w = int(targetWidth);
    const int h = int(targetHeight);
    try {
        // The copy keeps the file, the loader's image and the flags, so damagedSource() on a
        // scaled recipe still tests the original pixels.
        auto impl = std::make_shared<Impl>(*impl_);
        impl->working = scaledTo(source, w, h);
        if (impl_->rebuild) {
            // Wraps the earlier closure, so repeated scalings nest and run in order. The fixed w
            // and h keep each rebuilt image the size that `working` reports.
            impl->rebuild = [unscaled = impl_->rebuild, w, h] { return scaledTo(unscaled(), w, h); };
        }
        return StillImage(std::move(impl));
    } catch (const vips::VError&) {
        return std::nullopt;
    }
}

std::optional<std::filesystem::path> StillImage::damagedSource() const
{
    // Recipes from bitmaps and developed RAW files have no loader's image and stop here, before
    // the costly full decode.
    if (!impl_->loaded || detail::decodesWholly(*impl_->loaded)) {
        return std::nullopt;
    }
    return impl_->file;
}

std::optional<RenderContext> RenderContext::onDefaultDevice()
{
    return std::nullopt;
}

RenderContext RenderContext::software()
{
    return RenderContext();
}

BitmapRef RenderContext::render(const StillImage& image, int64_t x, int64_t y, int64_t width, int64_t height) const
{
    const StillImage::Impl& impl = image.impl();
    if (!impl.rebuild) {
        return detail::renderToBitmap(impl.working, x, y, width, height);
    }
    try {
        // A one-pass loader cannot be rewound, so each call builds its own pipeline; renders of
        // one recipe on several threads share no decoding position.
        return detail::renderToBitmap(impl.rebuild(), x, y, width, height);
    } catch (const vips::VError&) {
        return nullptr;
    }
}

std::optional<detail::SourceBytes> detail::readSourceOnce(const std::filesystem::path& file,
                                                          const WholeReadCheck& check)
{
    if (!ensureVips()) {
        return std::nullopt;
    }
    const auto source = SourceFile::open(file);
    return source ? source->readAll(check) : std::nullopt;
}

std::optional<StillImage::Impl> detail::workingOfRaw(const std::optional<RawPixels>& developed)
{
    if (!developed) {
        return std::nullopt;
    }
    try {
        // Only `working` is set: the defaults leave no file, no held bytes and no rebuild, so
        // renders use the developed pixels directly.
        StillImage::Impl impl;
        impl.working = toWorkingForm(
            imageFromBytes(developed->pixels.data(), developed->width, developed->height, developed->bands));
        return impl;
    } catch (const vips::VError&) {
        return std::nullopt;
    }
}

} // namespace DorvPlatform
