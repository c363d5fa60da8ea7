// SPDX-License-Identifier: MIT
#include "VipsConvert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <memory>
#include <span>

#include <lcms2.h>

#include "APNGFrames.h"
#include "APNGStructure.h"
#include "GIFStructure.h"
#include "PNGStructure.h"
#include "SourceType.h"
#include "TypeIdentifier.h"
#include "VariantReading.h"
#include "VipsRuntime.h"

namespace DorvPlatform::detail {
namespace {

using vips::VImage;

VImage withInterpretation(const VImage& image, VipsInterpretation interpretation)
{
    return image.copy(VImage::option()->set("interpretation", interpretation));
}

// Bands in the order R, G, B (and alpha); grey is widened to three bands.
VImage toRGBBands(const VImage& image)
{
    VImage result = image;
    if (result.format() != VIPS_FORMAT_UCHAR) {
        result = result.cast(VIPS_FORMAT_UCHAR);
    }
    if (result.bands() == 1) {
        result = VImage::bandjoin({result, result, result});
    } else if (result.bands() == 2) {
        VImage grey = result.extract_band(0);
        result = VImage::bandjoin({grey, grey, grey, result.extract_band(1)});
    } else if (result.bands() > 4) {
        result = result.extract_band(0, VImage::option()->set("n", 4));
    }
    return withInterpretation(result, VIPS_INTERPRETATION_sRGB);
}

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};

// The rendering intent the embedded profile can transform with as a source:
// relative colorimetric, else perceptual, else the profile's own. libvips,
// asked for an intent a profile lacks, only warns and leaves the pixels as
// they are. Absent for a profile lcms cannot parse; throws when the profile
// parses but supports no intent.
std::optional<VipsIntent> embeddedProfileIntent(const VImage& image)
{
    const void* data = nullptr;
    size_t length = 0;
    if (vips_image_get_blob(image.get_image(), VIPS_META_ICC_NAME, &data, &length) != 0 || length == 0) {
        return std::nullopt;
    }
    const std::unique_ptr<void, ProfileCloser> profile(cmsOpenProfileFromMem(data, cmsUInt32Number(length)));
    if (!profile) {
        return std::nullopt;
    }
    const cmsUInt32Number own = cmsGetHeaderRenderingIntent(profile.get());
    const cmsUInt32Number intents[] = {INTENT_RELATIVE_COLORIMETRIC, INTENT_PERCEPTUAL, own};
    for (const cmsUInt32Number intent : intents) {
        if (intent <= INTENT_ABSOLUTE_COLORIMETRIC && cmsIsIntentSupported(profile.get(), intent, LCMS_USED_AS_INPUT)) {
            return VipsIntent(intent); // lcms and libvips number intents alike
        }
    }
    throw vips::VError("the embedded colour profile supports no rendering intent");
}

// Enough for a Netpbm header with a comment or two.
constexpr size_t netpbmHeadLength = 1024;

// libvips 8.14 takes a Netpbm side past its largest as 1, with only a
// warning, and reads a cut file to its stated end with no error (a few
// bytes can stand for minutes of work): such files are refused.
VImage checkedNetpbm(const std::string& head, int64_t fileSize, const std::function<VImage()>& load)
{
    const auto header = netpbmHeader(head);
    if (!header || uint64_t(fileSize) < header->leastFileSize) {
        throw vips::VError("the Netpbm image is cut");
    }
    VImage image = load();
    if (header->width != image.width() || header->height != image.height()) {
        throw vips::VError("the Netpbm image is not the size its header states");
    }
    return image;
}

} // namespace

bool loadsSequentially(std::string_view type)
{
    return type == TypeIdentifier::jpeg || type == TypeIdentifier::png;
}

