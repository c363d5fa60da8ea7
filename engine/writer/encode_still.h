// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "dorvlib.h"
#include "solve/pnn_solve.h"

namespace dorvlib::writer {

// The boundary record itself, so summaries reach callers without a copy.
using ArmSummary = ::DorvlibArmSummary;

// The winning file of a bake-off with the summaries of its selection round
// (push order) and the winner's mode.
struct StillOutput {
    std::vector<std::uint8_t> bytes;
    std::vector<ArmSummary> arms;
    DorvlibArmMode mode = 0;
};

struct EncodeError {
    // width * height is 0, or the pixel count is not width * height.
    struct PixelCount {
        std::uint64_t expected;
        std::size_t actual;
        std::uint32_t width;
        std::uint32_t height;
    };
    // A side above the format's limit.
    struct DimensionLimit {
        DorvlibFormat format;
        std::uint32_t width;
        std::uint32_t height;
        std::uint32_t limit;
    };
    // No arm fits the ceiling: the summaries of every arm tried.
    struct OverBudget {
        std::vector<ArmSummary> arms;
        std::uint64_t ceiling;
        std::uint64_t smallest;
    };
    // A GIF still with pixels of alpha 1..254.
    struct SoftAlpha {
        std::size_t count;
        DorvlibFormat format;
    };
    struct Solve {
        dorvlib::solve::SolveError error;
    };

    std::variant<PixelCount, DimensionLimit, OverBudget, SoftAlpha, Solve> kind;
};

// Encodes one still in `format` (0 WebP, 1 PNG, 2 GIF; any other code is an
// internal assertion) by bake-off and keeps the winning arm. `pixels` are
// engine words (R in the low byte), borrowed for the call.
std::expected<StillOutput, EncodeError> encode_still_format(DorvlibFormat format, std::span<const std::uint32_t> pixels,
                                                            std::uint32_t width, std::uint32_t height,
                                                            std::optional<std::uint64_t> ceiling);

} // namespace dorvlib::writer
