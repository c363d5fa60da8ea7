// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/color.h"

namespace dorvlib::animation::mixture {

// Sixteen palette positions whose mean colour approximates one target
// colour, ordered by luminance so that neighbouring threshold slots pick
// neighbouring brightnesses.
using Plan = std::array<std::uint8_t, 16>;

// A frame palette prepared for mixture planning.
class Palette {
public:
    // Palette words (red in the lowest byte), at most 256 of them.
    explicit Palette(std::span<const std::uint32_t> words);

    // The mixture plan for a target pixel word (alpha is not used). The
    // palette must not be empty.
    Plan candidates(std::uint32_t target) const;

    std::span<const std::array<double, 3>> linear() const { return linear_; }
    std::span<const dorv_core::color::Oklab> oklab() const { return oklab_; }
    std::span<const double> luminance() const { return luminance_; }

private:
    std::vector<std::array<double, 3>> linear_;
    std::vector<dorv_core::color::Oklab> oklab_;
    std::vector<double> luminance_;
    // The entries by ascending OKLab lightness (ties by position), for a
    // nearest search that stops once the lightness gap alone is too far.
    std::vector<dorv_core::color::Oklab> by_l_;
    std::vector<std::uint32_t> by_l_position_;
    dorv_core::color::LutF64 lut_;
};

} // namespace dorvlib::animation::mixture