std::optional<VImage> loadByType(const SourceBytes& bytes, std::string_view type, int page, int pages, bool sequential)
{
    namespace T = TypeIdentifier;
    VipsBlob* blob = bytes.blob();
    // libvips glosses over damage unless told otherwise: a cut JPEG gets a
    // grey lower part, a cut PNG transparent rows, a cut GIF fewer frames.
    // libvips' GIF reader reports a cut or over-long file only as a warning.
    auto options = [&](VipsFailOn level = VIPS_FAIL_ON_ERROR) { return VImage::option()->set("fail_on", level); };
    const auto access = [&] {
        return options()->set("access", sequential ? VIPS_ACCESS_SEQUENTIAL : VIPS_ACCESS_RANDOM);
    };
    auto paged = [&](VipsFailOn level = VIPS_FAIL_ON_ERROR) {
        return options(level)->set("page", page)->set("n", pages);
    };
    if (type == T::jpeg) {
        return VImage::jpegload_buffer(blob, access());
    }
    if (type == T::png) {
        if (!pngChunksFit(int64_t(bytes.size()), readerOf(bytes), false)) {
            throw vips::VError("the PNG states a chunk longer than the file");
        }
        // libvips reads only the default image, which an animation need not
        // show: the still of an animated PNG is its first frame.
        if (const auto animation = apngStructure(bytes.data(), bytes.size())) {
            return firstAPNGFrame(bytes, *animation);
        }
        return VImage::pngload_buffer(blob, access());
    }
    if (type == T::gif) {
        // The block walk finds a file cut between frames, and frames past the
        // reader's limit, which it would drop without failing.
        const auto images = gifImageCount(bytes.data(), bytes.size());
        if (!images || *images == 0) {
            throw vips::VError("the GIF is cut or damaged");
        }
        const auto framesRead = [](const VImage& image) {
            return image.get_typeof(VIPS_META_N_PAGES) != 0 ? image.get_int(VIPS_META_N_PAGES) : 1;
        };
        VImage image;
        try {
            image = VImage::gifload_buffer(blob, paged(VIPS_FAIL_ON_WARNING));
        } catch (const vips::VError&) {
            // Past its limit the reader warns, which fails the load: told not
            // to fail, it shows whether that is why by the frames it reads.
            // Nothing is decoded for that.
            if (framesRead(VImage::gifload_buffer(blob, options(VIPS_FAIL_ON_NONE))) < *images) {
                throw FrameLimitExceeded(*images);
            }
            throw;
        }
        if (framesRead(image) < *images) {
            throw FrameLimitExceeded(*images);
        }
        return image;
    }
    if (type == T::webp) {
        return VImage::webpload_buffer(blob, paged());
    }
    if (type == T::heic || type == T::heics || type == T::avif) {
        // Without a page libvips reads the primary image, which is the
        // picture (a grid of tiles, one of a pair); the other top-level
        // images are never a sequence to this libheif.
        return VImage::heifload_buffer(blob, options());
    }
    if (type == T::tiff) {
        // Variants libvips refuses (some only once their pixels are read) go
        // to ImageMagick, which fails on damage as libvips does.
        if (tiffReading(int64_t(bytes.size()), readerOf(bytes)) == VariantReading::imageMagick) {
            return VImage::magickload_buffer(blob, options()->set("page", page)->set("n", 1));
        }
        return VImage::tiffload_buffer(blob, paged());
    }
    if (type == T::photoshopImage || type == T::bmp || type == T::ico || type == T::tga || type == T::pam) {
        // ImageMagick reads meaning into file names ("coder:name", "name[0]"),
        // so it only ever gets bytes; libvips tells it ICO and TGA, which
        // it cannot tell from their bytes. The first image of a PSD is its
        // flattened composite, of an icon its first size.
        return VImage::magickload_buffer(blob, options()->set("page", 0)->set("n", 1));
    }
    if (type == T::jpeg2000) {
        // libvips 8.14 fails every second read of an image held in one
        // tile, so its pixels are decoded once, here.
        return VImage::jp2kload_buffer(blob, options()).copy_memory();
    }
    if (type == T::pbm) {
        return checkedNetpbm(bytes.head(netpbmHeadLength), int64_t(bytes.size()),
                             [&] { return VImage::ppmload_source(vips::VSource::new_from_blob(blob), options()); });
    }
    return std::nullopt;
}

bool hasLoader(std::string_view type)
{
    namespace T = TypeIdentifier;
    const char* loader = nullptr;
    if (type == T::jpeg) {
        loader = "jpegload_buffer";
    } else if (type == T::png) {
        loader = "pngload_buffer";
    } else if (type == T::gif) {
        loader = "gifload_buffer";
    } else if (type == T::webp) {
        loader = "webpload_buffer";
    } else if (type == T::heic || type == T::heics || type == T::avif) {
        loader = "heifload_buffer";
    } else if (type == T::tiff) {
        loader = "tiffload_buffer";
    } else if (type == T::photoshopImage || type == T::bmp || type == T::ico || type == T::tga || type == T::pam) {
        loader = "magickload_buffer";
    } else if (type == T::jpeg2000) {
        loader = "jp2kload_buffer";
    } else if (type == T::pbm) {
        loader = "ppmload_source";
    }
    return loader != nullptr && ensureVips() && vips_type_find("VipsOperation", loader) != 0;
}

