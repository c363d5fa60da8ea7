// SPDX-License-Identifier: MIT
// The dithered remaps: the same two halves as the exact remap, with a
// per-pixel offset or pair choice driven by the 512 x 512 blue-noise mask.
#include "remap/remap.h"

#include <algorithm>
#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "core/assertion.h"
#include "core/palette.h"
#include "core/palette_dither.h"
#include "dither/mask.h"

namespace dorvlib::remap {

using dither::mask::threshold_at;
using dorv_core::feature::distance_sq;

namespace {

// Runs `body(begin, end)` over consecutive chunks of the warm-walk length.
template <class Body> void for_each_chunk(std::size_t len, Body body)
{
    const std::size_t chunk = warm_chunk_length(len);
    // Rounds up so a short last chunk is kept: 10 items in chunks of 4 make 3 chunks, the last
    // clipped to 2 items by the min below. An empty input runs no body.
    const std::size_t chunks = (len + chunk - 1) / chunk;
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
        const std::size_t begin = c * chunk;
        body(begin, std::min(len, begin + chunk));
    });
}

void check_width(const RemapSource& source, std::uint32_t width)
{
    // Width zero is accepted for an empty image, where no pixel gets as far as threshold_at.
    check(width != 0 || source.pixel_count() == 0, "a dithered image has a non-zero width");
}

} // namespace

namespace {

PairChoice choice_of(const CompositeFeature& x, const dorv_core::palette::NearestTwo& two,
                     std::span<const CompositeFeature> palette)
{
    // The fraction stays 0 for a palette of one entry, which has no second colour to mix with.
    PairChoice out{static_cast<std::uint8_t>(two.a), static_cast<std::uint8_t>(two.b), 0.0f};
    if (palette.size() > 1)
        out.t = dorv_core::palette::pair_fraction(x, palette[two.a], palette[two.b]);
    return out;
}

} // namespace

PairChoice pair_choice(const CompositeFeature& x, std::span<const CompositeFeature> palette)
{
    // Handles a single feature without a search structure or hint; it shares choice_of with
    // pair_dithered_indices, so both derive the fraction the same way.
    check(!palette.empty(), "a prepared palette holds at least one entry");
    return choice_of(x, dorv_core::palette::nearest_two(x, palette), palette);
}

std::vector<std::uint8_t> PreparedPalette::scalar_dithered_indices(const RemapSource& source, std::uint32_t width) const
{
    // The offset's strength comes from the palette as a whole, so it is computed once, before the
    // parallel part.
    const auto amplitude = dorv_core::palette::palette_dither_amplitude(features);
    check(amplitude.has_value(), "palette length is validated as 1..=256");
    check_width(source, width);
    const float a = *amplitude;
    const auto& mask = dither::mask::MASK();
    const std::size_t n = source.pixel_count();
    std::vector<std::uint8_t> out(n);
    for_each_chunk(n, [&](std::size_t begin, std::size_t end) {
        // The hint is local to the chunk and restarts at 0, so no chunk waits for or reads
        // another's result.
        std::size_t hint = 0;
        for (std::size_t i = begin; i < end; ++i) {
            // Maps the threshold to an offset centred on zero: 0.5 gives 0, and 0.75 with a = 0.04
            // gives 0.25 * 2 * 0.04 = 0.02.
            const float o = (threshold_at(mask, i, width) - 0.5f) * 2.0f * a;
            CompositeFeature x = source.pixel_feature(i);
            // The same offset goes to these six lanes of a local copy; lanes 3 and 7 keep their
            // values and the source is not changed.
            for (int k : {0, 1, 2, 4, 5, 6})
                x.lanes[k] += o;
            // The search starts from the entry chosen for the previous pixel in the chunk.
            out[i] = soa.nearest_warm(x, hint);
            hint = out[i];
        }
    });
    return out;
}

