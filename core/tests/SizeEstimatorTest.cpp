// SPDX-License-Identifier: MIT
#include "model/BatchTotals.h"
#include "model/SizeEstimator.h"

#include <gtest/gtest.h>

namespace {

// Pins the size estimates to worked numbers, from pixel count, bits per pixel and frame count to
// bytes, and then checks the quality limits and the savings fraction derived from byte totals.
TEST(SizeEstimator, Examples)
{
    // For AVIF, 4000 by 3000 limited to 2000 becomes 2000 by 1500, and 3,000,000 pixels * 0.525
    // bits / 8 gives 196875 bytes. The tiny PNG would come to 100 bytes but is raised to the
    // minimum of 1024. Zero frames count as one, and a missing, zero or negative side gives no
    // estimate.
    const struct {
        std::optional<qint64> width, height;
        OutputFormat format;
        std::optional<qint64> maxDimension;
        double quality;
        qint64 frames;
        std::optional<qint64> bytes;
    } cases[] = {
        {1000, 1000, OutputFormat::jpeg, std::nullopt, 0.82, 1, 306459},
        {10, 10, OutputFormat::png, std::nullopt, 0.82, 1, 1024},
        {200, 200, OutputFormat::gif, std::nullopt, 0.5, 100, 2000000},
        {4000, 3000, OutputFormat::avif, 2000, 0.5, 1, 196875},
        {3000, 4000, OutputFormat::avif, 2000, 0.5, 1, 196875},
        {100, 100, OutputFormat::png, 2000, 0.5, 1, 10000}, // never enlarged
        {100, 100, OutputFormat::png, 0, 0.5, 1, 10000},    // a limit of 0 is none
        {100, 100, OutputFormat::png, std::nullopt, 0.5, 0, 10000},
        {std::nullopt, 100, OutputFormat::png, std::nullopt, 0.5, 1, std::nullopt},
        {100, 0, OutputFormat::png, std::nullopt, 0.5, 1, std::nullopt},
        {-4, 100, OutputFormat::png, std::nullopt, 0.5, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SizeEstimator::estimateBytes(c.width, c.height, c.format, c.maxDimension, c.quality, c.frames),
                  c.bytes)
            << c.width.value_or(-1) << "x" << c.height.value_or(-1);
    }
}

TEST(SizeEstimator, QualityIsLimited)
{
    EXPECT_DOUBLE_EQ(SizeEstimator::bitsPerPixel(OutputFormat::avif, 0.5), 0.525);
    for (OutputFormat format : OutputFormat::allCases()) {
        // Quality is held to 0 to 1 before use, so both sides compute from the same number and can
        // be compared exactly.
        EXPECT_EQ(SizeEstimator::bitsPerPixel(format, 1.5), SizeEstimator::bitsPerPixel(format, 1));
        EXPECT_EQ(SizeEstimator::bitsPerPixel(format, -1), SizeEstimator::bitsPerPixel(format, 0));
        EXPECT_EQ(SizeEstimator::estimateBytes(3000, 2000, format, std::nullopt, 1.5, 1),
                  SizeEstimator::estimateBytes(3000, 2000, format, std::nullopt, 1.0, 1));
    }
    // PNG and GIF ignore quality and use a fixed number of bits.
    EXPECT_EQ(SizeEstimator::bitsPerPixel(OutputFormat::png, 0.1), 8);
    EXPECT_EQ(SizeEstimator::bitsPerPixel(OutputFormat::gif, 0.1), 4);
}

TEST(SavingsMath, Fraction)
{
    // An original size of 0 yields 0 instead of a division by zero. Otherwise the saving is
    // measured against the original: (2000 - 500) / 2000 = 0.75, and growth is negative.
    EXPECT_EQ(SavingsMath::fraction(0, 123), 0);
    EXPECT_DOUBLE_EQ(SavingsMath::fraction(2000, 500), 0.75);
    EXPECT_DOUBLE_EQ(SavingsMath::fraction(1000, 1500), -0.5);
    EXPECT_EQ(BatchTotals::zero(), (BatchTotals{0, 0, 0, 0}));
    EXPECT_DOUBLE_EQ((BatchTotals{1, 2, 2000, 500}).savings(), 0.75);
    EXPECT_EQ(BatchTotals::zero().savings(), 0);
}

} // namespace