std::optional<VImage> loadHeaderByType(const SourceFile& file, std::string_view type, int page)
{
    namespace T = TypeIdentifier;
    const auto options = [] { return VImage::option()->set("fail_on", VIPS_FAIL_ON_ERROR); };
    if (type == T::jpeg) {
        return VImage::jpegload_source(file.headerSource(), options());
    }
    if (type == T::png) {
        if (!pngChunksFit(file.size(), readerOf(file), true)) {
            throw vips::VError("the PNG states a chunk longer than the file");
        }
        return VImage::pngload_source(file.headerSource(), options());
    }
    if (type == T::heic || type == T::heics || type == T::avif) {
        return VImage::heifload_source(file.headerSource(), options());
    }
    if (type == T::tiff) {
        return VImage::tiffload_source(file.headerSource(), options()->set("page", page)->set("n", 1));
    }
    if (type == T::jpeg2000) {
        return VImage::jp2kload_source(file.headerSource(), options());
    }
    if (type == T::pbm) {
        return checkedNetpbm(file.head(netpbmHeadLength), file.size(),
                             [&] { return VImage::ppmload_source(file.headerSource(), options()); });
    }
    return std::nullopt;
}

bool decodesWholly(const VImage& loaded)
{
    try {
        (void)loaded.avg();
        return true;
    } catch (const vips::VError&) {
        return false;
    }
}

VImage toStraightSRGB(const VImage& loaded)
{
    VImage image = loaded;
    if (image.format() == VIPS_FORMAT_USHORT && image.has_alpha()) {
        // libvips' conversions down to 8 bits clip a 16-bit alpha instead of
        // rescaling it, so only the colour bands go through them and the
        // alpha gets the plain rescale.
        const int colourBands = image.bands() - 1;
        const VImage colour = toStraightSRGB(image.extract_band(0, VImage::option()->set("n", colourBands)));
        const VImage alpha = image.extract_band(colourBands)
                                 .linear(1.0 / 257.0, 0.0)
                                 .round(VIPS_OPERATION_ROUND_RINT)
                                 .cast(VIPS_FORMAT_UCHAR);
        return withInterpretation(colour.bandjoin(alpha), VIPS_INTERPRETATION_sRGB);
    }
    bool converted = false;
    if (image.get_typeof(VIPS_META_ICC_NAME) != 0) {
        // A profile that does not parse is ignored for the colour space's own
        // route; one that parses but does not transform fails the image.
        if (const auto intent = embeddedProfileIntent(image)) {
            image = image.icc_transform(
                "srgb", VImage::option()->set("embedded", true)->set("depth", 8)->set("intent", *intent));
            converted = true;
        }
    }
    if (!converted && image.format() == VIPS_FORMAT_USHORT &&
        (image.interpretation() == VIPS_INTERPRETATION_RGB16 || image.interpretation() == VIPS_INTERPRETATION_GREY16)) {
        // 16-bit sRGB or grey: a plain rescale (libvips' own route passes
        // through XYZ and can move the extremes).
        image =
            withInterpretation(image.linear(1.0 / 257.0, 0.0).round(VIPS_OPERATION_ROUND_RINT).cast(VIPS_FORMAT_UCHAR),
                               image.bands() >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W);
        converted = true;
    }
    if (!converted) {
        const VipsInterpretation interpretation = image.interpretation();
        const bool standard = interpretation == VIPS_INTERPRETATION_sRGB && image.format() == VIPS_FORMAT_UCHAR;
        if (!standard) {
            try {
                image = image.colourspace(VIPS_INTERPRETATION_sRGB);
            } catch (const vips::VError&) {
                // No route from this interpretation: take the bands as they are.
            }
        }
    }
    return toRGBBands(image);
}

VImage toWorkingForm(const VImage& loaded)
{
    VImage image = toStraightSRGB(loaded);
    if (image.bands() == 4) {
        image = image.premultiply();
    }
    return image;
}