std::vector<std::uint8_t> PreparedPalette::pair_dithered_indices(const RemapSource& source, std::uint32_t width) const
{
    check_width(source, width);
    const auto& mask = dither::mask::MASK();
    const std::size_t n = source.pixel_count();
    std::vector<std::uint8_t> out(n);
    // The larger t is, the more thresholds select b. With t = 0.3 a threshold of 0.2 selects b,
    // while 0.3 itself selects a because the comparison is strict.
    const auto decide = [&](const PairChoice& c, std::size_t i) {
        out[i] = c.t > threshold_at(mask, i, width) ? c.b : c.a;
    };

    check(!features.empty(), "a prepared palette holds at least one entry");
    // Built once and then shared by the parallel tasks, which keep their own hints.
    const dorv_core::palette::PaletteSearch search(features);
    // In this form the features are stored per pixel, so the pair search runs for each pixel.
    if (const auto* p = std::get_if<RemapSource::PerPixel>(&source.form())) {
        for_each_chunk(n, [&](std::size_t begin, std::size_t end) {
            // SIZE_MAX is no valid entry: the first search of a chunk has no earlier result to
            // start from.
            std::size_t hint = SIZE_MAX;
            for (std::size_t i = begin; i < end; ++i) {
                const auto two = search.nearest_two(p->features[i], hint);
                hint = two.a;
                decide(choice_of(p->features[i], two, features), i);
            }
        });
        return out;
    }
    const auto& c = std::get<RemapSource::PerColour>(source.form());
    // With features stored per colour, the pair search runs once per colour and pixels look up the
    // result. The threshold is still applied per pixel, so two pixels of one colour can get
    // different entries.
    std::vector<PairChoice> choices(c.features.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, choices.size(), 256),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                          std::size_t hint = SIZE_MAX;
                          for (std::size_t k = r.begin(); k != r.end(); ++k) {
                              const auto two = search.nearest_two(c.features[k], hint);
                              hint = two.a;
                              choices[k] = choice_of(c.features[k], two, features);
                          }
                      });
    // This pass reads choices, so it has to come after the loop above, which returns when its
    // tasks are done.
    for_each_chunk(n, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            decide(choices[c.index[i]], i);
    });
    return out;
}

// Measures the mean distance between the source features, without any dither offset, and the
// chosen palette entries, so exact and dithered indices can be compared on the same scale.
double mean_objective(const RemapSource& source, std::span<const std::uint8_t> indices,
                      std::span<const CompositeFeature> palette)
{
    const std::size_t n = source.pixel_count();
    check(indices.size() == n, "one index per pixel");
    // Avoids dividing zero by zero at the end.
    if (n == 0)
        return 0.0;
    std::vector<float> dist(n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            check(indices[i] < palette.size(), "remapped index lies inside the palette");
            // The root is taken per pixel, so this averages distances and not their squares.
            dist[i] = std::sqrt(distance_sq(source.pixel_feature(i), palette[indices[i]]));
        }
    });
    // Summed in pixel order so the result never depends on the pool.
    double sum = 0.0;
    for (const float d : dist)
        sum += d;
    return sum / static_cast<double>(n);
}

Remapped RemapSource::scalar_dithered(std::span<const std::uint32_t> palette, std::uint32_t width) const
{
    auto prepared = PreparedPalette::create(palette, lut_);
    check(prepared.has_value(), "palette length is validated as 1..=256");
    Remapped out;
    out.indices = prepared->scalar_dithered_indices(*this, width);
    // Reads the indices filled in just above, so the order of these two assignments matters.
    out.shown = shown_words(out.indices, palette);
    return out;
}

Remapped RemapSource::pair_dithered(std::span<const std::uint32_t> palette, std::uint32_t width) const
{
    auto prepared = PreparedPalette::create(palette, lut_);
    check(prepared.has_value(), "palette length is validated as 1..=256");
    Remapped out;
    out.indices = prepared->pair_dithered_indices(*this, width);
    // The indices must be in place before this lookup, as in scalar_dithered.
    out.shown = shown_words(out.indices, palette);
    return out;
}

bool RemapSource::gif_dither_decision(std::span<const std::uint32_t> palette, std::uint32_t width,
                                      std::uint32_t height) const
{
    // One factor is widened first, so the product of two 32-bit sizes cannot overflow.
    check(static_cast<std::uint64_t>(width) * height == pixel_count(), "the image holds width * height pixels");
    auto prepared = PreparedPalette::create(palette, lut_);
    check(prepared.has_value(), "palette length is validated as 1..=256");
    // Both remaps use one prepared palette, so the figures below differ through the dithering
    // alone.
    const auto exact = prepared->exact_indices(*this);
    const auto dithered = prepared->scalar_dithered_indices(*this, width);
    const double pe = dorv_core::palette::plateau_share(exact, width, height);
    const double pd = dorv_core::palette::plateau_share(dithered, width, height);
    const double oe = mean_objective(*this, exact, prepared->features);
    const double od = mean_objective(*this, dithered, prepared->features);
    // Dithering wins when the relative drop in plateau share exceeds the relative rise in mean
    // distance. With pe = 0.40, pd = 0.30, oe = 0.020 and od = 0.024 that is 0.25 against 0.20, so
    // the answer is true. The first two tests guard the divisions: with no plateaus or no error in
    // the exact remap, the answer is false, as it is for an empty image.
    return pe > 0.0 && oe > 0.0 && (pe - pd) / pe > (od - oe) / oe;
}

} // namespace dorvlib::remap
