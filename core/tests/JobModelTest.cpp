// SPDX-License-Identifier: MIT
#include "model/AnimatedImage.h"
#include "model/EncodeJob.h"
#include "model/EncodeResult.h"
#include "model/OutputPlan.h"
#include "model/OutputSpec.h"
#include "model/SourceKind.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the value types that describe a conversion and its outcome: their text forms, derived
// numbers and equality. Inputs and expected answers sit side by side, mostly in small tables, with
// the edge cases among them. No files are touched and the tests share no state.
TEST(SourceKind, TextForm)
{
    // Going through allCases() means a kind added there is tested for the round trip too.
    for (SourceKind kind : SourceKind::allCases())
        EXPECT_EQ(SourceKind::fromText(kind.text()), kind);
    EXPECT_EQ(SourceKind::fromText("animated"), SourceKind::animated);
    EXPECT_EQ(SourceKind::fromText("unsupported"), SourceKind::unsupported);
    // Matching is by exact case, and unknown or empty text gives no value instead of a default
    // kind.
    EXPECT_EQ(SourceKind::fromText("Animated"), std::nullopt);
    EXPECT_EQ(SourceKind::fromText("RAW"), std::nullopt);
    EXPECT_EQ(SourceKind::fromText(""), std::nullopt);
}

TEST(EncodeResult, Savings)
{
    const struct {
        qint64 original, output;
        double savings;
    } cases[] = {{0, 500, 0}, {0, 0, 0}, {1000, 250, 0.75}, {1000, 1500, -0.5}, {-5, 1, 0}};
    // Savings are the share of the original that was saved: 1000 to 250 bytes is 0.75, and growing
    // to 1500 is -0.5. An original of zero or less gives 0, which avoids dividing by it.
    for (const auto& c : cases) {
        EncodeResult result{QUuid::createUuid(), QUuid::createUuid(), QUrl(), c.original, c.output, {}, {}, {}};
        EXPECT_DOUBLE_EQ(result.savings(), c.savings) << c.original << " " << c.output;
    }
}

TEST(OutputSpec, BuiltFromThePlan)
{
    const struct {
        const char* planSuffix;
        const char* variantSuffix;
        const char* naming;
    } cases[] = {{"", "@2x", "@2x"}, {"web", "", "web"}, {"web", "@2x", "web@2x"}, {"", "", ""}};
    const QUrl folder = QUrl::fromLocalFile("/srv/out");
    // The plan's suffix comes first and the variant's is joined on with nothing between: "web" and
    // "@2x" make "web@2x". The spec also keeps the variant's suffix by itself.
    for (const auto& c : cases) {
        const OutputDefinition definition{"retina.webp.1",          OutputFormat::webp, 0.7, true, 800,
                                          OutputScale::factor(0.5), c.variantSuffix};
        const OutputPlan plan({definition}, c.planSuffix, OutputDestination::folder(folder), std::nullopt);
        const QUuid id = QUuid::createUuid();
        const OutputSpec spec = OutputSpec::planned(id, definition, plan);
        const OutputSpec expected{id,
                                  OutputFormat::webp,
                                  0.7,
                                  true,
                                  800,
                                  OutputScale::factor(0.5),
                                  NamingRule{c.naming},
                                  Destination::folder(folder),
                                  c.variantSuffix};
        EXPECT_EQ(spec, expected) << c.naming;
    }
    EXPECT_TRUE(NamingRule::empty().suffix.isEmpty());
    EXPECT_EQ(Destination::from(OutputDestination::overwrite()), Destination::overwrite());
    EXPECT_EQ(Destination::from(OutputDestination::alongside()), Destination::alongside());
}

TEST(AnimationFrame, NormalizedDelay)
{
    const struct {
        std::optional<double> delay;
        double expected;
    } cases[] = {{std::nullopt, 0.1}, {0, 0.1},   {-1, 0.1},          {0.011, 0.1},
                 {0.012, 0.012},      {2.5, 2.5}, {std::nan(""), 0.1}};
    // A delay of 0.011 is replaced by 0.1 while 0.012 is kept as it is. NaN needs its own care,
    // because every ordered comparison with it is false.
    for (const auto& c : cases)
        EXPECT_EQ(AnimationFrame::normalizedDelay(c.delay), c.expected) << c.delay.value_or(-99);
}

TEST(AnimatedImage, DerivedAnswers)
{
    // With no frames there is no first image to take a size from, so the answers have to be zero.
    const AnimatedImage none;
    EXPECT_EQ(none.frameCount(), 0);
    EXPECT_EQ(none.totalDuration(), 0);
    EXPECT_EQ(none.pixelSize(), QSizeF(0, 0));

    // Four bytes a pixel: 3 by 2 takes 24 and 5 by 5 takes 100. The sizes differ to show that
    // pixelSize() follows the first frame.
    const auto first = DorvPlatform::Bitmap::make(3, 2, DorvPlatform::AlphaInfo::last, std::vector<uint8_t>(24));
    const auto second = DorvPlatform::Bitmap::make(5, 5, DorvPlatform::AlphaInfo::last, std::vector<uint8_t>(100));
    ASSERT_TRUE(first && second);
    const AnimatedImage animation{{{first, 0.25}, {second, 0.5}, {first, 1.0}}, 3};
    EXPECT_EQ(animation.frameCount(), 3);
    // These delays are exact in binary, so the sum can be compared without a tolerance.
    EXPECT_EQ(animation.totalDuration(), 1.75);
    EXPECT_EQ(animation.pixelSize(), QSizeF(3, 2));
    // Frames share their images: equal only for the same image object.
    EXPECT_EQ(animation, (AnimatedImage{{{first, 0.25}, {second, 0.5}, {first, 1.0}}, 3}));
    // Same size and same bytes, but another object.
    const auto copy = DorvPlatform::Bitmap::make(3, 2, DorvPlatform::AlphaInfo::last, std::vector<uint8_t>(24));
    EXPECT_NE((AnimationFrame{first, 0.1}), (AnimationFrame{copy, 0.1}));
}

} // namespace
