// SPDX-License-Identifier: MIT
#include "plane/plane.h"

#include <limits>
#include <utility>

#include "core/assertion.h"
#include "core/luma.h"
#include "solve/pnn_solve.h"

namespace dorvlib::plane {

namespace {

// Maps frames of pixel words to positions in one fixed palette. The palette is solved from samples
// or handed in, and both ways pass through from_palette(), which fixes its order. planes() and
// indices() then check the frame with fits(), wrap it through source_of() and run the exact or
// dithered remap, changing nothing in the remapper.
constexpr std::size_t MAX_PALETTE = 256;

bool fits(std::span<const std::uint32_t> frame, std::uint32_t width, std::uint32_t height)
{
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits.
    const std::uint64_t count = static_cast<std::uint64_t>(width) * height;
    return count != 0 && frame.size() == count;
}

} // namespace

std::expected<PlaneRemapper, PlaneError> PlaneRemapper::solve_samples(std::span<const std::uint32_t> samples,
                                                                      std::size_t k)
{
    if (samples.empty() || k < 1 || k > MAX_PALETTE)
        return std::unexpected(PlaneError::Invalid);
    // The sample count becomes a 32-bit image width below, so a larger one has to be refused
    // before the cast.
    if (samples.size() > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(PlaneError::Solve);
    const auto width = static_cast<std::uint32_t>(samples.size());
    // One size is requested, so the front palette of the result is the one for k.
    const std::size_t sizes[] = {k};
    auto solved = solve::PnnSolve{}.palettes_timed(samples, width, 1, sizes);
    if (!solved)
        return std::unexpected(PlaneError::Solve);
    PlaneRemapper remapper = from_palette(std::move(solved->palettes.front()));
    // Without a colour list from the solver, colours_ stays empty and source_of() takes its
    // one-argument path.
    if (solved->colours)
        remapper.colours_ = std::move(*solved->colours);
    return remapper;
}

PlaneRemapper PlaneRemapper::from_palette(std::vector<std::uint32_t> palette)
{
    // Sorting comes before construction because every index handed out is a position in this
    // order; reordering later would change what stored indices mean.
    dorv_core::luma::sort_by_luma(palette);
    return PlaneRemapper(std::move(palette));
}

std::expected<std::vector<Plane>, PlaneError> PlaneRemapper::planes(std::span<const std::uint32_t> frame,
                                                                    std::uint32_t width, std::uint32_t height,
                                                                    std::span<const PlaneMethod> methods) const
{
    if (!fits(frame, width, height) || methods.empty())
        return std::unexpected(PlaneError::Invalid);
    // Built once and shared by all the methods, so asking for both planes in one call prepares the
    // frame once.
    const auto source = source_of(frame);
    std::vector<Plane> out;
    out.reserve(methods.size());
    for (const PlaneMethod method : methods) {
        remap::Remapped r =
            method == PlaneMethod::Dithered ? source.scalar_dithered(palette_, width) : source.exact(palette_);
        out.push_back(Plane{std::move(r.indices), std::move(r.shown)});
    }
    return out;
}

std::expected<std::vector<std::uint8_t>, PlaneError> PlaneRemapper::indices(std::span<const std::uint32_t> frame,
                                                                            std::uint32_t width, std::uint32_t height,
                                                                            PlaneMethod method) const
{
    if (!fits(frame, width, height))
        return std::unexpected(PlaneError::Invalid);
    const auto source = source_of(frame);
    const auto prepared = remap::PreparedPalette::create(palette_, source.lut());
    // The palette size is not checked in from_palette(), so a palette that cannot be prepared
    // shows up here as a broken invariant, not as a PlaneError.
    check(prepared.has_value(), "a solved palette holds 1..=256 entries");
    if (method == PlaneMethod::Dithered)
        return prepared->scalar_dithered_indices(source, width);
    return prepared->exact_indices(source);
}

remap::RemapSource PlaneRemapper::source_of(std::span<const std::uint32_t> frame) const
{
    return colours_.empty() ? remap::RemapSource::create(frame) : remap::RemapSource::create(frame, colours_);
}

} // namespace dorvlib::plane
