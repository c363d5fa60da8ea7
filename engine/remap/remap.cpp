// SPDX-License-Identifier: MIT
#include "remap/remap.h"
#include "remap/key_positions.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "core/assertion.h"
#include "core/palette.h"
#include "core/radix_sort.h"
#include "core/uninit_vector.h"

namespace dorvlib::remap {

using dorv_core::feature::distance_sq;

namespace {

// Parallel map over [0, n): `body(i)` writes item i's own result.
template <class Body> void parallel_map(std::size_t n, Body body)
{
    // Blocks run concurrently and in no fixed order, so a body may write only to item i; with n ==
    // 0 the range is empty and no body runs.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i)
            body(i);
    });
}

} // namespace

PaletteSoa PaletteSoa::create(std::span<const CompositeFeature> features)
{
    const std::size_t n = features.size();
    // The upper bound keeps each position within 0..255, which lets nearest_warm narrow it to one
    // byte.
    check(n >= 1 && n <= 256, "palette features have already passed the same length validation");
    PaletteSoa soa;
    soa.n = n;
    soa.features.assign(features.begin(), features.end());
    soa.search = dorv_core::palette::PaletteSearch(features);
    soa.radius.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Infinity survives the inner loop when there is no other entry, so a lone entry accepts
        // any pixel at a finite distance without a search.
        float s = std::numeric_limits<float>::infinity();
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i)
                continue;
            const float d = distance_sq(features[i], features[j]);
            if (d < s)
                s = d; // NaN never compares less
        }
        // By the triangle inequality, a point closer to entry i than half the distance to i's
        // closest neighbour cannot be closer to another entry; halving a distance quarters its
        // square. With a closest squared distance of 16, the radius is 16 * 0.25 * 0.999 = 3.996.
        soa.radius[i] = std::isfinite(s) ? s * 0.25f * 0.999f : std::numeric_limits<float>::infinity();
    }
    return soa;
}

std::uint8_t PaletteSoa::nearest_warm(const CompositeFeature& x, std::size_t hint) const
{
    // The bound test comes first so that a hint past the end never indexes the arrays. The
    // comparison is strict, so duplicates, whose radius is 0, always go on to the search, where
    // the lowest position wins. A NaN distance also compares false and takes the search.
    if (hint < n && radius[hint] > distance_sq(x, features[hint]))
        return static_cast<std::uint8_t>(hint);
    return static_cast<std::uint8_t>(search.nearest(x, hint).first);
}

std::expected<PreparedPalette, dorv_core::CoreError> PreparedPalette::create(std::span<const std::uint32_t> palette,
                                                                             const dorv_core::color::LutF32& lut)
{
    auto features = dorv_core::palette::palette_features(palette, lut);
    if (!features)
        return std::unexpected(features.error());
    PreparedPalette prepared;
    // This must precede the move below, which empties the features that create reads; soa keeps
    // its own copy.
    prepared.soa = PaletteSoa::create(*features);
    prepared.features = std::move(*features);
    return prepared;
}

std::size_t warm_chunk_length(std::size_t len)
{
    const auto threads = static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
    // Aims at about eight chunks per thread: 1,000,000 items on 8 threads give 1,000,000 / 64 =
    // 15,625, while 10,000 items give 156, raised to 256. The inner max keeps the divisor above
    // zero.
    return std::clamp<std::size_t>(len / (8 * std::max<std::size_t>(threads, 1)), 256, 32768);
}

std::vector<std::uint8_t> remap_features_warm(std::span<const CompositeFeature> features, const PaletteSoa& soa)
{
    const std::size_t len = features.size();
    std::vector<std::uint8_t> out(len);
    const std::size_t chunk = warm_chunk_length(len);
    // Rounds up so that a short last chunk is still walked. An empty input gives (0 + 256 - 1) /
    // 256 = 0 chunks and an empty result.
    const std::size_t chunks = (len + chunk - 1) / chunk;
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
        const std::size_t begin = c * chunk;
        const std::size_t end = std::min(len, begin + chunk);
        // Each chunk restarts at entry 0 instead of waiting for its predecessor's last result. As
        // a hint affects only speed, the output does not depend on the chunk length or the thread
        // count.
        std::size_t hint = 0;
        for (std::size_t i = begin; i < end; ++i) {
            out[i] = soa.nearest_warm(features[i], hint);
            hint = out[i];
        }
    });
    return out;
}

std::vector<std::uint32_t> shown_words(std::span<const std::uint8_t> indices, std::span<const std::uint32_t> palette)
{
    std::vector<std::uint32_t> shown(indices.size());
    parallel_map(indices.size(), [&](std::size_t i) {
        check(indices[i] < palette.size(), "remapped index lies inside the palette");
        shown[i] = palette[indices[i]];
    });
    return shown;
}

