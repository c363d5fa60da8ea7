// SPDX-License-Identifier: MIT
#include "animation/mixture.h"

#include <algorithm>
#include <cmath>
#include <compare>

#include "core/assertion.h"

namespace dorvlib::animation::mixture {

namespace {

std::array<double, 3> linear_of(std::uint32_t word, const dorv_core::color::LutF64& lut)
{
    return {lut[word & 0xffu], lut[(word >> 8) & 0xffu], lut[(word >> 16) & 0xffu]};
}

} // namespace

Palette::Palette(std::span<const std::uint32_t> words) : lut_(dorv_core::color::srgb_lut_f64())
{
    check(words.size() <= 256, "mixture palette holds at most 256 entries");
    linear_.reserve(words.size());
    oklab_.reserve(words.size());
    luminance_.reserve(words.size());
    for (const auto word : words) {
        const auto lin = linear_of(word, lut_);
        linear_.push_back(lin);
        oklab_.push_back(dorv_core::color::linear_srgb_to_oklab_f64(lin[0], lin[1], lin[2]));
        luminance_.push_back(0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2]);
    }
}

Plan Palette::candidates(std::uint32_t target) const
{
    check(!oklab_.empty(), "mixture palette is not empty");
    const auto t = linear_of(target, lut_);
    // The error carried from one pick to the next drives the sixteen picks
    // towards a mean equal to the target.
    std::array<double, 3> e{0.0, 0.0, 0.0};
    Plan plan{};
    for (auto& slot : plan) {
        const auto goal = dorv_core::color::linear_srgb_to_oklab_f64(
            std::clamp(t[0] + e[0], 0.0, 1.0), std::clamp(t[1] + e[1], 0.0, 1.0),
            std::clamp(t[2] + e[2], 0.0, 1.0));
        std::size_t best = 0;
        double best_d = 0.0;
        for (std::size_t i = 0; i < oklab_.size(); ++i) {
            const double dl = goal.l - oklab_[i].l;
            const double da = goal.a - oklab_[i].a;
            const double db = goal.b - oklab_[i].b;
            const double d = dl * dl + da * da + db * db;
            if (i == 0 || d < best_d) {
                best = i;
                best_d = d;
            }
        }
        slot = static_cast<std::uint8_t>(best);
        for (int c = 0; c < 3; ++c) e[c] += t[c] - linear_[best][c];
    }
    check(std::isfinite(e[0]) && std::isfinite(e[1]) && std::isfinite(e[2]),
          "mixture error stays finite");
    std::stable_sort(plan.begin(), plan.end(), [&](std::uint8_t x, std::uint8_t y) {
        const auto order = std::strong_order(luminance_[x], luminance_[y]);
        return order != 0 ? order < 0 : x < y;
    });
    return plan;
}

} // namespace dorvlib::animation::mixture
