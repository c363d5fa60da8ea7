// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace dorvlib::gif {

// A single-image GIF89a file: the palette (1..256 engine words, red in the
// low byte) as the global colour table, padded to a power of two of at
// least 4 entries; one index byte per pixel, rows top to bottom, every index
// below the palette length. The first palette entry with alpha 0, if any,
// is named transparent. Width and height at most 65535. Shape errors are
// internal assertions.
std::vector<std::uint8_t> encode_gif_palette(std::span<const std::uint32_t> palette,
                                             std::span<const std::uint8_t> indices, std::uint32_t width,
                                             std::uint32_t height);

// Block writers shared with the animated container.

// Appends a little-endian 16-bit number.
void append_u16le(std::vector<std::uint8_t>& out, std::uint16_t value);

// Appends R, G, B of each palette word in order, then zero bytes up to
// `entries` colours (entries must be at least the palette length).
void append_color_table(std::vector<std::uint8_t>& out, std::span<const std::uint32_t> palette, std::size_t entries);

// Appends `data` as data sub-blocks (a length byte 1..255, then that many
// bytes; all but the last hold 255) followed by the block terminator 00.
void append_sub_blocks(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data);

// Appends the image data of one image: the minimum code size byte, the
// `lzw` stream of `indices` as sub-blocks, and the block terminator.
void append_image_data(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> indices,
                       std::uint8_t min_code_size, bool defer_clear);

} // namespace dorvlib::gif
