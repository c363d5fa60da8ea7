// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "solve/lloyd.h"

namespace dorvlib::solve {

using Palette = std::vector<std::uint32_t>;

struct TimedPalettes {
    std::vector<Palette> palettes; // one per requested size, in request order
    double seed_ms = 0.0;
    double agglomerate_ms = 0.0;
    double refine_ms = 0.0;
    std::size_t seed_count = 0;
    // Every distinct colour key of the pixels, ascending, when the solve
    // counted them by sorting (see histogram::SeedSet::colours).
    std::optional<std::vector<std::uint32_t>> colours;
};

// Why a solve was refused; nothing else is reported as an error.
struct SolveError {
    enum class Kind : std::uint32_t { Size = 0, Empty = 1, PixelCount = 2 };

    // A requested size outside 1..=256.
    struct Size {
        std::size_t size;
        bool operator==(const Size&) const = default;
    };
    // No pixels.
    struct Empty {
        bool operator==(const Empty&) const = default;
    };
    // The pixel count is not width x height.
    struct PixelCount {
        std::uint32_t width;
        std::uint32_t height;
        std::uint64_t expected; // width x height
        std::size_t actual;
        bool operator==(const PixelCount&) const = default;
    };

    std::variant<Size, Empty, PixelCount> value;

    Kind kind() const { return static_cast<Kind>(value.index()); }
    bool operator==(const SolveError&) const = default;
};

// "Size(300)", "Empty", "PixelCount { width: 2, height: 2, expected: 4, actual: 3 }".
std::string debug_text(const SolveError& error);

// (word, weight) before ordering.
using WeightedEntry = std::pair<std::uint32_t, double>;

// The words, heaviest first, equal weights by ascending word.
Palette order_entries(std::vector<WeightedEntry> entries);

// The palette solver's options. Every engine caller uses the defaults.
struct PnnSolve {
    std::optional<std::size_t> seed_target;
    std::optional<std::size_t> lazy_below;
    std::optional<std::size_t> leaf_size;
    LloydOptions lloyd{};
    std::uint64_t snap_passes = 0;
    std::uint64_t reweight_passes = 0;
    bool importance = false;
    bool snap = true;
    bool fine_seeds = false;
    std::uint8_t bucket_mode = 1;

    // One palette per size (each 1..=256), entries heaviest first; pixels
    // are RGBA words (red lowest), exactly width x height of them. Blocks;
    // the inner stages run on the shared pool.
    std::expected<TimedPalettes, SolveError> palettes_timed(std::span<const std::uint32_t> pixels, std::uint32_t width,
                                                            std::uint32_t height,
                                                            std::span<const std::size_t> sizes) const;

    // The palette of one size k.
    std::expected<Palette, SolveError> solve(std::span<const std::uint32_t> pixels, std::uint32_t width,
                                             std::uint32_t height, std::size_t k) const;
};

} // namespace dorvlib::solve
