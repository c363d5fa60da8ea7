// SPDX-License-Identifier: MIT
#include "writer/webp_arms.h"

#include <array>
#include <vector>

#include "webp/webp_encode.h"

namespace dorvlib::writer::webp {
namespace {

// Builds the four WebP candidates, two lossless files from palette remaps and two lossy ones from
// the source, and lets the bake-off choose. Each task fills its own Encoded, a file with its
// fidelity, and sees the bake-off only as const. Nothing is pushed until all tasks have joined, so
// the push order doesn't depend on which finishes first.
struct Encoded {
    std::vector<std::uint8_t> file;
    bakeoff::Fidelity fidelity;
};

Encoded lossless_of(const bakeoff::Bakeoff& bakeoff, std::vector<std::uint32_t>&& shown)
{
    Encoded e;
    // Scored first, because the encode below takes over the pixels and frees them.
    e.fidelity = bakeoff.score(shown);
    e.file = dorvlib::webp::encode_still_owned(std::move(shown), bakeoff.width(), bakeoff.height(),
                                               dorvlib::webp::LibwebpConfig::lossless(100, 5));
    return e;
}

// Scored on what a viewer decodes, so every change of colour or alpha counts.
Encoded lossy_of(const bakeoff::Bakeoff& bakeoff, float quality)
{
    const auto config = dorvlib::webp::LibwebpConfig::lossy(quality);
    Encoded e;
    {
        dorvlib::webp::Picture picture;
        // Imports straight from the borrowed source; encode_still_owned would need a vector of its
        // own to consume.
        dorvlib::webp::import_rgba(picture, bakeoff.pixels(), bakeoff.width(), bakeoff.height());
        e.file = dorvlib::webp::encode_picture(picture, config);
    }
    const auto decoded = dorvlib::webp::decode_rgba(e.file, bakeoff.width(), bakeoff.height());
    e.fidelity = bakeoff.score(decoded);
    return e;
}

} // namespace

std::expected<StillOutput, EncodeError> arms(bakeoff::Bakeoff& bakeoff)
{
    // One candidate at a time: each holds a full-size encoder state of its
    // own, and only its file and score are kept for the selection. The
    // arms are still pushed in their fixed order.
    const std::array<std::size_t, 1> sizes{256};
    auto solved = bakeoff.solve(sizes, false);
    if (!solved)
        return std::unexpected(std::move(solved.error()));
    const auto& palette = solved->palettes.front();
    // Both remaps first: their source is larger than the shown pixels of one.
    // The dithered remap waits as its indices, a quarter of its shown
    // pixels, while the exact one is encoded.
    std::vector<std::uint32_t> exact;
    std::vector<std::uint8_t> dithered;
    {
        const remap::RemapSource source = std::move(solved->source);
        exact = std::move(source.exact(palette).shown);
        dithered = std::move(source.scalar_dithered(palette, bakeoff.width()).indices);
    }
    Encoded a = lossless_of(bakeoff, std::move(exact));
    std::vector<std::uint32_t> dithered_shown = remap::shown_words(dithered, palette);
    std::vector<std::uint8_t>().swap(dithered);
    Encoded b = lossless_of(bakeoff, std::move(dithered_shown));
    Encoded lossy75 = lossy_of(bakeoff, 75.0f);
    Encoded lossy90 = lossy_of(bakeoff, 90.0f);

    bakeoff.push(DORVLIB_ARM_WEBP_PALETTE_EXACT, std::move(a.file), a.fidelity);
    bakeoff.push(DORVLIB_ARM_WEBP_LOSSY_75, std::move(lossy75.file), lossy75.fidelity);
    bakeoff.push(DORVLIB_ARM_WEBP_LOSSY_90, std::move(lossy90.file), lossy90.fidelity);
    bakeoff.push(DORVLIB_ARM_WEBP_PALETTE_DITHERED, std::move(b.file), b.fidelity);
    return bakeoff.select();
}

} // namespace dorvlib::writer::webp
