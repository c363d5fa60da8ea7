// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace dorvlib::png {

// Colour kinds and the PNG colour type each writes in IHDR.
enum class ColorKind : std::uint8_t { Grey = 0, Rgb = 1, Rgba = 2, Indexed = 3 };

// Bytes per pixel for filtering: 1 for indexed at any bit depth.
std::uint32_t bytes_per_pixel(ColorKind kind);

// Filter types of the PNG standard.
enum Filter : std::uint8_t { FilterNone = 0, FilterSub = 1, FilterUp = 2, FilterAverage = 3, FilterPaeth = 4 };

// kind 0: adaptive per row (filter unused); kind 1: `filter` on every row.
struct Strategy {
    std::uint8_t kind;
    std::uint8_t filter;
    bool operator==(const Strategy&) const = default;
};

inline constexpr std::uint8_t ADAPTIVE = 0;
inline constexpr std::uint8_t FIXED = 1;

// The strategies tried for a colour kind, in trial order. Indexed files skip
// Average.
std::span<const Strategy> strategy_list(ColorKind kind);

using Stream = std::vector<std::uint8_t>;

// Filters every full row of `rows` with the strategy (bands of rows in
// parallel) and compresses the result into one zlib stream at `level`
// (0..12, internal assertion). With a budget the stream must fit in that
// many bytes; none when it does not.
std::optional<Stream> deflate_strategy_at_level(std::span<const std::uint8_t> rows, std::size_t bytes_per_row,
                                                std::uint32_t bytes_per_pixel, std::uint8_t strategy_kind,
                                                std::uint8_t filter, int level, std::optional<std::uint64_t> budget);

// The smallest stream over the strategy list of `kind`, the earlier strategy
// on equal sizes; none when no strategy fits the budget. The strategies are
// tried in parallel; the result does not depend on the pool.
std::optional<Stream> choose_deflate_at_level(std::span<const std::uint8_t> rows, std::size_t bytes_per_row,
                                              std::uint32_t bytes_per_pixel, ColorKind kind, int level,
                                              std::optional<std::uint64_t> budget);

// The smallest present candidate, the first one on equal sizes.
std::optional<Stream> choose_smallest(std::vector<std::optional<Stream>> candidates);

} // namespace dorvlib::png
