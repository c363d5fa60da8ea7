// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/assertion.h"
#include "writer/bakeoff.h"
#include "writer/gif_arms.h"

namespace {

using dorvlib::writer::EncodeError;
using dorvlib::writer::bakeoff::Bakeoff;
using dorvlib::writer::bakeoff::Fidelity;

// Exercises the writer's bake-off at two levels. The first tests drive Bakeoff by hand: admit
// accepts or rejects an image, push adds finished arms with their fidelity, and select either
// hands back a winner or an OverBudget error, after which more arms may be pushed for another
// round. The later tests run encode_still_format on synthetic images and read from the arm
// summaries which encoders were tried, and in what order, under a given byte ceiling.
struct AdmitCase {
    DorvlibFormat format;
    std::uint32_t width;
    std::uint32_t height;
    // Length of the pixel vector, kept apart from width * height so that a row can make the two
    // disagree, as 2 x 2 with 3 pixels does.
    std::size_t pixels;
    int error; // -1 admitted, else the EncodeError variant index
};

TEST(BakeoffTest, AdmitChecksCountThenSideLimit)
{
    // clang-format off
    const AdmitCase cases[] = {
        {DORVLIB_FORMAT_WEBP, 0, 0, 0, 0},         {DORVLIB_FORMAT_PNG, 3, 0, 0, 0},
        {DORVLIB_FORMAT_GIF, 2, 2, 3, 0},          {DORVLIB_FORMAT_WEBP, 16383, 1, 16383, -1},
        {DORVLIB_FORMAT_WEBP, 16384, 1, 16384, 1}, {DORVLIB_FORMAT_WEBP, 1, 16384, 16384, 1},
        {DORVLIB_FORMAT_PNG, 100000, 1, 100000, -1}, {DORVLIB_FORMAT_GIF, 65535, 1, 65535, -1},
        {DORVLIB_FORMAT_GIF, 65536, 1, 65536, 1},  {DORVLIB_FORMAT_GIF, 65536, 1, 3, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        // The last row, 65536 x 1 with 3 pixels, breaks both rules at once. It expects variant 0,
        // the count error, where the same size with a matching count expects 1, so the count must
        // be checked first.
        const std::vector<std::uint32_t> px(c.pixels, 0xff000000u);
        const auto b = Bakeoff::admit(c.format, px, c.width, c.height, std::nullopt);
        SCOPED_TRACE(testing::Message() << c.format << " " << c.width << "x" << c.height);
        if (c.error < 0) {
            EXPECT_TRUE(b.has_value());
        } else {
            // Has to stop the test on failure, because error() may only be read when there is no
            // value.
            ASSERT_FALSE(b.has_value());
            EXPECT_EQ(static_cast<int>(b.error().kind.index()), c.error);
        }
    }
    // The table compares only variant indices. This looks inside the error: a side of 16384 is one
    // too long, and the reported limit is the largest accepted side, 16383.
    const std::vector<std::uint32_t> px(16384, 0xff000000u);
    const auto b = Bakeoff::admit(DORVLIB_FORMAT_WEBP, px, 16384, 1, std::nullopt);
    const auto& e = std::get<EncodeError::DimensionLimit>(b.error().kind);
    EXPECT_EQ(e.limit, 16383u);
    EXPECT_EQ(e.format, DORVLIB_FORMAT_WEBP);
}

// Takes p95 first although the aggregate starts with the mean, and uses p95 for the third field as
// well: fidelity(1.05f, 0.6) becomes {0.6, 1.05f, 1.05f}.
Fidelity fidelity(float p95, double mean)
{
    return Fidelity{mean, p95, p95};
}

TEST(BakeoffTest, SelectKeepsTheBestAndSummarisesTheRound)
{
    // Each buffer is filled with its own mode number, so the returned bytes can be tied to the
    // winning arm. With no ceiling, mode 3 wins on the lowest errors despite being the largest at
    // 2000 bytes.
    const std::vector<std::uint32_t> px(4, 0xff000000u);
    auto b = Bakeoff::admit(DORVLIB_FORMAT_WEBP, px, 2, 2, std::nullopt).value();
    b.push(1, std::vector<std::uint8_t>(1000, 1), fidelity(1.0f, 0.5));
    b.push(2, std::vector<std::uint8_t>(900, 2), fidelity(1.05f, 0.6));
    b.push(3, std::vector<std::uint8_t>(2000, 3), fidelity(0.5f, 0.2));
    const auto out = b.select();
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->mode, 3u);
    EXPECT_EQ(out->bytes, std::vector<std::uint8_t>(2000, 3));
    ASSERT_EQ(out->arms.size(), 3u);
    EXPECT_EQ(out->arms[1].mode, 2u);
    EXPECT_EQ(out->arms[1].bytes, 900u);
    EXPECT_EQ(out->arms[1].mean, 0.6);
    // p95 is the single-precision value widened, not the decimal 1.05.
    EXPECT_EQ(out->arms[1].p95, static_cast<double>(1.05f));

    // A successful select leaves no arms behind, so selecting again without a push trips the
    // assertion. An exception of another type would escape the catch and fail the test.
    try {
        (void)b.select();
        FAIL() << "select drained the arms";
    } catch (const dorvlib::AssertionFailure& e) {
        EXPECT_STREQ(e.what(), "a Writer bake-off requires at least one encoded Arm");
    }
}

TEST(BakeoffTest, MissedRoundsAccumulateUntilAnArmFits)
{
    // Under a ceiling of 100, the first round misses with 300 and 200 bytes. The 150 pushed later
    // joins those two in the second error, which lists arms in push order and lowers the smallest
    // from 200 to 150.
    const std::vector<std::uint32_t> px(4, 0xff000000u);
    auto b = Bakeoff::admit(DORVLIB_FORMAT_GIF, px, 2, 2, 100).value();
    b.push(9, std::vector<std::uint8_t>(300), fidelity(1.0f, 1.0));
    b.push(10, std::vector<std::uint8_t>(200), fidelity(2.0f, 1.0));
    auto first = b.select();
    ASSERT_FALSE(first.has_value());
    {
        const auto& over = std::get<EncodeError::OverBudget>(first.error().kind);
        EXPECT_EQ(over.arms.size(), 2u);
        EXPECT_EQ(over.smallest, 200u);
        EXPECT_EQ(over.ceiling, 100u);
    }
    b.push(6, std::vector<std::uint8_t>(150), fidelity(1.0f, 1.0));
    auto second = b.select();
    ASSERT_FALSE(second.has_value());
    {
        const auto& over = std::get<EncodeError::OverBudget>(second.error().kind);
        ASSERT_EQ(over.arms.size(), 3u);
        EXPECT_EQ(over.arms[2].mode, 6u);
        EXPECT_EQ(over.smallest, 150u);
    }
    // Exactly the ceiling fits; the summaries cover this round only.
    b.push(7, std::vector<std::uint8_t>(100), fidelity(3.0f, 1.0));
    // One byte over the ceiling but with zero error: mode 7 must still win with a p95 of 3, so
    // fitting comes before fidelity. The arm that misses is summarised all the same.
    b.push(8, std::vector<std::uint8_t>(101), fidelity(0.0f, 0.0));
    const auto third = b.select();
    ASSERT_TRUE(third.has_value());
    EXPECT_EQ(third->mode, 7u);
    EXPECT_EQ(third->arms.size(), 2u);
}

TEST(BakeoffTest, PngBudgetCountsDistinctColours)
{
    std::vector<std::uint32_t> px;
    // Red runs from 0 to 254, which gives 255 distinct opaque words.
    for (std::uint32_t i = 0; i < 255; ++i)
        px.push_back(0xff000000u | i);
    // Every fully transparent word counts as the one word 0.
    px.push_back(0x00123456u);
    px.push_back(0x00654321u);
    px.push_back(0u);
    // Repeats the word for i = 254. The vector now holds 259 words but 256 distinct colours: 255
    // opaque ones and the shared transparent one.
    px.push_back(0xff0000feu);
    const auto w = static_cast<std::uint32_t>(px.size());
    EXPECT_EQ(Bakeoff::admit(DORVLIB_FORMAT_PNG, px, w, 1, std::nullopt)->png_budget().kind, 0);
    const auto one = Bakeoff::admit(DORVLIB_FORMAT_PNG, px, w, 1, 5000)->png_budget();
    EXPECT_EQ(one.kind, 1);
    EXPECT_EQ(one.ceiling, std::optional<std::uint64_t>(5000));
    // The 257th colour moves the result from kind 1 to kind 2 under the same ceiling. The width
    // grows with it, since admit rejects a pixel count that doesn't match.
    px.push_back(0xff00ff00u);
    EXPECT_EQ(Bakeoff::admit(DORVLIB_FORMAT_PNG, px, w + 1, 1, 5000)->png_budget().kind, 2);
}

TEST(GifArmsTest, TheFileShowsOnlyTransparentOrOpaqueEntries)
{
    // The first entry with alpha 0 stays transparent and every other entry becomes opaque, so the
    // second alpha-0 entry turns into 0xff778899. The opaque_first palette shows that the
    // transparent entry need not be at index 0.
    const std::vector<std::uint32_t> palette{0x00000000u, 0x80112233u, 0xff445566u, 0x00778899u};
    EXPECT_EQ(dorvlib::writer::gif::displayed_palette(palette),
              (std::vector<std::uint32_t>{0x00000000u, 0xff112233u, 0xff445566u, 0xff778899u}));
    const std::vector<std::uint32_t> opaque_first{0xff010203u, 0x00000000u};
    EXPECT_EQ(dorvlib::writer::gif::displayed_palette(opaque_first), opaque_first);
}

} // namespace

