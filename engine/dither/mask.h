// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The engine's fixed blue-noise threshold tables, applied periodically.
// Both are generated at build time by generate_tables.cpp (void-and-cluster
// rank masks on a torus) and linked in as constant data.
namespace dorvlib::dither::mask {

inline constexpr std::size_t SIDE = 512;
inline constexpr std::size_t TABLE2048_SIDE = 2048;

// The still mask's bytes, row-major: every value 0..255 exactly 1024 times.
std::span<const std::uint8_t, SIDE * SIDE> table512();

// The animation table, row-major, read as is: pixel (x, y) uses entry
// (y mod 2048) * 2048 + (x mod 2048). Values 0..254, each 16448 or 16449
// times.
std::span<const std::uint8_t, TABLE2048_SIDE * TABLE2048_SIDE> table2048();

// The still mask as thresholds byte / 256 (0 .. 255/256). Built once on
// first use; concurrent first callers wait for the one initialisation.
const std::array<float, SIDE * SIDE>& MASK();

// Threshold of pixel i (row-major) of an image `width` pixels wide, which
// must be non-zero. Positions are 64-bit, so images past 2^32 pixels keep
// their place in the mask.
inline float threshold_at(const std::array<float, SIDE * SIDE>& mask, std::uint64_t i, std::uint64_t width)
{
    const std::uint64_t x = i % width;
    const std::uint64_t y = i / width;
    return mask[(y % SIDE) * SIDE + (x % SIDE)];
}

} // namespace dorvlib::dither::mask
