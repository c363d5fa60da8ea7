// SPDX-License-Identifier: MIT
#include "gif/gif_file.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "core/assertion.h"
#include "gif/lzw.h"

namespace dorvlib::gif {

namespace {

constexpr std::uint32_t MAX_SIDE = 65535;

void append_bytes(std::vector<std::uint8_t>& out, std::initializer_list<std::uint8_t> bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

} // namespace

void append_u16le(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Writes three bytes per entry from the word's low byte up, the red, green, blue order of GIF; the
// top byte is dropped. Zero bytes pad the table to `entries`.
void append_color_table(std::vector<std::uint8_t>& out, std::span<const std::uint32_t> palette, std::size_t entries)
{
    // Without this, the unsigned subtraction in the padding below would wrap.
    check(palette.size() <= entries, "colour table holds the palette");
    for (const auto word : palette) {
        out.push_back(static_cast<std::uint8_t>(word & 0xff));
        out.push_back(static_cast<std::uint8_t>((word >> 8) & 0xff));
        out.push_back(static_cast<std::uint8_t>((word >> 16) & 0xff));
    }
    out.insert(out.end(), 3 * (entries - palette.size()), 0);
}

// Each block is a length byte and up to 255 data bytes, and a zero length ends the chain: 600
// bytes become blocks of 255, 255 and 90. Empty data writes the terminator alone.
void append_sub_blocks(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data)
{
    while (!data.empty()) {
        const std::size_t n = std::min<std::size_t>(data.size(), 255);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
        data = data.subspan(n);
    }
    out.push_back(0x00);
}

void append_image_data(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> indices,
                       std::uint8_t min_code_size, bool defer_clear)
{
    out.push_back(min_code_size);
    append_sub_blocks(out, lzw(indices, min_code_size, defer_clear));
}

std::vector<std::uint8_t> encode_gif_palette(std::span<const std::uint32_t> palette,
                                             std::span<const std::uint8_t> indices, std::uint32_t width,
                                             std::uint32_t height)
{
    check(!palette.empty() && palette.size() <= 256, "palette length");
    check(width <= MAX_SIDE && height <= MAX_SIDE, "GIF sides fit in 16 bits");
    check(indices.size() == static_cast<std::size_t>(width) * height, "one GIF index per pixel");

    // GIF allows one transparent index per image, so the first entry with a zero top byte takes
    // it; later ones are drawn in their own colour.
    std::optional<std::uint8_t> transparent;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        if ((palette[i] >> 24) == 0) {
            transparent = static_cast<std::uint8_t>(i);
            break;
        }
    }
    // The table length must be a power of two, and 4 is the least because GIF code sizes start at
    // 2. Five colours give 8 entries, code size 3 and size field 2, which a decoder reads as
    // 2^(2+1).
    const std::size_t table = std::max<std::size_t>(4, std::bit_ceil(palette.size()));
    const auto code_size = static_cast<std::uint8_t>(std::countr_zero(table));
    const auto size_field = static_cast<std::uint8_t>(code_size - 1);

    std::vector<std::uint8_t> out;
    out.reserve(indices.size() / 2 + 64);
    append_bytes(out, {'G', 'I', 'F', '8', '9', 'a'});
    append_u16le(out, static_cast<std::uint16_t>(width));
    append_u16le(out, static_cast<std::uint16_t>(height));
    append_bytes(out, {static_cast<std::uint8_t>(0xF0 | size_field), 0x00, 0x00});
    append_color_table(out, palette, table);
    // The control extension applies to the image that follows, so it must precede the descriptor.
    if (transparent)
        append_bytes(out, {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, *transparent, 0x00});
    out.push_back(0x2C);
    append_u16le(out, 0);
    append_u16le(out, 0);
    append_u16le(out, static_cast<std::uint16_t>(width));
    append_u16le(out, static_cast<std::uint16_t>(height));
    // No local colour table and no interlacing: the indices refer to the global table, in row
    // order.
    out.push_back(0x00);
    append_image_data(out, indices, code_size, false);
    out.push_back(0x3B);
    return out;
}

} // namespace dorvlib::gif
