// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "SourceFile.h"

// Internal to the platform layer: camera RAW files through libraw.
namespace DorvPlatform::detail {

struct RawInfo {
    std::string make; // libraw's normalised maker name
    bool isDNG = false;
    // The maker is one libraw knows cameras of. libraw takes any one-sample
    // TIFF that names a maker for sensor data and gives it a colour filter
    // of its own; only a known maker makes such a TIFF a camera's file.
    bool knownMaker = false;
    int64_t width = 0;  // the sensor image as the file states it,
    int64_t height = 0; // before any rotation
};

// What libraw makes of the file or the bytes, without developing them;
// absent when libraw does not take them for a camera RAW file. A file is
// given as a SourceFile's descriptorPath.
std::optional<RawInfo> probeRaw(const std::filesystem::path& file);
std::optional<RawInfo> probeRaw(const SourceBytes& bytes);

struct RawPixels {
    int64_t width = 0;
    int64_t height = 0;
    int bands = 3;               // 1 or 3, 8 bits each, sRGB
    std::vector<uint8_t> pixels; // rows packed at width * bands
};

// Develops the bytes with libraw's default settings (8-bit sRGB output,
// turned upright by the file's orientation); absent on any libraw failure.
std::optional<RawPixels> developRaw(const SourceBytes& bytes);

} // namespace DorvPlatform::detail
