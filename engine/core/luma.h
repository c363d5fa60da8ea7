// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

namespace dorv_core::luma {

// Palettes handed out by the engine are ordered by this key: 2126 R +
// 7152 G + 722 B on the 8-bit channels, then the whole word.
constexpr std::uint32_t luma_key(std::uint32_t word)
{
    return 2126u * (word & 0xff) + 7152u * ((word >> 8) & 0xff) + 722u * ((word >> 16) & 0xff);
}

constexpr bool luma_less(std::uint32_t x, std::uint32_t y)
{
    const auto kx = luma_key(x);
    const auto ky = luma_key(y);
    return kx != ky ? kx < ky : x < y;
}

// The key includes the word, so an unstable sort is fully determined.
inline void sort_by_luma(std::span<std::uint32_t> words)
{
    std::sort(words.begin(), words.end(), luma_less);
}

} // namespace dorv_core::luma
