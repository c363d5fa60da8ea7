// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace dorvlib::gif {

// LZW dictionary indexed directly by (prefix code, next byte): a lookup is
// one read. Remembers the slots it filled so a reset clears only those.
class DirectTable {
public:
    DirectTable();
    // 0 when (prefix, byte) has no code; no real entry can be code 0.
    std::uint16_t find(std::uint16_t prefix, std::uint8_t byte) const { return codes_[slot(prefix, byte)]; }
    void insert(std::uint16_t prefix, std::uint8_t byte, std::uint16_t code);
    void reset();

private:
    static std::size_t slot(std::uint16_t prefix, std::uint8_t byte)
    {
        return static_cast<std::size_t>(prefix) * 256 + byte;
    }
    std::vector<std::uint16_t> codes_;
    std::vector<std::uint32_t> filled_;
};

// The GIF LZW code stream of `indices` with the given minimum code size
// (2..8), codes packed least significant bit first, starting with a clear
// code and ending with the end code; not yet cut into sub-blocks. Every
// index must be below 2^min_code_size. When the dictionary fills, the clear
// code follows at once (defer_clear off) or after the next emitted code
// (defer_clear on).
std::vector<std::uint8_t> lzw(std::span<const std::uint8_t> indices, std::uint8_t min_code_size, bool defer_clear);

} // namespace dorvlib::gif
