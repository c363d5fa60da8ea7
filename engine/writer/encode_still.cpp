// SPDX-License-Identifier: MIT
#include "writer/encode_still.h"

#include <array>

#include "core/assertion.h"
#include "png/png_writer.h"
#include "writer/bakeoff.h"
#include "writer/gif_arms.h"
#include "writer/webp_arms.h"

namespace dorvlib::writer {
namespace {

// The truecolour arm goes first with the zero fidelity, so the indexed arm
// wins only when it is exact as well and smaller (or the truecolour file is
// missing or over the ceiling).
std::expected<StillOutput, EncodeError> png_arms(bakeoff::Bakeoff& bakeoff)
{
    const auto budget = bakeoff.png_budget();
    const std::array<std::size_t, 1> sizes{256};
    std::vector<std::uint32_t> palette;
    remap::Remapped remapped;
    {
        auto solved = bakeoff.solve(sizes, true);
        if (!solved) return std::unexpected(std::move(solved.error()));
        palette = std::move(solved->palettes.front());
        remapped = solved->source.exact(palette);
    }
    const bakeoff::Fidelity fidelity =
        budget.kind == 1 ? bakeoff::Fidelity{} : bakeoff.score(remapped.shown);
    auto indexed = dorvlib::png::encode_indexed(remapped.indices, bakeoff.width(), bakeoff.height(),
                                                palette, budget.kind, budget.ceiling);
    if (budget.kind != 1 || (budget.ceiling && *budget.ceiling < indexed.size())) {
        auto anchor = dorvlib::png::encode_anchor(bakeoff.pixels(), bakeoff.width(),
                                                  bakeoff.height(), budget.kind, budget.ceiling);
        if (anchor) bakeoff.push(DORVLIB_ARM_PNG_TRUECOLOR, std::move(*anchor), bakeoff::Fidelity{});
    }
    bakeoff.push(DORVLIB_ARM_PNG_INDEXED, std::move(indexed), fidelity);
    return bakeoff.select();
}

} // namespace

std::expected<StillOutput, EncodeError> encode_still_format(DorvlibFormat format,
                                                            std::span<const std::uint32_t> pixels,
                                                            std::uint32_t width,
                                                            std::uint32_t height,
                                                            std::optional<std::uint64_t> ceiling)
{
    auto bakeoff = bakeoff::Bakeoff::admit(format, pixels, width, height, ceiling);
    if (!bakeoff) return std::unexpected(std::move(bakeoff.error()));
    switch (format) {
    case DORVLIB_FORMAT_WEBP: return webp::arms(*bakeoff);
    case DORVLIB_FORMAT_PNG: return png_arms(*bakeoff);
    case DORVLIB_FORMAT_GIF: return gif::arms(*bakeoff);
    default: assertion_failed("still format code is validated as 0..=2");
    }
}

} // namespace dorvlib::writer
