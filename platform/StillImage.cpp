// SPDX-License-Identifier: MIT
#include "StillImage.h"

#include <cmath>

#include "RawDevelopment.h"
#include "StillImageImpl.h"
#include "TypeIdentifier.h"
#include "VipsConvert.h"
#include "VipsRuntime.h"

namespace DorvPlatform {

using vips::VImage;

std::optional<StillImage> StillImage::createWithURL(const std::filesystem::path& file) {
    if (!detail::ensureVips()) {
        return std::nullopt;
    }
    const auto type = TypeIdentifier::ofFile(file);
    if (!type) {
        return std::nullopt;
    }
    if (TypeIdentifier::conformsTo(*type, TypeIdentifier::rawImage)) {
        return developRAW(file);
    }
    try {
        auto loaded = detail::loadByType(file, *type, 0, 1);
        if (!loaded) {
            return std::nullopt;
        }
        auto impl = std::make_shared<Impl>();
        impl->working = detail::toWorkingForm(loaded->autorot());
        return StillImage(std::move(impl));
    } catch (const vips::VError&) {
        return std::nullopt;
    }
}

std::optional<StillImage> StillImage::developRAW(const std::filesystem::path& file) {
    if (!detail::ensureVips()) {
        return std::nullopt;
    }
    auto developed = detail::developRaw(file);
    if (!developed) {
        return std::nullopt;
    }
    try {
        auto impl = std::make_shared<Impl>();
        impl->working = detail::toWorkingForm(
            detail::imageFromBytes(developed->pixels.data(), developed->width, developed->height, developed->bands));
        return StillImage(std::move(impl));
    } catch (const vips::VError&) {
        return std::nullopt;
    }
}

std::optional<StillImage> StillImage::fromBitmap(const BitmapRef& bitmap) {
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

double StillImage::width() const { return impl_->working.width(); }

double StillImage::height() const { return impl_->working.height(); }

bool StillImage::hasAlpha() const { return impl_->working.bands() == 4; }

std::optional<StillImage> StillImage::lanczosScaleTransform(float scale, float aspectRatio) const {
    if (!(scale > 0) || !(aspectRatio > 0) || !std::isfinite(scale) || !std::isfinite(aspectRatio)) {
        return std::nullopt;
    }
    const VImage& source = impl_->working;
    const double targetWidth = std::max(1.0, std::round(double(source.width()) * scale * aspectRatio));
    const double targetHeight = std::max(1.0, std::round(double(source.height()) * scale));
    if (targetWidth > detail::maximumSide || targetHeight > detail::maximumSide) {
        return std::nullopt;
    }
    const int w = int(targetWidth);
    const int h = int(targetHeight);
    try {
        VImage scaled = source;
        if (w != source.width() || h != source.height()) {
            scaled = source.resize(double(w) / source.width(), VImage::option()
                                                                   ->set("vscale", double(h) / source.height())
                                                                   ->set("kernel", VIPS_KERNEL_LANCZOS3));
            // libvips rounds its own output size; the extent is the one above.
            if (scaled.width() != w || scaled.height() != h) {
                scaled = scaled.embed(0, 0, w, h, VImage::option()->set("extend", VIPS_EXTEND_COPY));
            }
        }
        auto impl = std::make_shared<Impl>();
        impl->working = scaled;
        return StillImage(std::move(impl));
    } catch (const vips::VError&) {
        return std::nullopt;
    }
}

std::optional<RenderContext> RenderContext::onDefaultDevice() { return std::nullopt; }

RenderContext RenderContext::software() { return RenderContext(); }

BitmapRef RenderContext::render(const StillImage& image, int64_t x, int64_t y, int64_t width,
                                int64_t height) const {
    return detail::renderToBitmap(image.impl().working, x, y, width, height);
}

}  // namespace DorvPlatform
