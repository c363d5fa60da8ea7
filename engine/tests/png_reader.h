// SPDX-License-Identifier: MIT
#pragma once

// Test-only PNG reader on libpng, an independent decoder for checking the
// engine's PNG files, plus a plain chunk walker for structure checks.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dorv_test {

struct DecodedPng {
    bool ok = false;
    std::string error; // libpng's message when not ok
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bit_depth = 0;
    int color_type = 0;
    int channels = 0;
    // One byte per sample, rows packed: indices for palette files (sub-byte
    // depths unpacked), else the channel values as stored.
    std::vector<std::uint8_t> samples;
    std::vector<std::uint8_t> palette_rgb; // 3 bytes per PLTE entry
    std::vector<std::uint8_t> trns;        // tRNS alpha bytes, empty without tRNS
};

DecodedPng read_png(std::span<const std::uint8_t> bytes);

struct PngChunk {
    std::string type;
    std::vector<std::uint8_t> data;
    std::uint32_t crc = 0; // as stored
};

// The chunks after the signature, in file order; empty when the signature
// or the framing is broken.
std::vector<PngChunk> png_chunks(std::span<const std::uint8_t> bytes);

} // namespace dorv_test
