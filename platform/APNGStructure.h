// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Internal to the platform layer: the chunk structure of an animated PNG,
// walked without decoding any image. libvips reads only a PNG's default
// image; the frames of an animation are found here and decoded one by one
// (APNGFrames.h).
namespace DorvPlatform::detail {

// Reads `length` bytes at `offset` into `out`; false when they cannot all
// be read.
using ChunkReader = std::function<bool(uint64_t offset, uint8_t* out, size_t length)>;

// As many frames as libvips reads of a GIF: larger animations of either
// kind fail alike.
inline constexpr uint32_t maximumAPNGFrames = 4097;

enum class APNGDispose : uint8_t { none, background, previous };
enum class APNGBlend : uint8_t { source, over };

// Where one chunk's data lies in the file.
struct ChunkData {
    uint64_t offset = 0;
    uint32_t length = 0;

    bool operator==(const ChunkData&) const = default;
};

struct APNGFrame {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    uint16_t delayNumerator = 0;
    uint16_t delayDenominator = 0;
    APNGDispose dispose = APNGDispose::none;
    APNGBlend blend = APNGBlend::source;
    // The image data: IDAT data, or fdAT data past its sequence number.
    std::vector<ChunkData> data;

    // Seconds; a denominator of 0 stands for 100.
    double delay() const;

    bool operator==(const APNGFrame&) const = default;
};

struct APNGStructure {
    uint32_t width = 0;
    uint32_t height = 0;
    // The IHDR chunk's 13 bytes of data.
    ChunkData header;
    // The chunks every frame's image shares (palette, transparency, colour
    // profile...), whole: length, type, data and CRC.
    std::vector<ChunkData> shared;
    // How often the animation plays; 0: forever.
    uint32_t plays = 0;
    std::vector<APNGFrame> frames;

    bool operator==(const APNGStructure&) const = default;
};

// The animation of a PNG file; absent when it is a plain PNG (no acTL
// chunk before its image data). Through `read`, over a file of `size`
// bytes, only chunk headers and the chunks that steer the animation are
// read (and checked against their CRCs); over the bytes of a whole file,
// every chunk that is read or rewritten must match its CRC. Throws
// vips::VError when an animation's chunks are cut, out of order or
// inconsistent: sizes and sequence numbers that do not agree, a frame
// outside the canvas, more frames than acTL states or than are read here.
std::optional<APNGStructure> apngStructure(const ChunkReader& read, uint64_t size);
std::optional<APNGStructure> apngStructure(const uint8_t* data, size_t size);

} // namespace DorvPlatform::detail
