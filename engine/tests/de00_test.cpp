// SPDX-License-Identifier: MIT
#include "core/de00.h"
#include "core/assertion.h"
#include "writer/fidelity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace dorv_core::de00;
using dorvlib::writer::bakeoff::Fidelity;
using dorvlib::writer::bakeoff::score;

namespace {

// Tests the colour difference code from single pairs up to the choice between encoded arms.
// Reference pairs check the formula, pixel tests check how alpha selects the backgrounds, and the
// statistics tests cover percentile, mean and maximum. Those figures feed arm_score and then
// pick_winner, whose ranking is covered by a table of cases. The last tests check which pixels
// score compares when it samples.
struct ReferencePair {
    Lab first;
    Lab second;
    double de;
};

std::vector<ReferencePair> load_reference()
{
    // If the file can't be opened, the loop below doesn't run and the result is empty; the
    // caller's row count check catches that.
    std::ifstream in(DORV_CIEDE2000_REFERENCE);
    std::vector<ReferencePair> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        ReferencePair r{};
        fields >> r.first.l >> r.first.a >> r.first.b >> r.second.l >> r.second.a >> r.second.b >> r.de;
        // Reading the last number up to the end of the line sets eofbit, which still counts as
        // success. A line with fewer than seven numbers fails and is dropped.
        if (fields)
            rows.push_back(r);
    }
    return rows;
}

// The parameter order differs from ArmScore, which is p95, mean, bytes; the mean comes last here
// so that most cases can omit it.
ArmScore arm(double p95, std::uint64_t bytes, double mean = 0.0)
{
    return {p95, mean, bytes};
}

} // namespace

TEST(Ciede2000, PublishedPairsInBothOrders)
{
    const auto rows = load_reference();
    // Has to stop the test: with no rows the loop would check nothing and pass.
    ASSERT_EQ(rows.size(), 34u) << DORV_CIEDE2000_REFERENCE;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        // The tolerance is half a unit in the fourth decimal. Swapping the pair must not change
        // the difference, which catches sign mistakes in the hue terms.
        EXPECT_NEAR(ciede2000_f64(r.first, r.second), r.de, 5e-5) << "pair " << i + 1;
        EXPECT_NEAR(ciede2000_f64(r.second, r.first), r.de, 5e-5) << "pair " << i + 1 << " swapped";
    }
    EXPECT_EQ(ciede2000_f64({50, 0, 0}, {50, 0, 0}), 0.0);
}

TEST(DecodeTable, BuiltOnceAndShared)
{
    // Sized before the threads start, so the slot references stay valid. Each thread writes its
    // own slot and needs no lock.
    std::vector<const dorv_core::color::LutF64*> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = &lut_f64::CELL(); });
    // Joining makes the slot writes visible to this thread before they are read.
    for (auto& t : threads)
        t.join();
    for (const auto* p : seen)
        EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(*seen[0], dorv_core::color::srgb_lut_f64());
}

TEST(De00Pixels, IdenticalAndTransparentPairsDifferByZero)
{
    // Alpha is the top byte, so this covers opaque, half transparent, fully transparent and nearly
    // opaque pixels.
    const std::vector<std::uint32_t> pixels{0xff0000ffu, 0x80123456u, 0x00ffffffu, 0xfe00ff00u};
    for (const float v : de00_pixels(pixels, pixels))
        EXPECT_EQ(v, 0.0f);
    // Fully transparent pixels composite to the background whatever their colour.
    const std::vector<std::uint32_t> a{0x00ff0000u, 0xff000000u};
    const std::vector<std::uint32_t> b{0x000000ffu, 0xff000000u};
    for (const float v : de00_pixels(a, b))
        EXPECT_EQ(v, 0.0f);
}

TEST(De00Pixels, BackgroundsFollowTheAlphaOfThePixelsPassed)
{
    // Both pixels are opaque. This value is the yardstick for the mixed case below.
    const float black_white =
        de00_pixels(std::vector<std::uint32_t>{0xff000000u}, std::vector<std::uint32_t>{0xffffffffu})[0];
    EXPECT_GT(black_white, 90.0f);
    // Transparent against opaque white: the full difference over black, none
    // over white, so half of it on average.
    const auto half = de00_pixels(std::vector<std::uint32_t>{0x00000000u, 0xff000000u},
                                  std::vector<std::uint32_t>{0xffffffffu, 0xffffffffu});
    EXPECT_EQ(half[0], static_cast<float>(static_cast<double>(black_white) / 2.0));
    // An opaque pair looks the same over both backgrounds, so its average equals the result over
    // black alone.
    EXPECT_EQ(half[1], black_white);
    // All opaque: black only. Alpha 254 on either side brings in white.
    const auto over_black =
        de00_pixels(std::vector<std::uint32_t>{0xff808080u}, std::vector<std::uint32_t>{0xff7f8080u})[0];
    const auto over_both =
        de00_pixels(std::vector<std::uint32_t>{0xfe808080u}, std::vector<std::uint32_t>{0xff7f8080u})[0];
    EXPECT_GT(over_black, 0.0f);
    // The colours are the same as in the opaque pair; the alpha of 254 alone has to change the
    // result.
    EXPECT_NE(over_black, over_both);
    // One pixel against none: the two spans must have equal length.
    EXPECT_THROW(de00_pixels(std::vector<std::uint32_t>{1u}, std::vector<std::uint32_t>{}), dorvlib::AssertionFailure);
}

