// SPDX-License-Identifier: MIT
// Stills decoded smaller than their full size, for thumbnails: the loaders
// that can shrink while decoding do, so a small picture of a large photo
// never decodes every pixel.
#include "StillImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include <libraw/libraw.h>

#include "HighDynamicRange.h"
#include "RawDevelopment.h"
#include "SourceFile.h"
#include "SourceType.h"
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
int jpegShrink(double longest, int64_t longestSide)
{
    for (const int shrink : {8, 4, 2}) {
        if (std::ceil(longest / shrink) >= double(longestSide)) {
            return shrink;
        }
    }
    return 1;
}

// LibRaw objects are large (hundreds of kilobytes): never on the stack. The
// bytes must outlive the processor.
std::unique_ptr<LibRaw> openRaw(const detail::SourceBytes& bytes, bool halfSize)
{
    auto processor = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    processor->imgdata.params.half_size = halfSize ? 1 : 0;
    if (bytes.size() == 0 ||
        processor->open_buffer(const_cast<uint8_t*>(bytes.data()), bytes.size()) != LIBRAW_SUCCESS) {
        return nullptr;
    }
    return processor;
}

struct DevelopedSize {
    int64_t width = 0;
    int64_t height = 0;
};

// The upright size libraw's default development gives, without developing.
std::optional<DevelopedSize> rawDevelopedSize(const detail::SourceBytes& bytes)
{
    const auto processor = openRaw(bytes, false);
    if (!processor || processor->adjust_sizes_info_only() != LIBRAW_SUCCESS) {
        return std::nullopt;
    }
    const auto& sizes = processor->imgdata.sizes;
    if (sizes.iwidth == 0 || sizes.iheight == 0) {
        return std::nullopt;
    }
    return DevelopedSize{sizes.iwidth, sizes.iheight};
}

// libraw's default development at half the sensor's size (one pixel per
// colour filter block, no demosaicing), as 8-bit sRGB, upright.
std::optional<detail::RawPixels> developRawHalfSize(const detail::SourceBytes& bytes)
{
    const auto processor = openRaw(bytes, true);
    if (!processor || processor->unpack() != LIBRAW_SUCCESS || processor->dcraw_process() != LIBRAW_SUCCESS) {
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

std::optional<ShrunkStillImage> shrunkRaw(const detail::SourceBytes& bytes, int64_t longestSide,
                                          const std::function<ShrunkStillImage(StillImage::Impl, double, double)>& make)
{
    const auto full = rawDevelopedSize(bytes);
    if (full && std::max(full->width, full->height) / 2 >= longestSide) {
        if (auto half = detail::workingOfRaw(developRawHalfSize(bytes))) {
            return make(std::move(*half), double(full->width), double(full->height));
        }
    }
    auto developed = detail::workingOfRaw(detail::developRaw(bytes));
    if (!developed) {
        return std::nullopt;
    }
    const double width = developed->working.width();
    const double height = developed->working.height();
    return make(std::move(*developed), width, height);
}

} // namespace

std::optional<ShrunkStillImage> StillImage::developShrunkRAW(const std::filesystem::path& file, int64_t longestSide,
                                                             const WholeReadCheck& check)
{
    const auto bytes = detail::readSourceOnce(file, check);
    if (!bytes) {
        return std::nullopt;
    }
    return shrunkRaw(*bytes, longestSide, [](Impl impl, double width, double height) {
        return ShrunkStillImage{StillImage(std::make_shared<Impl>(std::move(impl))), width, height};
    });
}

std::optional<ShrunkStillImage> StillImage::createShrunkWithURL(const std::filesystem::path& file, int64_t longestSide,
                                                                const WholeReadCheck& check)
{
    const auto bytes = detail::readSourceOnce(file, check);
    if (!bytes) {
        return std::nullopt;
    }
    const auto type = detail::typeOf(*bytes);
    if (!type) {
        return std::nullopt;
    }
    if (T::conformsTo(*type, T::rawImage)) {
        return shrunkRaw(*bytes, longestSide, [](Impl impl, double width, double height) {
            return ShrunkStillImage{StillImage(std::make_shared<Impl>(std::move(impl))), width, height};
        });
    }
    try {
        const auto loaded = detail::loadByType(*bytes, *type, 0, 1);
        if (!loaded) {
            return std::nullopt;
        }
        // Headers only: libvips decodes nothing until pixels are asked for.
        const VImage full = loaded->autorot();
        const double longest = std::max(loaded->width(), loaded->height());
        VImage shrunk = *loaded;
        // The same loaders as loadByType's, on the same bytes, failing on
        // damage as they do.
        auto options = [] { return VImage::option()->set("fail_on", VIPS_FAIL_ON_ERROR); };
        if (*type == T::jpeg) {
            if (const int shrink = jpegShrink(longest, longestSide); shrink > 1) {
                shrunk = VImage::jpegload_buffer(bytes->blob(), options()->set("shrink", shrink));
            }
        } else if (*type == T::webp && longest > double(longestSide) + 1) {
            // One pixel to spare against the loader's rounding.
            const double scale = (double(longestSide) + 1) / longest;
            shrunk =
                VImage::webpload_buffer(bytes->blob(), options()->set("page", 0)->set("n", 1)->set("scale", scale));
        }
        auto impl = std::make_shared<Impl>();
        impl->file = file;
        impl->loaded = shrunk;
        impl->highDynamicRange = detail::hasHighDynamicRangeTransfer(*bytes, *type);
        impl->working = detail::toWorkingForm(shrunk.autorot());
        return ShrunkStillImage{StillImage(std::move(impl)), double(full.width()), double(full.height())};
    } catch (const vips::VError&) {
        return std::nullopt;
    }
}

} // namespace DorvPlatform
