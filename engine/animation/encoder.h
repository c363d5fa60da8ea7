// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "animation/animation_error.h"

namespace dorvlib::animation {

// The frames of an animation, pulled one at a time on the encoding thread.
class FrameSource {
public:
    virtual ~FrameSource() = default;

    // Writes frame `index` as RGBA bytes into `pixels` (exactly width x
    // height x 4 bytes, holding what the previous fill left, zeros before
    // the first) and its delay in hundredths of a second into `delay`
    // (0 on entry). Returns 0 on success, anything else to stop the encode.
    virtual int fill(std::size_t index, std::span<std::uint8_t> pixels, std::uint16_t& delay) = 0;

    // The reusable frame buffer; the encoder only resizes and reads it.
    std::vector<std::uint8_t> buffer;
};

inline constexpr std::uint64_t MAX_FRAMES = 893'088'553'556'502;

// Encodes an animated GIF89a from `frames` frames of width x height opaque
// pixels (each side 1..65535, frames 1..MAX_FRAMES), with one palette of at
// most 255 colours per frame. The source is called twice per frame, for
// index 0, 1, ... in each of two passes, and must give the same frames and
// delays both times. A present loop count writes the loop extension
// (0 = forever). Returns the whole file.
std::expected<std::vector<std::uint8_t>, AnimationError> encode_gif_animation(std::uint32_t width, std::uint32_t height,
                                                                              std::size_t frames,
                                                                              std::optional<std::uint16_t> loop,
                                                                              FrameSource& source);

} // namespace dorvlib::animation
