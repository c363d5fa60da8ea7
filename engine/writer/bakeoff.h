// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/de00.h"
#include "remap/remap.h"
#include "solve/pnn_solve.h"
#include "writer/encode_still.h"
#include "writer/fidelity.h"

namespace dorvlib::writer::bakeoff {

// One candidate encoding of the image.
struct Arm {
    std::vector<std::uint8_t> bytes;
    dorv_core::de00::ArmScore score;
    DorvlibArmMode mode;
};

// Palettes solved for a bake-off, one per requested size, and the features
// of the source for remapping against them.
struct Solved {
    std::vector<std::vector<std::uint32_t>> palettes;
    dorvlib::remap::RemapSource source;
};

// PNG ceiling handling: 0 no ceiling, 1 a ceiling and at most 256 source
// colours, 2 a ceiling and more.
struct PngBudget {
    std::uint8_t kind;
    std::optional<std::uint64_t> ceiling;
};

// The state of one still encode: its arms in push order and the arms of
// earlier rounds that missed the ceiling. Touched by one thread only.
class Bakeoff {
public:
    // Checks the pixel count and the format's side limit.
    static std::expected<Bakeoff, EncodeError> admit(DorvlibFormat format, std::span<const std::uint32_t> pixels,
                                                     std::uint32_t width, std::uint32_t height,
                                                     std::optional<std::uint64_t> ceiling);

    // One palette per size (luma-sorted when `sort`), and the remap source.
    std::expected<Solved, EncodeError> solve(std::span<const std::size_t> sizes, bool sort) const;

    // Fidelity of shown pixels against the source, over the hashed sample
    // (every pixel of a small image).
    Fidelity score(std::span<const std::uint32_t> shown) const;

    void push(DorvlibArmMode mode, std::vector<std::uint8_t> bytes, const Fidelity& fidelity);

    // Drains the current arms into the winner, or into the retained arms
    // when none fits the ceiling (OverBudget over every arm tried).
    std::expected<StillOutput, EncodeError> select();

    PngBudget png_budget() const;

    std::span<const std::uint32_t> pixels() const { return pixels_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::optional<std::uint64_t> ceiling() const { return ceiling_; }

private:
    Bakeoff() = default;

    std::optional<std::uint64_t> ceiling_;
    dorvlib::solve::PnnSolve solver_{};
    std::vector<Arm> arms_;
    std::vector<Arm> retained_;
    std::span<const std::uint32_t> pixels_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t score_stride_ = SAMPLE_STRIDE;
};

} // namespace dorvlib::writer::bakeoff
