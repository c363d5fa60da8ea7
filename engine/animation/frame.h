// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "animation/animation_error.h"
#include "core/color.h"
#include "core/feature.h"

namespace dorvlib::animation::frame {

// One frame as mapped for writing. Only the index plane is owned; palette,
// shown and previous borrow from the mapper until the map after next, so a
// frame can be written while the next one is mapped.
struct MappedFrame {
    std::vector<std::uint8_t> indices; // width x height; unchanged pixels hold 0
    std::span<const std::uint32_t> palette;
    std::span<const std::uint32_t> shown;
    std::optional<std::span<const std::uint32_t>> previous; // absent for the first frame
};

// Maps the frames of one animation, in order, to per-frame palettes of at
// most 255 colours (index 255 stays free for transparency). It keeps what a
// viewer shows and touches only the pixels that visibly changed.
class FrameMapper {
public:
    // mask: one byte per pixel from the detail mask; width, height 1..65535.
    FrameMapper(std::vector<std::uint8_t> mask, dorv_core::color::LutF32 lut, std::uint32_t width,
                std::uint32_t height);

    // Maps frame `index` (width x height opaque pixel words). Solve when the
    // palette solve fails; Invalid when the palette measures refuse it.
    std::expected<MappedFrame, AnimationError> map(std::size_t index, std::span<const std::uint32_t> frame);

private:
    // Splits the changed pixels into flat, detailed and smooth ones.
    void classify(std::span<const std::uint32_t> frame, std::span<const std::uint32_t> changed,
                  std::vector<std::uint32_t>& flat, std::vector<std::uint32_t>& detailed,
                  std::vector<std::uint32_t>& smooth) const;

    std::vector<std::uint8_t> mask_;
    std::vector<std::uint32_t> palette_;
    std::optional<std::vector<std::uint32_t>> previous_;
    std::optional<std::vector<std::uint32_t>> shown_;
    // What the last map handed out and this one replaced.
    std::optional<std::vector<std::uint32_t>> older_;
    std::vector<std::uint32_t> older_palette_;
    dorv_core::color::LutF32 lut_;
    std::uint32_t width_;
    std::uint32_t height_;
};

} // namespace dorvlib::animation::frame

namespace dorvlib::animation {

// Pair-dithered indices of `pixels` against `features`: pixel i takes the
// second-nearest entry when its projection fraction exceeds thresholds[i].
// Invalid when the palette has no entries or more than 256.
std::expected<std::vector<std::uint8_t>, AnimationError>
pair_indices(std::span<const std::uint32_t> pixels, std::span<const float> thresholds,
             std::span<const dorv_core::feature::CompositeFeature> features, const dorv_core::color::LutF32& lut);

} // namespace dorvlib::animation
