// SPDX-License-Identifier: MIT
#include "png/png_crc.h"

namespace dorvlib::png::crc32 {

namespace {

// Computes CRC-32 a byte at a time: update() folds each byte into the running value through a
// 256-entry table, which TABLE() builds on first use.
std::array<std::uint32_t, 256> build_table()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        // Entry 128 shifts down to 1 in seven steps, and the eighth leaves 0xEDB88320.
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

} // namespace

const std::array<std::uint32_t, 256>& TABLE()
{
    static const std::array<std::uint32_t, 256> table = build_table();
    return table;
}

std::uint32_t update(std::uint32_t crc, std::span<const std::uint8_t> bytes)
{
    const auto& table = TABLE();
    for (const auto b : bytes)
        crc = table[(crc ^ b) & 0xff] ^ (crc >> 8);
    return crc;
}

} // namespace dorvlib::png::crc32