TEST(Percentile, InterpolatesOnTheSortedCopy)
{
    // Sorted, the values are 1, 2, 3, 4. The rank is 0.95 * 3 = 2.85, so the result lies 0.85 of
    // the way from 3 to 4, which is 3.85.
    EXPECT_EQ(percentile_f32(std::vector<float>{4, 2, 1, 3}, 95.0), 3.85f);
    EXPECT_EQ(percentile_f32(std::vector<float>{7.5f}, 95.0), 7.5f);
    EXPECT_EQ(percentile_f32(std::vector<float>{1, 2, 3, 4}, 0.0), 1.0f);
    EXPECT_EQ(percentile_f32(std::vector<float>{1, 2, 3, 4}, 100.0), 4.0f);
    // Total order: a positive NaN sorts last, a negative one first.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(percentile_f32(std::vector<float>{2, nan, 1}, 0.0), 1.0f);
    // The sign bit of the NaN decides its place: -nan sorts below 1 and becomes the 0th
    // percentile.
    EXPECT_TRUE(std::isnan(percentile_f32(std::vector<float>{2, -nan, 1}, 0.0)));
    EXPECT_THROW(percentile_f32(std::vector<float>{}, 95.0), dorvlib::AssertionFailure);
}

TEST(FrameStats, MeanPercentileAndMax)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto f = frame_stats(std::vector<float>{1, 2, 3, 4});
    EXPECT_EQ(f.mean, 2.5);
    EXPECT_EQ(f.p95, 3.85f);
    EXPECT_EQ(f.max, 4.0f);
    // A NaN is passed over by the maximum instead of spreading into it.
    EXPECT_EQ(frame_stats(std::vector<float>{0, nan, -1}).max, 0.0f);
    // With negative input alone the maximum stays negative, so it can't start from zero.
    EXPECT_EQ(frame_stats(std::vector<float>{-2}).max, -2.0f);
    EXPECT_THROW(frame_stats(std::vector<float>{}), dorvlib::AssertionFailure);
}

TEST(ArmScore, AveragesFramesInOrder)
{
    const std::vector<Fidelity> frames{{1.0, 2.0f, 5.0f}, {3.0, 0.5f, 1.0f}};
    // Fidelity lists mean, p95, max, while ArmScore lists p95, mean, bytes. The p95 is (2.0 + 0.5)
    // / 2 = 1.25 and the mean (1.0 + 3.0) / 2 = 2.0; the frame maxima don't enter.
    EXPECT_EQ(arm_score(frames, 77), (ArmScore{1.25, 2.0, 77}));
    const std::vector<Fidelity> still{{0.25, 1.1f, 9.0f}};
    // The float is widened as it is, so the result is slightly above the double 1.1.
    EXPECT_EQ(arm_score(still, 5).p95, static_cast<double>(1.1f));
    EXPECT_THROW(arm_score(std::vector<Fidelity>{}, 1), dorvlib::AssertionFailure);
}

struct WinnerCase {
    const char* name;
    std::vector<ArmScore> arms;
    // Largest file size allowed, inclusive; empty means no limit.
    std::optional<std::uint64_t> ceiling;
    // Index into arms, or empty when no arm qualifies.
    std::optional<std::size_t> winner;
};

class PickWinner : public testing::TestWithParam<WinnerCase> {};

TEST_P(PickWinner, FollowsTheRankingRule)
{
    const auto& c = GetParam();
    EXPECT_EQ(pick_winner(c.arms, c.ceiling), c.winner);
}

// Arms 0 and 1 are near-equal in p95; arm 2 halves the p95 at twice the size of arm 0. A ceiling
// of 900 leaves just arm 1, and 899 leaves none.
const std::vector<ArmScore> LADDER{arm(1.0, 1000), arm(1.05, 900), arm(0.5, 2000)};

