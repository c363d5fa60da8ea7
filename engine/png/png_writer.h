// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "png/png_deflate.h"

namespace dorvlib::png {

// An indexed file's palette: packed R, G, B bytes and one alpha per entry.
struct PaletteView {
    std::span<const std::uint8_t> rgb;
    std::span<const std::uint8_t> alpha;
};

// `target` is soft (a quick result within it is accepted); `ceiling` is hard
// (the whole file must fit).
struct Budget {
    std::optional<std::uint64_t> target;
    std::optional<std::uint64_t> ceiling;
};

// The image prepared for filtering. At 8 bits the rows are the caller's
// bytes (borrowed: they must outlive the Plane); below 8 bits indices are
// packed into rows of the Plane's own, most significant bits first.
class Plane {
public:
    // Shape errors are internal assertions.
    Plane(ColorKind kind, std::span<const std::uint8_t> data, std::uint32_t width, std::uint32_t height,
          std::optional<PaletteView> palette);

    std::span<const std::uint8_t> rows() const { return packed_ ? std::span<const std::uint8_t>(*packed_) : data_; }
    std::size_t bytes_per_row() const { return bytes_per_row_; }
    std::uint32_t bytes_per_pixel() const { return bytes_per_pixel_; }
    std::uint8_t bit_depth() const { return bit_depth_; }
    // Bytes of the file besides the IDAT data.
    std::uint64_t overhead() const { return overhead_; }

private:
    std::span<const std::uint8_t> data_;
    std::optional<std::vector<std::uint8_t>> packed_;
    std::size_t bytes_per_row_ = 0;
    std::uint32_t bytes_per_pixel_ = 1;
    std::uint8_t bit_depth_ = 8;
    std::uint64_t overhead_ = 0;
};

// An indexed PNG of one index byte per pixel and 1..256 palette words (red
// in the low byte). Budget kind 0: no ceiling; 1: a ceiling and at most 256
// source colours (aims below 85% of it); 2: a ceiling and more colours
// (retries harder when the first file is over it). Always produces a file,
// which may exceed the ceiling.
std::vector<std::uint8_t> encode_indexed(std::span<const std::uint8_t> indices, std::uint32_t width,
                                         std::uint32_t height, std::span<const std::uint32_t> palette,
                                         std::uint8_t budget_kind, std::optional<std::uint64_t> ceiling);

// A truecolour PNG of the engine words: RGBA when any alpha is below 255,
// else grey when every pixel has R = G = B, else RGB. With budget kind 1 or
// 2 none when the file cannot fit the ceiling.
std::optional<std::vector<std::uint8_t>> encode_anchor(std::span<const std::uint32_t> pixels, std::uint32_t width,
                                                       std::uint32_t height, std::uint8_t budget_kind,
                                                       std::optional<std::uint64_t> ceiling);

// The common encoder: picks the strategy and level, returns the file or none
// when it cannot fit the ceiling.
std::optional<std::vector<std::uint8_t>> encode_png(ColorKind kind, std::span<const std::uint8_t> data,
                                                    std::uint32_t width, std::uint32_t height,
                                                    std::optional<PaletteView> palette, Budget budget);

// The file around a zlib stream: signature, IHDR, PLTE and (when some alpha
// is not 255) tRNS for indexed files, one IDAT, IEND.
std::vector<std::uint8_t> container(ColorKind kind, std::uint8_t bit_depth, std::uint32_t width, std::uint32_t height,
                                    std::optional<PaletteView> palette, std::span<const std::uint8_t> zlib_stream);

// Appends one chunk: length, type, data, CRC-32 over type and data.
void chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data);

} // namespace dorvlib::png
