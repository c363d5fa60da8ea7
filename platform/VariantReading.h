// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "SourceFile.h"

// Internal to the platform layer: which library here reads the first image
// of a JPEG or TIFF file, told from its headers alone.
namespace DorvPlatform::detail {

enum class VariantReading {
    libvips,     // libvips' own loader
    imageMagick, // refused by libvips 8.14, read by ImageMagick (a TIFF of
                 // 10, 12 or 14 bits, or tiled with separate planes)
    none,        // a 12-bit or lossless JPEG; an old-style JPEG,
                 // subsampled YCbCr TIFF or a compression libtiff lacks
};

// `size` is the byte size `read` reads from. Headers that cannot be read
// give libvips: the file is then damaged, or no JPEG or TIFF.
VariantReading jpegReading(const ByteReader& read);
VariantReading tiffReading(int64_t size, const ByteReader& read);

} // namespace DorvPlatform::detail
