// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "Bitmap.h"
#include "WholeRead.h"

namespace DorvPlatform {

struct ShrunkStillImage;

// A still image as a recipe: decoding, orientation, colour conversion and
// resampling run only when it is rendered (RenderContext), and only for the
// pixels asked for. Immutable; copies share the recipe, and one recipe may
// be rendered on several threads at once. Its extent has its origin at
// (0, 0); its colours are sRGB.
class StillImage {
public:
    // The file's first image, turned upright by its orientation tag. The
    // file is read once, whole; the type, the orientation and the pixels
    // all come from those bytes, so a file changed afterwards changes
    // nothing here. The loader is the one made for the file's type as its
    // content says; camera RAW files are developed as by `developRAW`.
    // Absent when the file is not a regular file, the type is unknown or the
    // file's header cannot be read; a file whose pixels turn out damaged
    // fails to render. The whole read is asked of `check` first (with no
    // type: the content is typed from the bytes read).
    static std::optional<StillImage> createWithURL(const std::filesystem::path& file, const WholeReadCheck& check = {});

    // A camera RAW file, read once, developed with libraw's default settings
    // into 8-bit sRGB, turned upright. Absent when libraw cannot open or
    // develop it, or `check` refuses the whole read.
    static std::optional<StillImage> developRAW(const std::filesystem::path& file, const WholeReadCheck& check = {});

    // The file's first image as `createWithURL` reads it, but decoded
    // smaller where the type's loader can shrink while it decodes (JPEG by
    // 2, 4 or 8, WebP by any scale, camera RAW at half size), never below
    // `longestSide` pixels on the longest side. Absent whenever
    // `createWithURL` would be.
    static std::optional<ShrunkStillImage> createShrunkWithURL(const std::filesystem::path& file, int64_t longestSide,
                                                               const WholeReadCheck& check = {});
    // `developRAW` at half size when that keeps `longestSide` pixels, else
    // in full.
    static std::optional<ShrunkStillImage> developShrunkRAW(const std::filesystem::path& file, int64_t longestSide,
                                                            const WholeReadCheck& check = {});

    // A recipe that starts from a decoded bitmap.
    static std::optional<StillImage> fromBitmap(const BitmapRef& bitmap);

    // The bytes of its source file this recipe holds in memory, as its
    // pixels decode only when rendered; 0 when it holds none (a developed
    // RAW file, a bitmap).
    int64_t sourceBytesHeld() const;

    double width() const;
    double height() const;
    bool hasAlpha() const;

    // Whether the file codes its colours for a high dynamic range display
    // (the PQ or HLG transfer). Such colours are read here as if they were
    // sRGB, so the recipe's pixels are not the picture.
    bool isHighDynamicRange() const;

    // Lanczos resampling: the width is scaled by scale * aspectRatio and the
    // height by scale. The new extent is the scaled size rounded to whole
    // pixels (at least 1). Absent for a scale or aspect ratio that is not
    // above 0, or a result beyond the platform's size limit.
    std::optional<StillImage> lanczosScaleTransform(float scale, float aspectRatio) const;

    // After a failed render: the file this recipe was read from when that
    // file's own pixels do not decode (it is damaged or cut); absent when
    // they do, or the recipe does not come from a file. Decodes the whole
    // image again.
    std::optional<std::filesystem::path> damagedSource() const;

    struct Impl;
    const Impl& impl() const { return *impl_; }

private:
    explicit StillImage(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
};

// A still decoded at a reduced size, and the upright size its full decode
// has.
struct ShrunkStillImage {
    StillImage image;
    double fullWidth = 0;
    double fullHeight = 0;
};

// Renders recipes into bitmaps. This platform has no graphics processor:
// every context renders in software.
class RenderContext {
public:
    // A context that renders on the system's default graphics device;
    // absent, as this platform has none.
    static std::optional<RenderContext> onDefaultDevice();

    // The software renderer.
    static RenderContext software();

    bool usesSoftwareRenderer() const { return true; }

    // Renders the rectangle (x, y, width, height) of `image` into a new
    // sRGB RGBA8 bitmap of exactly that size: premultipliedLast when the
    // image has alpha, noneSkipLast when it is opaque. Parts outside the
    // image's extent are transparent (black for an opaque image). Null when
    // a side is below 1 or decoding fails.
    BitmapRef render(const StillImage& image, int64_t x, int64_t y, int64_t width, int64_t height) const;

private:
    RenderContext() = default;
};

} // namespace DorvPlatform
