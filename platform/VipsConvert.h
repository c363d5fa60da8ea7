// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include <vips/vips8>

#include "Bitmap.h"
#include "SourceFile.h"

// Internal to the platform layer: libvips loading and pixel conversions.
//
// The working form of an image is sRGB with 3 bands (opaque) or 4 bands with
// premultiplied alpha, in any band format; it is what stills carry between
// decoding and rendering.
namespace DorvPlatform::detail {

// A GIF holds more frames than libvips' reader reads: it would give a
// shorter animation.
struct FrameLimitExceeded : vips::VError {
    explicit FrameLimitExceeded(int64_t frames)
        : vips::VError("the GIF holds more frames than can be read"), frames(frames)
    {
    }
    int64_t frames; // in the file
};

// Calls the one libvips loader made for `type` (never libvips' own choice
// of loader) on the source's bytes, which the image keeps; a TIFF of a
// variant libvips refuses and ImageMagick reads goes to ImageMagick. `page` and
// `pages` select images for the formats that hold several (pages = -1: all
// from `page` on). Damage is never glossed over: a cut or corrupt file fails
// to load, here or when its pixels are read. Throws vips::VError when the
// loader fails; returns absent for a type without a loader here (camera RAW
// included, which libraw develops), FrameLimitExceeded for an over-long GIF.
// A HEIF file gives its primary image and an animated PNG its first frame,
// whatever the page. `sequential` asks the JPEG and PNG loaders to decode in
// one pass, top to bottom, without a decoded copy: such an image is read once.
std::optional<vips::VImage> loadByType(const SourceBytes& bytes, std::string_view type, int page, int pages,
                                       bool sequential = false);

// Whether `loadByType` decodes images of `type` in one pass when asked.
bool loadsSequentially(std::string_view type);

// Whether this libvips has the loader `loadByType` calls for `type` (none
// for camera RAW, which libraw develops).
bool hasLoader(std::string_view type);

// The header of image `page` read through the file's descriptor, for the
// types whose libvips loader reads a header without the rest of the file
// (JPEG, PNG, TIFF, JPEG 2000, PBM/PGM/PPM; HEIF reads the data of its
// items, not what follows them; a HEIF file's primary image whatever the
// page). Only its size and metadata are for use: its
// pixels are never read from here. Absent for every other type, whose
// loader takes the whole file (GIF and WebP are mapped whole by libvips,
// ImageMagick takes only bytes). Throws vips::VError when the header cannot
// be read.
std::optional<vips::VImage> loadHeaderByType(const SourceFile& file, std::string_view type, int page);

// Whether every pixel of a loaded image decodes. Reads the whole image: for
// telling, after a render failed, a damaged source from a failed render.
bool decodesWholly(const vips::VImage& loaded);

// A loaded image in sRGB, 8 bits, with 3 bands or 4 with straight alpha:
// embedded ICC profiles applied (or the colour space's standard
// conversion), grey widened. Throws vips::VError.
vips::VImage toStraightSRGB(const vips::VImage& loaded);

// A loaded image in the working form: embedded ICC profiles applied (or the
// colour space's standard conversion), grey widened, alpha premultiplied.
// Throws vips::VError.
vips::VImage toWorkingForm(const vips::VImage& loaded);

// A copy of an 8-bit buffer with `bands` bands as a libvips image of that
// interpretation (sRGB for 3 or 4 bands, B_W for 1).
vips::VImage imageFromBytes(const uint8_t* bytes, int64_t width, int64_t height, int bands);

// A bitmap in the working form.
vips::VImage workingFormOf(const Bitmap& bitmap);

// The bitmap's pixels with straight alpha (4 bands) or without (3 bands),
// 8 bits per band, sRGB: what the savers take. Reads the bitmap's own
// memory, so the bitmap must outlive the image and every image made from it.
vips::VImage straightFormOf(const Bitmap& bitmap);

// Renders the rectangle (x, y, width, height) of a working-form image into
// a bitmap of exactly that size; areas outside the image are transparent
// (black for an opaque image). Null when libvips fails.
BitmapRef renderToBitmap(const vips::VImage& working, int64_t x, int64_t y, int64_t width, int64_t height);

// libvips' side limit, with room for the arithmetic of the callers.
inline constexpr int64_t maximumSide = 10'000'000;

} // namespace DorvPlatform::detail
