// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace dorvlib::png::crc32 {

// The CRC-32 table of PNG (reflected polynomial 0xEDB88320), built by the
// first caller (others wait) and read-only afterwards.
const std::array<std::uint32_t, 256>& TABLE();

// Continues a running CRC over `bytes`, without the initial and final
// inversion, so a chunk's type and data can be fed separately.
std::uint32_t update(std::uint32_t crc, std::span<const std::uint8_t> bytes);

// The complete CRC-32 of `bytes` (initial all ones, final complement).
inline std::uint32_t checksum(std::span<const std::uint8_t> bytes)
{
    return update(0xFFFFFFFFu, bytes) ^ 0xFFFFFFFFu;
}

} // namespace dorvlib::png::crc32