VImage imageFromBytes(const uint8_t* bytes, int64_t width, int64_t height, int bands)
{
    const size_t size = size_t(width) * size_t(height) * size_t(bands);
    void* copy = std::malloc(size);
    if (copy == nullptr) {
        throw vips::VError("out of memory");
    }
    std::memcpy(copy, bytes, size);
    VImage image = VImage::new_from_memory_steal(copy, size, int(width), int(height), bands, VIPS_FORMAT_UCHAR);
    return withInterpretation(image, bands >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W);
}

VImage workingFormOf(const Bitmap& bitmap)
{
    VImage image = imageFromBytes(bitmap.pixels.data(), bitmap.width, bitmap.height, 4);
    switch (bitmap.alphaInfo) {
    case AlphaInfo::premultipliedLast:
        return image;
    case AlphaInfo::last:
        return image.premultiply();
    case AlphaInfo::noneSkipLast:
        return image.extract_band(0, VImage::option()->set("n", 3));
    }
    return image;
}

VImage straightFormOf(const Bitmap& bitmap)
{
    // libvips only reads the pixels it is given, and the bitmap is never
    // changed, so the image reads them where they are instead of a copy.
    VImage image =
        withInterpretation(VImage::new_from_memory(const_cast<uint8_t*>(bitmap.pixels.data()), bitmap.pixels.size(),
                                                   int(bitmap.width), int(bitmap.height), 4, VIPS_FORMAT_UCHAR),
                           VIPS_INTERPRETATION_sRGB);
    switch (bitmap.alphaInfo) {
    case AlphaInfo::premultipliedLast:
        return withInterpretation(image.unpremultiply().round(VIPS_OPERATION_ROUND_RINT).cast(VIPS_FORMAT_UCHAR),
                                  VIPS_INTERPRETATION_sRGB);
    case AlphaInfo::last:
        return image;
    case AlphaInfo::noneSkipLast:
        return image.extract_band(0, VImage::option()->set("n", 3));
    }
    return image;
}

BitmapRef renderToBitmap(const VImage& working, int64_t x, int64_t y, int64_t width, int64_t height)
{
    if (width < 1 || height < 1 || width > maximumSide || height > maximumSide || x < -maximumSide ||
        y < -maximumSide || x > maximumSide || y > maximumSide) {
        return nullptr;
    }
    try {
        VImage area = working;
        if (x == 0 && y == 0 && width == working.width() && height == working.height()) {
            // The whole image, as it is.
        } else if (x >= 0 && y >= 0 && x + width <= working.width() && y + height <= working.height()) {
            area = area.extract_area(int(x), int(y), int(width), int(height));
        } else {
            area = area.embed(int(-x), int(-y), int(width), int(height),
                              VImage::option()->set("extend", VIPS_EXTEND_BLACK));
        }
        if (area.format() != VIPS_FORMAT_UCHAR) {
            area = area.round(VIPS_OPERATION_ROUND_RINT).cast(VIPS_FORMAT_UCHAR);
        }
        const bool alpha = area.bands() == 4;
        if (!alpha) {
            area = area.bandjoin_const({255});
        }
        if (area.bands() != 4) {
            return nullptr;
        }
        // Written straight into the bitmap's own buffer: a second full-size
        // copy would double what a render holds.
        // Left unfilled: the decode fills the bitmap over most of a render's
        // time, and its pages are then held as the rows arrive, not all from
        // the start.
        PixelBytes pixels(size_t(width) * size_t(height) * 4);
        VImage target =
            VImage::new_from_memory(pixels.data(), pixels.size(), int(width), int(height), 4, VIPS_FORMAT_UCHAR);
        area.write(target);
        if (alpha) {
            // Resampling can ring a colour above its alpha; premultiplied
            // colours never exceed it.
            for (size_t i = 0; i < pixels.size(); i += 4) {
                for (size_t c = 0; c < 3; ++c) {
                    pixels[i + c] = std::min(pixels[i + c], pixels[i + 3]);
                }
            }
        }
        return Bitmap::make(width, height, alpha ? AlphaInfo::premultipliedLast : AlphaInfo::noneSkipLast,
                            std::move(pixels));
    } catch (const vips::VError&) {
        return nullptr;
    }
}

} // namespace DorvPlatform::detail
