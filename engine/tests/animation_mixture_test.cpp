// SPDX-License-Identifier: MIT
#include "animation/mixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/color.h"

using dorvlib::animation::mixture::Palette;

TEST(MixturePlan, EntryColourPlansItself)
{
    const std::vector<std::uint32_t> words{0xff000000u, 0xff2040c0u, 0xffffffffu, 0xff00ff00u};
    const Palette p(words);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto plan = p.candidates(words[i]);
        for (auto slot : plan)
            EXPECT_EQ(slot, i);
    }
}

// Equal entries: every pick goes to the first of them, wherever the
// lightness order puts them.
TEST(MixturePlan, EqualEntriesGoToTheFirst)
{
    const std::vector<std::uint32_t> words{0xffffffffu, 0xff336699u, 0xff000000u,
                                           0xff336699u, 0xff336699u, 0xff102030u};
    const Palette p(words);
    for (auto slot : p.candidates(0xff336699u))
        EXPECT_EQ(slot, 1u);
    for (auto slot : p.candidates(0xff102030u))
        EXPECT_EQ(slot, 5u);
}

// Between black and white the sixteen picks average to the target's linear
// light, and the darker entry fills the first slots.
TEST(MixturePlan, MixesTowardsTargetInLuminanceOrder)
{
    const std::vector<std::uint32_t> words{0xffffffffu, 0xff000000u};
    const Palette p(words);
    const auto lut = dorv_core::color::srgb_lut_f64();
    for (std::uint32_t v : {32u, 96u, 128u, 200u, 250u}) {
        const auto plan = p.candidates(0xff000000u | v | (v << 8) | (v << 16));
        const auto whites = std::count(plan.begin(), plan.end(), 0);
        EXPECT_NEAR(static_cast<double>(whites) / 16.0, lut[v], 1.0 / 16.0) << v;
        EXPECT_TRUE(std::is_sorted(plan.begin(), plan.end(), [&](auto x, auto y) {
            return p.luminance()[x] < p.luminance()[y];
        })) << v;
    }
    EXPECT_LT(p.luminance()[1], p.luminance()[0]);
}

TEST(MixturePlan, EqualLuminanceKeepsPalettePositionOrder)
{
    // Two copies of one colour: equal luminance, ties by position.
    const std::vector<std::uint32_t> words{0xff808080u, 0xff000000u, 0xff808080u};
    const Palette p(words);
    const auto plan = p.candidates(0xff808080u);
    for (auto slot : plan)
        EXPECT_EQ(slot, 0);
    const auto mixed = p.candidates(0xff404040u);
    EXPECT_TRUE(std::is_sorted(mixed.begin(), mixed.end(), [&](auto x, auto y) {
        return p.luminance()[x] != p.luminance()[y] ? p.luminance()[x] < p.luminance()[y] : x < y;
    }));
}
