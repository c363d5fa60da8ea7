// SPDX-License-Identifier: MIT
#include "writer/fidelity.h"

#include <vector>

#include "core/assertion.h"
#include "core/de00.h"

namespace dorvlib::writer::bakeoff {

namespace {
// Golden-ratio multiplier: consecutive pixels land far apart in 32 bits, so
// the sample is spread over the whole image without any random state.
constexpr std::uint32_t SAMPLE_HASH = 2654435761u;
} // namespace

Fidelity score(std::span<const std::uint32_t> source, std::uint32_t stride, std::span<const std::uint32_t> shown)
{
    check(source.size() == shown.size(), "source and shown frames must be the same size");
    if (stride < 2)
        return dorv_core::de00::frame_stats(dorv_core::de00::de00_pixels(source, shown));

    const std::uint32_t threshold = UINT32_MAX / stride;
    std::vector<std::uint32_t> src;
    std::vector<std::uint32_t> out;
    src.reserve(source.size() / stride + 1);
    out.reserve(source.size() / stride + 1);
    std::uint32_t hash = 0;
    for (std::size_t j = 0; j < source.size(); ++j) {
        if (hash < threshold) {
            src.push_back(source[j]);
            out.push_back(shown[j]);
        }
        hash += SAMPLE_HASH;
    }
    return dorv_core::de00::frame_stats(dorv_core::de00::de00_pixels(src, out));
}

} // namespace dorvlib::writer::bakeoff
