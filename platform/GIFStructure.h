// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Internal to the platform layer: the block structure of a GIF file, walked
// without decoding any image. libvips' GIF reader takes a cut file for a
// shorter animation and stops at a fixed number of frames with only a
// warning; this walk is what its results are checked against.
namespace DorvPlatform::detail {

// The number of images in the GIF data; absent when the data ends inside a
// block (a cut file) or is not a GIF's block structure. Data that ends at a
// block boundary without the trailer counts as whole.
std::optional<int64_t> gifImageCount(const uint8_t* data, size_t size);

} // namespace DorvPlatform::detail
