// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace dorvlib::animation::mask {

// Learns over all frames of an animation which pixels lie in detailed parts
// of the picture. The result is one fixed bit per pixel, so a pixel keeps its
// dithering method in every frame.
class ClipMask {
public:
    // Statistics for frames of width x height pixels, all zero.
    ClipMask(std::uint32_t width, std::uint32_t height);

    // Adds one frame of width x height pixel words (alpha is not used).
    void observe(std::span<const std::uint32_t> frame);

    // One byte per pixel, 1 (detailed) or 0 (smooth); consumes the statistics.
    std::vector<std::uint8_t> finish() &&;

    // The per-pixel sums so far, row-major.
    std::span<const std::uint64_t> accumulators() const { return acc_; }

private:
    std::vector<std::uint64_t> acc_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::uint64_t frames_ = 0;
};

} // namespace dorvlib::animation::mask