// Within a p95 ratio of 1.1 the smaller file wins, so 1.05 at 900 bytes beats 1.0 at 1000. Beyond
// that the lower p95 wins whatever the size. A p95 of zero is near-equal only to another zero: 0
// at 900 bytes beats 0.01 at 100. At equal size, p95 decides and then the mean, and a full tie
// keeps the earlier arm.
INSTANTIATE_TEST_SUITE_P(
    Cases, PickWinner,
    testing::Values(WinnerCase{"near_equal_smaller_file", {arm(1.0, 1000), arm(1.05, 900)}, {}, 1},
                    WinnerCase{"clearly_lower_p95", LADDER, {}, 2},
                    WinnerCase{"exact_tie_keeps_first", {arm(0, 500), arm(0, 500)}, {}, 0},
                    WinnerCase{"only_one_exact", {arm(0, 900), arm(0.01, 100)}, {}, 0},
                    WinnerCase{"exact_smaller_file", {arm(0, 900), arm(0, 100)}, {}, 1},
                    WinnerCase{"ceiling_keeps_exact_fit", LADDER, 900, 1},
                    WinnerCase{"ceiling_below_all", LADDER, 899, std::nullopt},
                    WinnerCase{"empty", {}, {}, std::nullopt},
                    WinnerCase{"mean_breaks_equal_p95_same_size", {arm(2, 100, 0.5), arm(2, 100, 0.4)}, {}, 1},
                    WinnerCase{"near_equal_same_size_uses_p95", {arm(1.05, 100), arm(1.0, 100)}, {}, 1},
                    WinnerCase{"ratio_just_over", {arm(1.0, 1000), arm(1.1000000000000003, 900)}, {}, 0},
                    WinnerCase{"ratio_exactly_1_1", {arm(1.0, 1000), arm(1.1, 900)}, {}, 1},
                    // The p95 of a frame is single precision: 1.1f widened is just above
                    // 1.1, so this is not a near-tie and the lower p95 stays.
                    WinnerCase{"widened_single_precision", {arm(1.0, 1000), arm(double(1.1f), 900)}, {}, 0},
                    WinnerCase{"nan_is_not_near_equal", {arm(1.0, 1000), arm(std::nan(""), 900)}, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Blackens one pixel at a time, so a maximum above zero reveals whether that position was
// compared.
TEST(SampledScore, HashPicksTheComparedPixels)
{
    constexpr std::size_t n = 200;
    const std::vector<std::uint32_t> source(n, 0xff336699u);
    std::size_t sampled = 0;
    for (std::size_t j = 0; j < n; ++j) {
        auto shown = source;
        shown[j] = 0xff000000u;
        // The cast keeps the product modulo 2^32, and the limit is a sixteenth of that range for
        // stride 16. Position 0 hashes to 0 and is in; position 1 hashes to 2654435761 and is out.
        const bool expected = static_cast<std::uint32_t>(j * 2654435761u) < 268435455u;
        sampled += expected;
        EXPECT_EQ(score(source, 16, shown).max > 0.0f, expected) << j;
        // Stride 1 compares everything.
        EXPECT_GT(score(source, 1, shown).max, 0.0f);
    }
    EXPECT_GT(sampled, 0u);
    // A sixteenth of 200 is about 12; the bound of 25 leaves room for uneven hashing over so few
    // positions.
    EXPECT_LT(sampled, n / 8);
}

TEST(SampledScore, SingleAndTranslucentPixels)
{
    const std::vector<std::uint32_t> one{0xff0000ffu};
    const std::vector<std::uint32_t> other{0xff00ff00u};
    EXPECT_EQ(score(one, 16, one), Fidelity{});
    const auto f = score(one, 16, other);
    EXPECT_GT(f.max, 0.0f);
    // With one compared pixel, p95, mean and maximum are all that pixel's difference.
    EXPECT_EQ(f.p95, f.max);
    EXPECT_EQ(f.mean, static_cast<double>(f.max));

    // Pixel 1 is outside the sample: a translucent source pixel there changes nothing.
    std::vector<std::uint32_t> source(32, 0xff808080u);
    std::vector<std::uint32_t> shown(32, 0xff7f8080u);
    const auto opaque = score(source, 16, shown);
    source[1] = 0x10ffffffu;
    EXPECT_EQ(score(source, 16, shown), opaque);
    // Pixel 0 is in the sample, so its alpha of 254 brings in the white background and changes the
    // score.
    source[0] = 0xfe808080u;
    EXPECT_NE(score(source, 16, shown), opaque);
    // 31 shown pixels against 32 source pixels: the lengths must match.
    EXPECT_THROW(score(source, 16, std::vector<std::uint32_t>(31)), dorvlib::AssertionFailure);
}
