// SPDX-License-Identifier: MIT
#include "writer/gif_arms.h"

#include <array>
#include <variant>

#include "core/assertion.h"
#include "gif/gif_file.h"

namespace dorvlib::writer::gif {

// Builds the GIF candidates of a still and lets the bake-off choose among them. Sources with
// partial alpha are refused before any palette is solved. One solve then serves every rung, and
// each rung is scored on the colours the file will show rather than on the raw palette. The exact
// ladder runs either alone or after a dithered ladder that went over the ceiling.
std::vector<std::uint32_t> displayed_palette(std::span<const std::uint32_t> palette)
{
    std::vector<std::uint32_t> shown(palette.begin(), palette.end());
    bool transparent_seen = false;
    for (auto& word : shown) {
        if (word >> 24 == 0 && !transparent_seen) {
            transparent_seen = true;
            continue;
        }
        // For example, 00000000, 80102030, 00000000 becomes 00000000, ff102030, ff000000: the
        // second alpha-0 entry turns into opaque black.
        word |= 0xff000000u;
    }
    return shown;
}

void push_gif_ladder(bakeoff::Bakeoff& bakeoff, const bakeoff::Solved& solved, bool dither)
{
    // i picks both the palette and the mode below, so the bound of 3 keeps the mode within its
    // ladder: i = 1 gives 10 dithered or 7 exact.
    for (std::size_t i = 0; i < solved.palettes.size() && i < 3; ++i) {
        const auto& palette = solved.palettes[i];
        const remap::Remapped remapped =
            dither ? solved.source.pair_dithered(palette, bakeoff.width()) : solved.source.exact(palette);
        auto file = dorvlib::gif::encode_gif_palette(palette, remapped.indices, bakeoff.width(), bakeoff.height());
        // A solved entry may carry an alpha between 0 and 255 (a centroid of
        // transparent and opaque colours); the file shows it opaque, so the
        // score must see it opaque too.
        const auto shown = remap::shown_words(remapped.indices, displayed_palette(palette));
        const auto fidelity = bakeoff.score(shown);
        const auto mode =
            static_cast<DorvlibArmMode>((dither ? DORVLIB_ARM_GIF_DITHERED_256 : DORVLIB_ARM_GIF_EXACT_256) + i);
        bakeoff.push(mode, std::move(file), fidelity);
    }
}

std::expected<StillOutput, EncodeError> arms(bakeoff::Bakeoff& bakeoff)
{
    std::size_t soft = 0;
    for (const std::uint32_t word : bakeoff.pixels()) {
        const std::uint32_t a = word >> 24;
        // The comparison adds 1 per pixel, so the error can report how many pixels are at fault
        // and not just that some are.
        soft += a != 0 && a != 255;
    }
    if (soft != 0) {
        return std::unexpected(EncodeError{EncodeError::SoftAlpha{soft, DORVLIB_FORMAT_GIF}});
    }

    const std::array<std::size_t, 3> sizes{256, 128, 64};
    auto solved = bakeoff.solve(sizes, true);
    if (!solved)
        return std::unexpected(std::move(solved.error()));
    check(!solved->palettes.empty(), "the 256-colour GIF palette exists");

    // The decision is made once, on the largest palette, and holds for all the rungs.
    const bool dither = solved->source.gif_dither_decision(solved->palettes.front(), bakeoff.width(), bakeoff.height());
    if (!dither) {
        push_gif_ladder(bakeoff, *solved, false);
        return bakeoff.select();
    }
    push_gif_ladder(bakeoff, *solved, true);
    auto first = bakeoff.select();
    // Only a missed ceiling is worth a second ladder; a winner or another error is final.
    if (first || !std::holds_alternative<EncodeError::OverBudget>(first.error().kind))
        return first;
    // The dithered arms are retained by the failed selection, so if this ladder misses too, the
    // error lists both ladders.
    push_gif_ladder(bakeoff, *solved, false);
    return bakeoff.select();
}

} // namespace dorvlib::writer::gif
