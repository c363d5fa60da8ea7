// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/color.h"
#include "writer/fidelity.h"

namespace dorv_core::de00 {

// CIELAB coordinates (D65 white).
struct Lab {
    double l;
    double a;
    double b;
};

// Score of one arm. Ranked by p95, then mean; byte size decides near-ties.
struct ArmScore {
    double p95;
    double mean;
    std::uint64_t byte_size;
    bool operator==(const ArmScore&) const = default;
};

namespace lut_f64 {
// The double-precision sRGB decoding table shared by every score: built by
// the first caller (others wait), read-only afterwards.
const color::LutF64& CELL();
} // namespace lut_f64

// CIEDE2000 with kL = kC = kH = 1.
double ciede2000_f64(const Lab& first, const Lab& second);

// Per-pixel CIEDE2000 of shown against source (engine words, equal lengths:
// internal assertion otherwise). Pixels are composited in linear light over
// black, and also over white unless every pixel passed in is opaque; each
// value is the mean over those backgrounds.
std::vector<float> de00_pixels(std::span<const std::uint32_t> source, std::span<const std::uint32_t> shown);

// Mean, 95th percentile and maximum of a non-empty list of differences.
dorvlib::writer::bakeoff::Fidelity frame_stats(std::span<const float> values);

// Linear-interpolated percentile p (0..100) of a non-empty list, sorted by
// IEEE total order; computed in double and rounded to float.
float percentile_f32(std::span<const float> values, double p);

// Mean over at least one frame of the frames' p95 and mean values.
ArmScore arm_score(std::span<const dorvlib::writer::bakeoff::Fidelity> frames, std::uint64_t byte_size);

// Index of the best arm in push order, skipping arms larger than the ceiling;
// none when every arm was skipped. A later arm wins only when strictly better;
// p95 values within a factor of 1.1 (or both 0) count as equal and the
// smaller file wins.
std::optional<std::size_t> pick_winner(std::span<const ArmScore> scores, std::optional<std::uint64_t> ceiling);

} // namespace dorv_core::de00
