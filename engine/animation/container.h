// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "animation/frame.h"

namespace dorvlib::animation::container {

// Writes an animated GIF89a file one mapped frame at a time. Each written
// frame is the rectangle of changed pixels with its own colour table; the
// unchanged pixels inside it are transparent (index 255) and every frame is
// left in place, so earlier frames show through.
class Writer {
public:
    // Writes the signature, the logical screen and, when loop is given, the
    // loop extension (0 = forever).
    Writer(std::uint16_t width, std::uint16_t height, std::optional<std::uint16_t> loop);

    // Writes the frame's changed rectangle, or, when nothing changed, adds
    // `delay` (hundredths of a second) to the previous frame.
    void append(const frame::MappedFrame& frame, std::uint16_t delay);

    // Writes one image: graphic control extension, descriptor, local colour
    // table of `palette` (at most 256 words) and the LZW data of `indices`
    // (width x height bytes). Its delay field becomes the open one.
    void frame(std::span<const std::uint8_t> indices, std::span<const std::uint32_t> palette, std::uint16_t left,
               std::uint16_t top, std::uint16_t width, std::uint16_t height, bool transparent, std::uint16_t delay);

    // The file, with its trailer.
    std::vector<std::uint8_t> finish() &&;

private:
    void put16(std::uint16_t v);

    std::optional<std::size_t> open_delay_;
    std::vector<std::uint8_t> out_;
    std::uint16_t width_;
    std::uint16_t height_;
};

} // namespace dorvlib::animation::container
