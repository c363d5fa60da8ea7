// SPDX-License-Identifier: MIT
#include "core/palette_dither.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <tbb/parallel_for.h>

#include "core/assertion.h"

namespace dorv_core::palette {

using feature::CompositeFeature;
using feature::distance_sq;

NearestTwo nearest_two(const CompositeFeature& x, std::span<const CompositeFeature> palette)
{
    NearestTwo r{0, 0, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    for (std::size_t j = 0; j < palette.size(); ++j) {
        const float d = distance_sq(x, palette[j]);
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

float pair_fraction(const CompositeFeature& x, const CompositeFeature& fa, const CompositeFeature& fb)
{
    const float dd = distance_sq(fb, fa);
    if (!(dd > 0.0f)) return 0.0f;
    float dot = 0.0f;
    for (int k : {0, 1, 2, 4, 5, 6}) dot += (x.lanes[k] - fa.lanes[k]) * (fb.lanes[k] - fa.lanes[k]);
    return std::clamp(dot / dd, 0.0f, 1.0f);
}

double plateau_share(std::span<const std::uint8_t> indices, std::uint32_t width, std::uint32_t height)
{
    // 64-bit products: a plane of 65536 x 65536 must not wrap to 0.
    dorvlib::check(static_cast<std::uint64_t>(width) * height == indices.size(),
                   "the index plane holds width * height indices");
    if (width < 3 || height < 3) return 0.0;
    const std::size_t w = width;
    std::vector<std::uint64_t> per_row(height - 2);
    tbb::parallel_for(std::size_t{1}, std::size_t{height} - 1, [&](std::size_t y) {
        const std::uint8_t* row = indices.data() + y * w;
        std::uint64_t count = 0;
        for (std::size_t x = 1; x + 1 < w; ++x) {
            const std::uint8_t v = row[x];
            count += v == row[x - 1] && v == row[x + 1] && v == row[x - w] && v == row[x + w];
        }
        per_row[y - 1] = count;
    });
    std::uint64_t total = 0;
    for (const auto c : per_row) total += c;
    const std::uint64_t interior = static_cast<std::uint64_t>(width - 2) * (height - 2);
    return static_cast<double>(total) / static_cast<double>(interior);
}

std::expected<std::vector<std::uint32_t>, CoreError>
remap_cpu_dithered_pair(std::span<const std::uint32_t> pixels,
                        std::span<const CompositeFeature> palette, const color::LutF32& lut,
                        std::span<const float> thresholds, std::uint32_t tile,
                        std::uint32_t row_width)
{
    const std::size_t n = palette.size();
    if (n < 1 || n > 256) return std::unexpected(PaletteLength{n});
    dorvlib::check(tile != 0 && row_width != 0, "tile side and row width are non-zero");

    std::vector<std::uint32_t> out((pixels.size() + 3) / 4, 0u);
    const std::uint64_t t = tile, w = row_width;
    for (std::size_t l = 0; l < pixels.size(); ++l) {
        const auto x = feature::rgba8_to_feature_f32(pixels[l], lut);
        const auto two = nearest_two(x, palette);
        std::size_t index = two.a;
        if (n > 1 && std::isfinite(two.db)) {
            const float frac = pair_fraction(x, palette[two.a], palette[two.b]);
            // 64-bit positions: the tile is indexed by the pixel's absolute place.
            const std::uint64_t pos = ((l / w) % t) * t + (l % w) % t;
            dorvlib::check(pos < thresholds.size(), "the threshold tile covers every position");
            if (frac > thresholds[pos]) index = two.b;
        }
        out[l / 4] |= static_cast<std::uint32_t>(index) << (8 * (l % 4));
    }
    return out;
}

} // namespace dorv_core::palette
