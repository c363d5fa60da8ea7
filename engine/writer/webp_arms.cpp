// SPDX-License-Identifier: MIT
#include "writer/webp_arms.h"

#include <array>
#include <optional>

#include <tbb/parallel_invoke.h>

#include "webp/webp_encode.h"

namespace dorvlib::writer::webp {
namespace {

struct Encoded {
    std::vector<std::uint8_t> file;
    bakeoff::Fidelity fidelity;
};

Encoded lossless_of(const bakeoff::Bakeoff& bakeoff, std::vector<std::uint32_t>&& shown)
{
    Encoded e;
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
    const std::array<std::size_t, 1> sizes{256};
    auto solved = bakeoff.solve(sizes, false);
    if (!solved) return std::unexpected(std::move(solved.error()));
    const auto& palette = solved->palettes.front();

    std::optional<remap::Remapped> exact;
    std::optional<remap::Remapped> dithered;
    {
        const remap::RemapSource source = std::move(solved->source);
        tbb::parallel_invoke([&] { exact = source.exact(palette); },
                             [&] { dithered = source.scalar_dithered(palette, bakeoff.width()); });
    }

    Encoded a;
    Encoded b;
    tbb::parallel_invoke([&] { a = lossless_of(bakeoff, std::move(exact->shown)); },
                         [&] { b = lossless_of(bakeoff, std::move(dithered->shown)); });
    exact.reset();
    dithered.reset();

    bakeoff.push(DORVLIB_ARM_WEBP_PALETTE_EXACT, std::move(a.file), a.fidelity);
    for (const auto& [mode, quality] : {std::pair{DORVLIB_ARM_WEBP_LOSSY_75, 75.0f},
                                        std::pair{DORVLIB_ARM_WEBP_LOSSY_90, 90.0f}}) {
        auto lossy = lossy_of(bakeoff, quality);
        bakeoff.push(static_cast<DorvlibArmMode>(mode), std::move(lossy.file), lossy.fidelity);
    }
    bakeoff.push(DORVLIB_ARM_WEBP_PALETTE_DITHERED, std::move(b.file), b.fidelity);
    return bakeoff.select();
}

} // namespace dorvlib::writer::webp
