// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace dorvlib::writer::bakeoff {

// CIEDE2000 statistics of one frame's shown pixels against its source. The
// value-initialised Fidelity is the zero fidelity of an exact encoding.
struct Fidelity {
    double mean = 0.0;
    float p95 = 0.0f;
    float max = 0.0f;
    bool operator==(const Fidelity&) const = default;
};

// The bake-off scores about one pixel in this many.
inline constexpr std::uint32_t SAMPLE_STRIDE = 16;
// Frames of at most this many pixels are scored whole: their sample would be
// a pixel or two, so every arm that keeps those looks exact, and comparing
// every pixel of so small a frame costs nothing.
inline constexpr std::size_t FULL_SCORE_PIXELS = 4096;

// The stride a frame of `pixels` pixels is scored with: 1 (every pixel) up to
// FULL_SCORE_PIXELS, else SAMPLE_STRIDE.
constexpr std::uint32_t score_stride(std::size_t pixels)
{
    return pixels <= FULL_SCORE_PIXELS ? 1 : SAMPLE_STRIDE;
}

// Fidelity of `shown` against `source` (engine words, same length) over a
// hashed sample of about one pixel in `stride` (every pixel when stride < 2).
// Pixel 0 is always in the sample. Both spans must be non-empty and of equal
// length (internal assertion otherwise).
Fidelity score(std::span<const std::uint32_t> source, std::uint32_t stride, std::span<const std::uint32_t> shown);

} // namespace dorvlib::writer::bakeoff
