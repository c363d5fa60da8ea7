// SPDX-License-Identifier: MIT
#include "core/palette_dither.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <tbb/parallel_for.h>

#include "core/assertion.h"
#include "core/outward_walk.h"

namespace dorv_core::palette {

using feature::CompositeFeature;
using feature::distance_sq;

// Maps pixels to palette indices with ordered dithering between the two nearest entries, and
// measures how flat an index plane is. This linear scan defines the expected pair; PaletteSearch
// finds it faster by sorting entries on lane 0 and walking outward from the pixel until the first
// term alone exceeds the bound. The remap feeds each pixel's nearest entry to the next search as a
// hint, then lets pair_fraction and a threshold tile choose between the two.
NearestTwo nearest_two(const CompositeFeature& x, std::span<const CompositeFeature> palette)
{
    NearestTwo r{0, 0, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    for (std::size_t j = 0; j < palette.size(); ++j) {
        const float d = distance_sq(x, palette[j]);
        // Strict comparisons leave the earlier index in place on a tie. Distances 4, 2, 2 end with
        // a = 1 and b = 2: entry 1 pushes entry 0 down to second, then entry 2 replaces it there.
        if (d < r.da) {
            r.b = r.a;
            r.db = r.da;
            r.a = j;
            r.da = d;
        } else if (d < r.db) {
            r.b = j;
            r.db = d;
        }
    }
    return r;
}

PaletteSearch::PaletteSearch(std::span<const CompositeFeature> palette)
{
    const std::size_t n = palette.size();
    dorvlib::check(n >= 1 && n <= 256, "a pair search palette holds 1..=256 entries");
    position_.resize(n);
    for (std::size_t j = 0; j < n; ++j)
        position_[j] = static_cast<std::uint16_t>(j);
    // Both the binary search and the early stop in walk need the slots in ascending lane 0 order.
    std::stable_sort(position_.begin(), position_.end(),
                     [&](std::uint16_t x, std::uint16_t y) { return palette[x].lanes[0] < palette[y].lanes[0]; });
    slot_of_.resize(n);
    for (auto* lane : {&l0_, &l1_, &l2_, &l4_, &l5_, &l6_})
        lane->resize(n);
    for (std::size_t s = 0; s < n; ++s) {
        const auto& f = palette[position_[s]].lanes;
        // position_ leads from slot to palette index and slot_of_ leads back. Callers deal in
        // palette indices, while the lane arrays are read by slot.
        slot_of_[position_[s]] = static_cast<std::uint16_t>(s);
        l0_[s] = f[0];
        l1_[s] = f[1];
        l2_[s] = f[2];
        l4_[s] = f[4];
        l5_[s] = f[5];
        l6_[s] = f[6];
    }
    // Holds for a fully opaque palette, for example, because the feature of an opaque pixel
    // repeats its black half as its white half.
    lane4_is_lane0_ = l4_ == l0_;
}

inline float PaletteSearch::distance(const CompositeFeature& x, std::size_t s) const
{
    // Lanes 3 and 7 are zero on both sides and add nothing, so this is
    // distance_sq's sum in its order.
    const float d0 = x.lanes[0] - l0_[s];
    const float d1 = x.lanes[1] - l1_[s];
    const float d2 = x.lanes[2] - l2_[s];
    const float d4 = x.lanes[4] - l4_[s];
    const float d5 = x.lanes[5] - l5_[s];
    const float d6 = x.lanes[6] - l6_[s];
    return d0 * d0 + d1 * d1 + d2 * d2 + d4 * d4 + d5 * d5 + d6 * d6;
}

template <class Offer, class Bound>
void PaletteSearch::walk(const CompositeFeature& x, std::size_t hint, Offer&& offer, Bound&& bound) const
{
    const std::size_t n = position_.size();
    const float x0 = x.lanes[0];
    // The sum only grows from its first term d0 * d0, and that only grows
    // away from x0 along the sorted slots: once it exceeds the bound, no
    // later slot on that side can do better. Where lane 4 repeats lane 0 on
    // both sides, the lane-4 term repeats the first term too, and the sum is
    // at least their sum.
    const bool doubled = lane4_is_lane0_ && x.lanes[4] == x0;
    const auto gap = [&](std::size_t s) {
        const float d0 = x0 - l0_[s];
        const float g = d0 * d0;
        return doubled ? g + g : g;
    };
    // The first slot whose lane 0 is not below x0; it equals n when x0 lies above all of them, and
    // the walk then goes down only.
    std::size_t up = static_cast<std::size_t>(std::lower_bound(l0_.begin(), l0_.end(), x0) - l0_.begin());
    // Offering a likely match first tightens the bound before the walk starts. The hint is a
    // palette index, hence the lookup, and a value of n or more means there is none.
    if (hint < n)
        offer(slot_of_[hint]);
    dorv_core::walk_outward(n, up, gap, bound, offer);
}

NearestTwo PaletteSearch::nearest_two(const CompositeFeature& x, std::size_t hint) const
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Larger than any palette index, as a palette holds at most 256 entries, so it also loses
    // index ties.
    constexpr std::size_t none = 512;
    std::size_t a = none, b = none;
    float da = inf, db = inf;
    const auto offer = [&](std::size_t s) {
        const std::size_t j = position_[s];
        // The walk meets the hinted slot a second time. Without this test one entry could fill
        // both places of the pair.
        if (j == a || j == b)
            return;
        const float d = distance(x, s);
        // Slots arrive in lane 0 order, not palette order, so ties are settled by index to agree
        // with the linear scan. If entry 7 comes first and entry 3 follows at the same distance, 3
        // becomes a and 7 moves to b. The walk stops only on a gap strictly above the bound, so
        // such ties are still offered.
        if (d < da || (d == da && j < a)) {
            b = a;
            db = da;
            a = j;
            da = d;
        } else if (d < db || (d == db && j < b)) {
            b = j;
            db = d;
        }
    };
    // A slot can still enter the pair while its gap is within the second best.
    walk(x, hint, offer, [&] { return db; });
    if (b == none)
        b = 0; // a lone entry: nearest_two leaves b at entry 0
    return NearestTwo{a, b, da, db};
}

// Same walk with the best distance itself as the bound, which lets it stop no later than a search
// for two. The returned distance is squared.
std::pair<std::size_t, float> PaletteSearch::nearest(const CompositeFeature& x, std::size_t hint) const
{
    std::size_t a = 512;
    float da = std::numeric_limits<float>::infinity();
    const auto offer = [&](std::size_t s) {
        const std::size_t j = position_[s];
        if (j == a)
            return;
        const float d = distance(x, s);
        if (d < da || (d == da && j < a)) {
            a = j;
            da = d;
        }
    };
    walk(x, hint, offer, [&] { return da; });
    return {a, da};
}

// Projects x onto the line from fa to fb and returns how far along it falls, 0 at fa and 1 at fb.
// A dot product of 0.02 over a squared length of 0.08 gives 0.25.
float pair_fraction(const CompositeFeature& x, const CompositeFeature& fa, const CompositeFeature& fb)
{
    const float dd = distance_sq(fb, fa);
    // Written as a negation so that NaN takes this exit along with two identical entries, whose
    // length of 0 cannot be divided by.
    if (!(dd > 0.0f))
        return 0.0f;
    float dot = 0.0f;
    for (int k : {0, 1, 2, 4, 5, 6})
        dot += (x.lanes[k] - fa.lanes[k]) * (fb.lanes[k] - fa.lanes[k]);
    return std::clamp(dot / dd, 0.0f, 1.0f);
}

double plateau_share(std::span<const std::uint8_t> indices, std::uint32_t width, std::uint32_t height)
{
    // 64-bit products: a plane of 65536 x 65536 must not wrap to 0.
    dorvlib::check(static_cast<std::uint64_t>(width) * height == indices.size(),
                   "the index plane holds width * height indices");
    // Without an interior there is nothing to count, and the unsigned height - 2 below would wrap
    // for smaller planes.
    if (width < 3 || height < 3)
        return 0.0;
    const std::size_t w = width;
    std::vector<std::uint64_t> per_row(height - 2);
    // Border rows are left out because the test reads the rows above and below. Each task writes
    // just its own element of per_row, so no locking is needed and the total does not depend on
    // scheduling.
    tbb::parallel_for(std::size_t{1}, std::size_t{height} - 1, [&](std::size_t y) {
        const std::uint8_t* row = indices.data() + y * w;
        std::uint64_t count = 0;
        for (std::size_t x = 1; x + 1 < w; ++x) {
            const std::uint8_t v = row[x];
            // Adds 1 when a pixel equals all four direct neighbours. A 4 x 3 plane of one index
            // has 2 interior pixels, both count, and the share is 1.0.
            count += v == row[x - 1] && v == row[x + 1] && v == row[x - w] && v == row[x + w];
        }
        per_row[y - 1] = count;
    });
    std::uint64_t total = 0;
    for (const auto c : per_row)
        total += c;
    const std::uint64_t interior = static_cast<std::uint64_t>(width - 2) * (height - 2);
    return static_cast<double>(total) / static_cast<double>(interior);
}

std::expected<std::vector<std::uint32_t>, CoreError>
remap_cpu_dithered_pair(std::span<const std::uint32_t> pixels, std::span<const CompositeFeature> palette,
                        const color::LutF32& lut, std::span<const float> thresholds, std::uint32_t tile,
                        std::uint32_t row_width)
{
    // Tested before the search is built, because its constructor throws on a bad length where this
    // function promises an error value.
    const std::size_t n = palette.size();
    if (n < 1 || n > 256)
        return std::unexpected(PaletteLength{n});
    return remap_cpu_dithered_pair(pixels, palette, PaletteSearch(palette), lut, thresholds, tile, row_width);
}

// The search must have been built from this same palette, since the indices it returns are used to
// read palette directly.
std::expected<std::vector<std::uint32_t>, CoreError>
remap_cpu_dithered_pair(std::span<const std::uint32_t> pixels, std::span<const CompositeFeature> palette,
                        const PaletteSearch& search, const color::LutF32& lut, std::span<const float> thresholds,
                        std::uint32_t tile, std::uint32_t row_width)
{
    const std::size_t n = palette.size();
    if (n < 1 || n > 256)
        return std::unexpected(PaletteLength{n});
    dorvlib::check(tile != 0 && row_width != 0, "tile side and row width are non-zero");

    // Four 8-bit indices share a word, rounded up: 5 pixels take 2 words. The zero fill is needed
    // by the or below and leaves unused bytes at 0.
    std::vector<std::uint32_t> out((pixels.size() + 3) / 4, 0u);
    const std::uint64_t t = tile, w = row_width;
    std::size_t hint = SIZE_MAX;
    for (std::size_t l = 0; l < pixels.size(); ++l) {
        const auto x = feature::rgba8_to_feature_f32(pixels[l], lut);
        const auto two = search.nearest_two(x, hint);
        // Neighbouring pixels are often alike, so the last match is a good first guess. A poor one
        // costs time but does not change the pair.
        hint = two.a;
        std::size_t index = two.a;
        if (n > 1 && std::isfinite(two.db)) {
            const float frac = pair_fraction(x, palette[two.a], palette[two.b]);
            // 64-bit positions: the tile is indexed by the pixel's absolute place.
            const std::uint64_t pos = ((l / w) % t) * t + (l % w) % t;
            // Row and column are each reduced to the tile. With t = 8 and w = 100, pixel 1234 is
            // at row 12, column 34, which gives 4 * 8 + 2 = 34.
            dorvlib::check(pos < thresholds.size(), "the threshold tile covers every position");
            // A fraction of 0.25 picks the second entry where the threshold is below 0.25, so the
            // mix over a tile follows the fraction. A fraction of 0 stays with the nearest entry
            // at a threshold of 0.
            if (frac > thresholds[pos])
                index = two.b;
        }
        // Lowest byte first: pixel 5 goes to word 1, shifted by 8 bits. The index is at most 255
        // and cannot spill into its neighbour.
        out[l / 4] |= static_cast<std::uint32_t>(index) << (8 * (l % 4));
    }
    return out;
}

} // namespace dorv_core::palette
