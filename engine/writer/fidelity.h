// SPDX-License-Identifier: MIT
#pragma once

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

// Fidelity of `shown` against `source` (engine words, same length) over a
// hashed sample of about one pixel in `stride` (every pixel when stride < 2).
// Pixel 0 is always in the sample. Both spans must be non-empty and of equal
// length (internal assertion otherwise).
Fidelity score(std::span<const std::uint32_t> source, std::uint32_t stride,
               std::span<const std::uint32_t> shown);

} // namespace dorvlib::writer::bakeoff
