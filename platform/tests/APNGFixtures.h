// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Animated PNG files written chunk by chunk, so tests can also break them.
namespace DorvTestFixtures {

struct PNGChunk {
    std::string type;
    std::vector<uint8_t> data;
};

// One frame: straight RGBA pixels (width x height x 4 bytes; palette
// indices in a palette animation) drawn at
// (x, y), shown for numerator / denominator seconds; dispose 0 none, 1
// background, 2 previous; blend 0 source, 1 over.
struct APNGFrameFixture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    uint16_t delayNumerator = 0;
    uint16_t delayDenominator = 0;
    uint8_t dispose = 0;
    uint8_t blend = 0;
    std::vector<uint8_t> rgba;
};

// The chunks of an 8-bit RGBA animated PNG of `frames` on a width x height
// canvas, playing `plays` times (0: forever). With `hiddenImage` (canvas
// sized pixels), the default image is that picture and is no frame;
// without, the first frame is the default image. With `palette` (PLTE and
// tRNS chunks, written before acTL), the images are palette indices, one
// byte a pixel, in place of RGBA.
std::vector<PNGChunk> apngChunks(uint32_t width, uint32_t height, const std::vector<APNGFrameFixture>& frames,
                                 uint32_t plays, const std::vector<uint8_t>& hiddenImage = {},
                                 const std::vector<PNGChunk>& palette = {});

// The file of those chunks: the signature, then each chunk with its CRC.
std::vector<uint8_t> pngFile(const std::vector<PNGChunk>& chunks);

void writeAPNG(const std::filesystem::path& file, uint32_t width, uint32_t height,
               const std::vector<APNGFrameFixture>& frames, uint32_t plays,
               const std::vector<uint8_t>& hiddenImage = {});

} // namespace DorvTestFixtures
