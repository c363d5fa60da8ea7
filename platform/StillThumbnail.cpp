// SPDX-License-Identifier: MIT
// Stills decoded smaller than their full size, for thumbnails: the loaders
// that can shrink while decoding do, so a small picture of a large photo
// never decodes every pixel.
#include "StillImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <libraw/libraw.h>

#include "RawDevelopment.h"
#include "StillImageImpl.h"
#include "TypeIdentifier.h"
#include "VipsConvert.h"
#include "VipsRuntime.h"

namespace DorvPlatform {

using vips::VImage;
namespace T = TypeIdentifier;

namespace {

// The largest JPEG shrink that keeps the longest side at `longestSide` or
// more (libjpeg rounds a shrunk side up).
int jpegShrink(double longest, int64_t longestSide) {
    for (const int shrink : {8, 4, 2}) {
        if (std::ceil(longest / shrink) >= double(longestSide)) {
            return shrink;
        }
    }
    return 1;
}

struct DevelopedSize {
    int64_t width = 0;
    int64_t height = 0;
};

// The upright size libraw's default development gives, without developing.
std::optional<DevelopedSize> rawDevelopedSize(LibRaw& processor) {
    if (processor.adjust_sizes_info_only() != LIBRAW_SUCCESS) {
        return std::nullopt;
    }
    const auto& sizes = processor.imgdata.sizes;
    if (sizes.iwidth == 0 || sizes.iheight == 0) {
        return std::nullopt;
    }
    return DevelopedSize{sizes.iwidth, sizes.iheight};
}

// libraw's default development at half the sensor's size (one pixel per
// colour filter block, no demosaicing), as 8-bit sRGB, upright.
std::optional<detail::RawPixels> developRawHalfSize(const std::filesystem::path& file) {
    auto processor = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    processor->imgdata.params.half_size = 1;
    if (processor->open_file(file.c_str()) != LIBRAW_SUCCESS || processor->unpack() != LIBRAW_SUCCESS ||
        processor->dcraw_process() != LIBRAW_SUCCESS) {
        return std::nullopt;
    }
    int status = LIBRAW_SUCCESS;
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> image(
        processor->dcraw_make_mem_image(&status), [](libraw_processed_image_t* i) { LibRaw::dcraw_clear_mem(i); });
    if (!image || status != LIBRAW_SUCCESS || image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 ||
        (image->colors != 1 && image->colors != 3) || image->width == 0 || image->height == 0) {
        return std::nullopt;
    }
    const size_t size = size_t(image->width) * image->height * image->colors;
    if (image->data_size < size) {
        return std::nullopt;
    }
    detail::RawPixels result;
    result.width = image->width;
    result.height = image->height;
    result.bands = image->colors;
    result.pixels.resize(size);
    std::memcpy(result.pixels.data(), image->data, size);
    return result;
}

}  // namespace

std::optional<ShrunkStillImage> StillImage::developShrunkRAW(const std::filesystem::path& file,
                                                             int64_t longestSide) {
    if (!detail::ensureVips()) {
        return std::nullopt;
    }
    auto processor = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    if (processor->open_file(file.c_str()) != LIBRAW_SUCCESS) {
        return std::nullopt;
    }
    const auto full = rawDevelopedSize(*processor);
    processor.reset();
    if (full && std::max(full->width, full->height) / 2 >= longestSide) {
        if (auto half = developRawHalfSize(file)) {
            try {
                auto impl = std::make_shared<Impl>();
                impl->working = detail::toWorkingForm(
                    detail::imageFromBytes(half->pixels.data(), half->width, half->height, half->bands));
                return ShrunkStillImage{StillImage(std::move(impl)), double(full->width), double(full->height)};
            } catch (const vips::VError&) {
                return std::nullopt;
            }
        }
    }
    auto developed = developRAW(file);
    if (!developed) {
        return std::nullopt;
    }
    return ShrunkStillImage{*developed, developed->width(), developed->height()};
}

std::optional<ShrunkStillImage> StillImage::createShrunkWithURL(const std::filesystem::path& file,
                                                                int64_t longestSide) {
    if (!detail::ensureVips()) {
        return std::nullopt;
    }
    const auto type = T::ofFile(file);
    if (!type) {
        return std::nullopt;
    }
    if (T::conformsTo(*type, T::rawImage)) {
        return developShrunkRAW(file, longestSide);
    }
    try {
        const auto loaded = detail::loadByType(file, *type, 0, 1);
        if (!loaded) {
            return std::nullopt;
        }
        // Headers only: libvips decodes nothing until pixels are asked for.
        const VImage full = loaded->autorot();
        const double longest = std::max(loaded->width(), loaded->height());
        VImage shrunk = full;
        if (*type == T::jpeg) {
            if (const int shrink = jpegShrink(longest, longestSide); shrink > 1) {
                shrunk = VImage::jpegload(file.c_str(), VImage::option()->set("shrink", shrink)).autorot();
            }
        } else if (*type == T::webp && longest > double(longestSide) + 1) {
            // One pixel to spare against the loader's rounding.
            const double scale = (double(longestSide) + 1) / longest;
            shrunk = VImage::webpload(file.c_str(), VImage::option()->set("page", 0)->set("n", 1)->set("scale", scale))
                         .autorot();
        }
        auto impl = std::make_shared<Impl>();
        impl->working = detail::toWorkingForm(shrunk);
        return ShrunkStillImage{StillImage(std::move(impl)), double(full.width()), double(full.height())};
    } catch (const vips::VError&) {
        return std::nullopt;
    }
}

}  // namespace DorvPlatform
