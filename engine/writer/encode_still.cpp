// SPDX-License-Identifier: MIT
#include "writer/encode_still.h"

#include <array>
#include <optional>

#include <tbb/parallel_invoke.h>

#include "core/assertion.h"
#include "png/png_writer.h"
#include "solve/parallel.h"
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
    // Both encoders receive this one result, and its kind also decides whether they run together
    // or in sequence.
    const auto budget = bakeoff.png_budget();
    // The tasks below read the bake-off through this const reference. Arms are pushed only after
    // the tasks have joined, so no two threads touch the arm list.
    const bakeoff::Bakeoff& source = bakeoff;
    const auto anchor_of = [&] {
        return dorvlib::png::encode_anchor(source.pixels(), source.width(), source.height(), budget.kind,
                                           budget.ceiling);
    };
    // Unless the budget makes the truecolour arm depend on the indexed
    // file's size, the two arms are independent and run side by side.
    const bool anchor_always = budget.kind != 1;
    // Stays empty when the truecolour file is skipped or the encoder yields none, and then no arm
    // is pushed for it.
    std::optional<std::vector<std::uint8_t>> anchor;
    // parallel_invoke discards what its tasks return, so the indexed task hands a solve error out
    // through this variable, which is read after the join.
    std::optional<EncodeError> failed;
    std::vector<std::uint8_t> indexed;
    bakeoff::Fidelity fidelity;
    const auto indexed_arm = [&] {
        const std::array<std::size_t, 1> sizes{256};
        std::vector<std::uint32_t> palette;
        remap::Remapped remapped;
        {
            // The inner scope releases the remap source before encoding starts. Only the palette
            // and the remapped pixels are carried out of it.
            auto solved = source.solve(sizes, true);
            if (!solved) {
                failed = std::move(solved.error());
                return;
            }
            palette = std::move(solved->palettes.front());
            remapped = solved->source.exact(palette);
        }
        // Scoring and encoding only read the remapped image and write separate variables, so they
        // can overlap. With kind 1 the comparison is skipped and the arm takes the zero fidelity.
        tbb::parallel_invoke([&] { fidelity = budget.kind == 1 ? bakeoff::Fidelity{} : source.score(remapped.shown); },
                             [&] {
                                 indexed =
                                     dorvlib::png::encode_indexed(remapped.indices, source.width(), source.height(),
                                                                  palette, budget.kind, budget.ceiling);
                             });
    };
    if (anchor_always) {
        tbb::parallel_invoke(indexed_arm, [&] { anchor = anchor_of(); });
    } else {
        indexed_arm();
    }
    if (failed)
        return std::unexpected(std::move(*failed));
    // For kind 1 the truecolour file is made only when the indexed one misses the ceiling. With a
    // ceiling of 1000, an indexed file of 1000 bytes is kept as the only arm, while one of 1001
    // brings in the truecolour arm.
    if (!anchor_always && budget.ceiling && *budget.ceiling < indexed.size())
        anchor = anchor_of();
    if (anchor)
        bakeoff.push(DORVLIB_ARM_PNG_TRUECOLOR, std::move(*anchor), bakeoff::Fidelity{});
    bakeoff.push(DORVLIB_ARM_PNG_INDEXED, std::move(indexed), fidelity);
    return bakeoff.select();
}

} // namespace

std::expected<StillOutput, EncodeError> encode_still_format(DorvlibFormat format, std::span<const std::uint32_t> pixels,
                                                            std::uint32_t width, std::uint32_t height,
                                                            std::optional<std::uint64_t> ceiling)
{
    // Admission and the whole bake-off run inside this wrapper, so its choice for small images
    // covers the parallel work in the arms. The return type is spelled out because the branches
    // return different types, which a lambda can't deduce.
    return solve::serial_when_small(pixels.size(), [&]() -> std::expected<StillOutput, EncodeError> {
        // This comes before the dispatch, so the arms can count on a non-empty image whose sides
        // are within the format's limit.
        auto bakeoff = bakeoff::Bakeoff::admit(format, pixels, width, height, ceiling);
        if (!bakeoff)
            return std::unexpected(std::move(bakeoff.error()));
        switch (format) {
        case DORVLIB_FORMAT_WEBP:
            return webp::arms(*bakeoff);
        case DORVLIB_FORMAT_PNG:
            return png_arms(*bakeoff);
        case DORVLIB_FORMAT_GIF:
            return gif::arms(*bakeoff);
        default:
            assertion_failed("still format code is validated as 0..=2");
        }
    });
}

} // namespace dorvlib::writer
