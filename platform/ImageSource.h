// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Bitmap.h"
#include "WholeRead.h"

namespace DorvPlatform {

// The animation keys of one container (GIF, PNG, WebP or HEIF sequence).
// Delays are seconds; the loop count is how often the animation repeats
// (0: forever), as the container states it.
struct AnimationProperties {
    std::optional<double> unclampedDelayTime;
    std::optional<double> delayTime;
    std::optional<int64_t> loopCount;

    bool operator==(const AnimationProperties&) const = default;
};

// What a file states about one of its images, or about itself. A container
// is present when the file is of that container's type.
struct ImageProperties {
    std::optional<int64_t> pixelWidth;
    std::optional<int64_t> pixelHeight;
    std::optional<AnimationProperties> gif;
    std::optional<AnimationProperties> png;
    std::optional<AnimationProperties> webp;
    std::optional<AnimationProperties> heics;
};

// A file opened for reading images: its type from its content, how many
// images it holds, their properties, and each image decoded on request.
// Immutable once opened; one source may be read from several threads.
class ImageSource {
public:
    // Absent when the file cannot be opened for reading. A file whose content
    // is of no known type, or of a known type that is not readable, opens
    // with no images. Opening reads only headers, except for GIF, WebP, PSD,
    // BMP, ICO, TGA and PAM files and TIFFs that only ImageMagick reads,
    // which are read whole as decoding them is, and HEIF files, whose images' data libheif reads
    // with their headers; any such read is asked of `check` first (kept for
    // the reads made later) and a refused one leaves the file with its type
    // and no images.
    static std::optional<ImageSource> createWithURL(const std::filesystem::path& file,
                                                    const WholeReadCheck& check = {});

    // The type identifier of the content (TypeIdentifier), absent when unknown.
    const std::optional<std::string>& type() const;

    // The number of images: the frames of a GIF, WebP or PNG animation (as
    // an animated PNG's acTL chunk states them), the pages of a TIFF, else
    // 1. A HEIF file counts 1, its primary image: the libheif here reads no
    // image sequences, and the other top-level images are parts or
    // companions of the primary. 0 when the file's headers cannot be read
    // (or an animated PNG's chunks are damaged).
    int64_t count() const;

    // A GIF animation of more frames than can be read opens with no images;
    // this is then how many frames it holds. Absent for every other file.
    std::optional<int64_t> unreadableFrameCount() const;

    // The properties of image `index`, absent outside 0..count-1 or when that
    // image's header cannot be read. Pixel sizes are as stored, before any
    // orientation is applied.
    std::optional<ImageProperties> propertiesAtIndex(int64_t index) const;

    // The file's own properties (the animation's loop count); absent when the
    // file has no images.
    std::optional<ImageProperties> properties() const;

    // Image `index` decoded (not turned by its orientation): a frame of an
    // animation is composed onto the canvas as the file says. Null when that
    // image cannot be decoded, or the file read whole no longer holds it at
    // the size its header stated.
    BitmapRef createImageAtIndex(int64_t index) const;

    struct Impl;

private:
    explicit ImageSource(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
};

} // namespace DorvPlatform