RemapSource RemapSource::create(std::span<const std::uint32_t> pixels)
{
    const std::size_t n = pixels.size();
    dorv_core::UninitVector<std::uint32_t> keys(n);
    // from_colours looks pixels up by the same normalize_word result, so the keys must be built
    // with it too.
    parallel_map(n, [&](std::size_t i) { keys[i] = dorv_core::feature::normalize_word(pixels[i]); });
    dorv_core::radix_sort(keys);
    auto source = from_colours(pixels, dorv_core::key_runs(keys).keys);
    // The lookup cannot miss here, because each pixel put its own key into the sorted list.
    check(source.has_value(), "the pixels' own keys hold every pixel");
    return std::move(*source);
}

RemapSource RemapSource::create(std::span<const std::uint32_t> pixels, std::span<const std::uint32_t> colours)
{
    // On a missing key, the one-argument overload derives the keys from the pixels, so the
    // fallback runs at most once.
    if (auto source = from_colours(pixels, colours))
        return std::move(*source);
    return create(pixels);
}

std::optional<RemapSource> RemapSource::from_colours(std::span<const std::uint32_t> pixels,
                                                     std::span<const std::uint32_t> colours)
{
    const auto lut = dorv_core::color::srgb_lut_f32();
    const std::size_t n = pixels.size();
    const std::size_t d = colours.size();

    // With 10 pixels, 5 colours take the per-colour form (10 < 10 is false) and 6 take this one.
    // Features come straight from the pixels here, so `colours` serves only for its length and a
    // missing key goes unnoticed without harm.
    if (n < 2 * d) {
        PerPixel form;
        form.features.resize(n);
        parallel_map(
            n, [&](std::size_t i) { form.features[i] = dorv_core::feature::rgba8_to_feature_f32(pixels[i], lut); });
        return RemapSource(std::move(form), lut);
    }

    // Each pixel's position among the sorted keys, found through an open
    // hash of the keys rather than a binary search per pixel. A missing key
    // stops the walk early: the caller then sorts the pixels' own keys.
    const KeyPositions positions(colours);
    PerColour form;
    form.index.resize(n);
    // Relaxed access is enough inside the loop: the flag publishes no other data, and parallel_for
    // joins its tasks before the final load.
    std::atomic<bool> missing{false};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        // Only blocks that have not started yet are skipped. The index is then partly unwritten,
        // which is why a miss must discard the whole form.
        if (missing.load(std::memory_order_relaxed))
            return;
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            const std::uint32_t at = positions.find(dorv_core::feature::normalize_word(pixels[i]));
            if (at == KeyPositions::MISSING) {
                missing.store(true, std::memory_order_relaxed);
                return;
            }
            form.index[i] = at;
        }
    });
    if (missing.load())
        return std::nullopt;
    // Built in the order of `colours`, so a position stored in index also selects the matching
    // feature.
    form.features.resize(d);
    parallel_map(d,
                 [&](std::size_t i) { form.features[i] = dorv_core::feature::rgba8_to_feature_f32(colours[i], lut); });
    return RemapSource(std::move(form), lut);
}

std::size_t RemapSource::pixel_count() const
{
    if (const auto* p = std::get_if<PerPixel>(&form_))
        return p->features.size();
    return std::get<PerColour>(form_).index.size();
}

const CompositeFeature& RemapSource::pixel_feature(std::size_t i) const
{
    if (const auto* p = std::get_if<PerPixel>(&form_))
        return p->features[i];
    const auto& c = std::get<PerColour>(form_);
    // Goes from pixel to colour position to feature; the returned reference points into this
    // source and lasts only as long as its form does.
    return c.features[c.index[i]];
}

std::vector<std::uint8_t> PreparedPalette::exact_indices(const RemapSource& source) const
{
    if (const auto* p = std::get_if<RemapSource::PerPixel>(&source.form()))
        return remap_features_warm(p->features, soa);
    const auto& c = std::get<RemapSource::PerColour>(source.form());
    // Searches once per distinct colour, then copies the answer to each pixel of that colour: a
    // million pixels in 5,000 colours need 5,000 searches.
    const auto distinct = remap_features_warm(c.features, soa);
    std::vector<std::uint8_t> out(c.index.size());
    parallel_map(out.size(), [&](std::size_t i) { out[i] = distinct[c.index[i]]; });
    return out;
}

Remapped RemapSource::exact(std::span<const std::uint32_t> palette) const
{
    // Passing the source's own table keeps palette and pixel features comparable.
    auto prepared = PreparedPalette::create(palette, lut_);
    check(prepared.has_value(), "palette length is validated as 1..=256");
    Remapped out;
    out.indices = prepared->exact_indices(*this);
    out.shown = shown_words(out.indices, palette);
    return out;
}

} // namespace dorvlib::remap