namespace {

using dorvlib::writer::encode_still_format;

// Red sits in the lowest byte and alpha in the highest. Each channel is masked to 8 bits, so a
// larger value wraps instead of spilling into its neighbour.
std::uint32_t word(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return (r & 0xff) | (g & 0xff) << 8 | (b & 0xff) << 16 | 0xff000000u;
}

// A smooth ramp bands under a palette, so its GIF is dithered.
std::vector<std::uint32_t> ramp(std::uint32_t w, std::uint32_t h)
{
    // Both sides must be at least 2, as w - 1 and h - 1 are divisors. At 160 x 120 red and green
    // reach 255 at the far edges, and blue peaks at 128 + 278 / 8 = 162.
    std::vector<std::uint32_t> px;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            px.push_back(word(x * 255 / (w - 1), y * 255 / (h - 1), 128 + (x + y) / 8));
    return px;
}

TEST(EncodeStillTest, DitheredGifMissingTheCeilingTriesTheExactLadder)
{
    // No file fits in one byte, so both rounds miss and the error carries the summaries of all six
    // arms.
    const auto px = ramp(160, 120);
    const auto all = encode_still_format(DORVLIB_FORMAT_GIF, px, 160, 120, 1);
    ASSERT_FALSE(all.has_value());
    const auto& over = std::get<EncodeError::OverBudget>(all.error().kind);
    ASSERT_EQ(over.arms.size(), 6u);
    std::vector<DorvlibArmMode> modes;
    std::uint64_t smallest = UINT64_MAX;
    std::uint64_t smallest_dithered = UINT64_MAX;
    std::uint64_t smallest_exact = UINT64_MAX;
    for (const auto& a : over.arms) {
        modes.push_back(a.mode);
        smallest = std::min(smallest, a.bytes);
        // Splits the arms by mode number, which relies on the dithered modes being numbered above
        // the exact ones. The reference makes the next line update whichever minimum was picked.
        auto& s = a.mode >= DORVLIB_ARM_GIF_DITHERED_256 ? smallest_dithered : smallest_exact;
        s = std::min(s, a.bytes);
    }
    // Push order shows the sequence of rounds: dithered modes 9 to 11 first, then exact modes 6 to
    // 8.
    EXPECT_EQ(modes, (std::vector<DorvlibArmMode>{9, 10, 11, 6, 7, 8}));
    EXPECT_EQ(over.smallest, smallest);
    EXPECT_EQ(over.ceiling, 1u);

    // Exact files compress better than dithered ones; a ceiling between the
    // two leaves only the exact round in the result.
    ASSERT_LT(smallest_exact, smallest_dithered);
    // This ceiling is below every dithered file and equal to the smallest exact one, so only that
    // exact size can win. Three summaries instead of six show that a round that succeeds doesn't
    // report the missed one.
    const auto second = encode_still_format(DORVLIB_FORMAT_GIF, px, 160, 120, smallest_exact);
    ASSERT_TRUE(second.has_value());
    ASSERT_EQ(second->arms.size(), 3u);
    EXPECT_EQ(second->arms[0].mode, DORVLIB_ARM_GIF_EXACT_256);
    EXPECT_EQ(second->bytes.size(), smallest_exact);
}

TEST(EncodeStillTest, FewColoursUnderACeilingTheIndexedFileMeetsGiveOneArm)
{
    // Two colours only: columns 0 to 19 have red 200, columns 20 to 39 have red 10. The 1 MiB
    // ceiling is far above what such an image needs.
    std::vector<std::uint32_t> px;
    for (std::uint32_t i = 0; i < 40 * 30; ++i)
        px.push_back(word(i % 40 < 20 ? 200 : 10, 60, 90));
    const auto out = encode_still_format(DORVLIB_FORMAT_PNG, px, 40, 30, 1u << 20);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->arms.size(), 1u);
    EXPECT_EQ(out->mode, DORVLIB_ARM_PNG_INDEXED);
    EXPECT_EQ(out->arms[0].p95, 0.0);

    // Without a ceiling both arms are tried.
    const auto free = encode_still_format(DORVLIB_FORMAT_PNG, px, 40, 30, std::nullopt);
    ASSERT_TRUE(free.has_value());
    EXPECT_EQ(free->arms.size(), 2u);
}

TEST(EncodeStillTest, SideLimitsAreInclusive)
{
    // Runs the longest accepted WebP side through the real encoder, not just through admit; the
    // PNG case does the same with a long height.
    const std::vector<std::uint32_t> webp(16383, word(1, 2, 3));
    EXPECT_TRUE(encode_still_format(DORVLIB_FORMAT_WEBP, webp, 16383, 1, std::nullopt).has_value());
    const std::vector<std::uint32_t> png(100000, word(4, 5, 6));
    EXPECT_TRUE(encode_still_format(DORVLIB_FORMAT_PNG, png, 1, 100000, std::nullopt).has_value());
}

} // namespace
