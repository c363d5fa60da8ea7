// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// HEIF files of several top-level images, written with libheif's encoder.
namespace DorvTestFixtures {

// One image of a single colour.
struct HEIFImage {
    int width = 0;
    int height = 0;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// A HEIF file (AV1 coded when `av1`, else HEVC) holding `images` in order
// as top-level images, with `images[primary]` as its primary image.
void writeHEIFImages(const std::filesystem::path& file, bool av1, const std::vector<HEIFImage>& images, size_t primary);

// A 16 x 12 AVIF of one colour, 12 bits a sample, whose nclx colour box
// states `primaries` and `transfer` (the codes of ITU-T H.273).
void writeTaggedAVIF(const std::filesystem::path& file, int primaries, int transfer);

} // namespace DorvTestFixtures
