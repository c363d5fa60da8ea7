// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "core/color.h"
#include "core/core_error.h"
#include "core/feature.h"

namespace dorv_core::palette {

// The nearest (a) and second-nearest (b) entry of a feature and their
// squared distances. Both start at entry 0 with +inf; ties keep the earlier
// entry and NaN distances change nothing.
struct NearestTwo {
    std::size_t a = 0;
    std::size_t b = 0;
    float da;
    float db;
};
NearestTwo nearest_two(const feature::CompositeFeature& x, std::span<const feature::CompositeFeature> palette);

// A palette prepared once for exact nearest searches: entries sorted by
// lane 0, so a search visits only those whose lane-0 gap alone does not
// already exceed the distance it must beat. Every distance it computes is
// distance_sq's. Assumes finite features (those of 8-bit words, also shifted
// by a dither offset), where a full scan's answer is the smallest
// (distance, position) pairs.
class PaletteSearch {
public:
    PaletteSearch() = default;
    // `palette` must hold 1..=256 entries (an assertion).
    explicit PaletteSearch(std::span<const feature::CompositeFeature> palette);

    // In both searches `hint` (any value; >= the palette length means none)
    // is an entry tried first; it changes how fast the answer comes, never
    // the answer.

    // nearest_two's answer, bit for bit.
    NearestTwo nearest_two(const feature::CompositeFeature& x, std::size_t hint = SIZE_MAX) const;

    // The nearest entry, the lowest position among equal distances, and its
    // squared distance.
    std::pair<std::size_t, float> nearest(const feature::CompositeFeature& x, std::size_t hint = SIZE_MAX) const;

private:
    // distance_sq of `x` to the entry in sorted slot `s`.
    float distance(const feature::CompositeFeature& x, std::size_t s) const;
    // Offers `hint`'s slot, then the slots outward from x's lane-0 place on
    // both sides in turn, each side stopping once its lane-0 gap alone
    // exceeds `bound()`.
    template <class Offer, class Bound>
    void walk(const feature::CompositeFeature& x, std::size_t hint, Offer&& offer, Bound&& bound) const;

    // Per sorted slot: the six colour lanes and the entry's position.
    std::vector<float> l0_, l1_, l2_, l4_, l5_, l6_;
    std::vector<std::uint16_t> position_;
    std::vector<std::uint16_t> slot_of_;
    // Whether lane 4 equals lane 0 in every entry (an opaque palette).
    bool lane4_is_lane0_ = false;
};

// Where x projects onto the segment from fa to fb over the six colour lanes,
// clamped to 0..1; 0 when the two entries coincide.
float pair_fraction(const feature::CompositeFeature& x, const feature::CompositeFeature& fa,
                    const feature::CompositeFeature& fb);

// Share of interior pixels whose index equals all four direct neighbours'.
// 0 for planes narrower or lower than 3. `indices` must hold exactly
// width * height bytes (an assertion otherwise).
double plateau_share(std::span<const std::uint8_t> indices, std::uint32_t width, std::uint32_t height);

// Pair dithering of pixel words against a tile x tile block of thresholds
// repeated over rows of `row_width` pixels: pixel l (0-based within the
// call) uses thresholds[((l / row_width) % tile) * tile + (l % row_width) % tile]
// and takes the second-nearest entry when its pair fraction exceeds it.
// Returns the indices packed four to a word, pixel 4k + j in byte j, unused
// bytes 0; PaletteLength unless the palette has 1..=256 entries. `tile` and `row_width` must be non-zero
// and every position must fall inside `thresholds` (assertions).
std::expected<std::vector<std::uint32_t>, CoreError>
remap_cpu_dithered_pair(std::span<const std::uint32_t> pixels, std::span<const feature::CompositeFeature> palette,
                        const color::LutF32& lut, std::span<const float> thresholds, std::uint32_t tile,
                        std::uint32_t row_width);

// The same with the palette's search prepared by the caller, for callers
// that dither many runs of pixels against one palette. `search` must be
// PaletteSearch(palette).
std::expected<std::vector<std::uint32_t>, CoreError>
remap_cpu_dithered_pair(std::span<const std::uint32_t> pixels, std::span<const feature::CompositeFeature> palette,
                        const PaletteSearch& search, const color::LutF32& lut, std::span<const float> thresholds,
                        std::uint32_t tile, std::uint32_t row_width);

} // namespace dorv_core::palette
