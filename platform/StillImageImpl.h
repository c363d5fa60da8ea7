// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include <vips/vips8>

#include "RawDevelopment.h"
#include "SourceFile.h"
#include "StillImage.h"

// Internal to the platform layer: what a still recipe holds, shared by the
// files that make recipes.
namespace DorvPlatform {

struct StillImage::Impl {
    // Where a lazily loaded recipe came from, and the loader's image, whose
    // pixels decode only when rendered.
    std::filesystem::path file;
    std::optional<vips::VImage> loaded;
    // The size of the file's bytes the loader keeps until it has decoded.
    int64_t heldBytes = 0;
    // Coded for a high dynamic range display, which the working form is not.
    bool highDynamicRange = false;
    vips::VImage working; // the working form (VipsConvert.h)
    // Where set, builds `working` afresh over a loader that decodes in one
    // pass, top to bottom, holding a few rows: each render decodes the file's
    // bytes again instead of keeping a whole decoded copy for later renders.
    // `working` then only gives the size; its pixels are never read.
    std::function<vips::VImage()> rebuild;
};

namespace detail {

// The file's bytes, read once through one descriptor after `check` agreed;
// none without libvips.
std::optional<SourceBytes> readSourceOnce(const std::filesystem::path& file, const WholeReadCheck& check);
// A recipe over developed RAW pixels; none when there are none.
std::optional<StillImage::Impl> workingOfRaw(const std::optional<RawPixels>& developed);

} // namespace detail

} // namespace DorvPlatform
