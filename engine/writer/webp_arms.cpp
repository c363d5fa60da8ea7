// SPDX-License-Identifier: MIT
#include "writer/webp_arms.h"

#include <array>
#include <optional>

#include <tbb/parallel_invoke.h>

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
    // The two lossy files depend on nothing but the source, so they are
    // encoded while the palette arms run; every arm is still pushed in its
    // fixed order once all are done.
    const bakeoff::Bakeoff& source_of_arms = bakeoff;
    // Only the palette task writes this, and it is read after the join.
    std::optional<EncodeError> failed;
    Encoded a, b, lossy75, lossy90;
    tbb::parallel_invoke(
        [&] {
            const std::array<std::size_t, 1> sizes{256};
            // Sorting is not requested: these arms encode the remapped colours and not palette
            // indices, so the entry order never reaches the file.
            auto solved = source_of_arms.solve(sizes, false);
            if (!solved) {
                failed = std::move(solved.error());
                return;
            }
            // Stays valid when solved->source is moved out below, since palettes is a separate
            // member.
            const auto& palette = solved->palettes.front();
            std::optional<remap::Remapped> exact;
            std::optional<remap::Remapped> dithered;
            {
                // Moved into this block so the remap features are released before the two encodes
                // start. Both remaps read it at once, through const.
                const remap::RemapSource source = std::move(solved->source);
                tbb::parallel_invoke(
                    [&] { exact = source.exact(palette); },
                    [&] { dithered = source.scalar_dithered(palette, source_of_arms.width()); });
            }
            // Each task consumes the pixels of its own remap, so the two encodes share no buffer.
            tbb::parallel_invoke(
                [&] { a = lossless_of(source_of_arms, std::move(exact->shown)); },
                [&] { b = lossless_of(source_of_arms, std::move(dithered->shown)); });
        },
        [&] { lossy75 = lossy_of(source_of_arms, 75.0f); },
        [&] { lossy90 = lossy_of(source_of_arms, 90.0f); });
    // A failed solve doesn't stop the lossy tasks; their files are dropped here. The test must
    // precede the pushes, because a and b are then still empty.
    if (failed) return std::unexpected(std::move(*failed));

    bakeoff.push(DORVLIB_ARM_WEBP_PALETTE_EXACT, std::move(a.file), a.fidelity);
    bakeoff.push(DORVLIB_ARM_WEBP_LOSSY_75, std::move(lossy75.file), lossy75.fidelity);
    bakeoff.push(DORVLIB_ARM_WEBP_LOSSY_90, std::move(lossy90.file), lossy90.fidelity);
    bakeoff.push(DORVLIB_ARM_WEBP_PALETTE_DITHERED, std::move(b.file), b.fidelity);
    return bakeoff.select();
}

} // namespace dorvlib::writer::webp
