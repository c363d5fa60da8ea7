// SPDX-License-Identifier: MIT
#include "animation/mixture.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>

#include "core/assertion.h"
#include "core/outward_walk.h"

namespace dorvlib::animation::mixture {

namespace {

// Approximates a target colour by sixteen picks from a small palette. The constructor converts
// each palette word once to linear RGB, OKLab and luminance, and keeps a second OKLab list sorted
// by lightness. candidates only reads these tables: it picks the entry nearest to the target plus
// a carried error, updates that error, and finally sorts the picks by luminance. Nearness is
// judged in OKLab, but the error is carried in linear RGB, where averaging colours matches mixing
// light.
std::array<double, 3> linear_of(std::uint32_t word, const dorv_core::color::LutF64& lut)
{
    return {lut[word & 0xffu], lut[(word >> 8) & 0xffu], lut[(word >> 16) & 0xffu]};
}

} // namespace

Palette::Palette(std::span<const std::uint32_t> words) : lut_(dorv_core::color::srgb_lut_f64())
{
    // A plan stores positions as single bytes, so position 255 is the highest it can hold.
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
    by_l_position_.resize(words.size());
    for (std::size_t i = 0; i < words.size(); ++i)
        by_l_position_[i] = static_cast<std::uint32_t>(i);
    // by_l_position_ maps a sorted slot back to its palette position; the other tables are indexed
    // by that position, not by the slot.
    std::stable_sort(by_l_position_.begin(), by_l_position_.end(),
                     [&](std::uint32_t x, std::uint32_t y) { return oklab_[x].l < oklab_[y].l; });
    for (const auto i : by_l_position_)
        by_l_.push_back(oklab_[i]);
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
        // Only the goal is clamped to the valid range. The error keeps its full size, so whatever
        // the clamp cuts off still counts in later picks.
        const auto goal = dorv_core::color::linear_srgb_to_oklab_f64(
            std::clamp(t[0] + e[0], 0.0, 1.0), std::clamp(t[1] + e[1], 0.0, 1.0), std::clamp(t[2] + e[2], 0.0, 1.0));
        // The first entry at the smallest distance, as a scan in position
        // order finds it; the sum only grows from dl * dl, which only grows
        // away from the goal's lightness along the sorted entries.
        std::size_t best = SIZE_MAX;
        double best_d = std::numeric_limits<double>::infinity();
        const auto offer = [&](std::size_t s) {
            const double dl = goal.l - by_l_[s].l;
            const double da = goal.a - by_l_[s].a;
            const double db = goal.b - by_l_[s].b;
            const double d = dl * dl + da * da + db * db;
            const std::size_t i = by_l_position_[s];
            // Entries arrive by lightness, not by position, so ties need an explicit rule: if
            // entry 7 is offered first and entry 3 is equally near, 3 replaces it.
            if (d < best_d || (d == best_d && i < best)) {
                best = i;
                best_d = d;
            }
        };
        const auto gap = [&](std::size_t s) {
            const double dl = goal.l - by_l_[s].l;
            return dl * dl;
        };
        const std::size_t n = by_l_.size();
        // The walk starts at the first entry not darker than the goal; this is n when all entries
        // are darker.
        std::size_t up = static_cast<std::size_t>(
            std::lower_bound(by_l_.begin(), by_l_.end(), goal.l,
                             [](const dorv_core::color::Oklab& x, double l) { return x.l < l; }) -
            by_l_.begin());
        // The best distance is passed as a callable because offer lowers it during the walk.
        dorv_core::walk_outward(
            n, up, gap, [&] { return best_d; }, offer);
        slot = static_cast<std::uint8_t>(best);
        // With a black and white palette and a grey target of about 0.5, the first pick is white
        // and leaves about -0.5, so the next goal is near 0 and picks black. The picks then
        // alternate, eight of each.
        for (int c = 0; c < 3; ++c)
            e[c] += t[c] - linear_[best][c];
    }
    check(std::isfinite(e[0]) && std::isfinite(e[1]) && std::isfinite(e[2]), "mixture error stays finite");
    // Breaking equal luminance by position makes the order independent of the order of picking and
    // keeps repeats of one entry together.
    std::stable_sort(plan.begin(), plan.end(), [&](std::uint8_t x, std::uint8_t y) {
        const auto order = std::strong_order(luminance_[x], luminance_[y]);
        return order != 0 ? order < 0 : x < y;
    });
    return plan;
}

} // namespace dorvlib::animation::mixture
