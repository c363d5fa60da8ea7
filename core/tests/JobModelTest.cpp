// SPDX-License-Identifier: MIT
#include "model/EncodeJob.h"
#include "model/EncodeResult.h"
#include "model/OutputPlan.h"
#include "model/OutputSpec.h"
#include "model/SourceKind.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(SourceKind, TextForm)
{
    for (SourceKind kind : SourceKind::allCases())
        EXPECT_EQ(SourceKind::fromText(kind.text()), kind);
    EXPECT_EQ(SourceKind::fromText("animated"), SourceKind::animated);
    EXPECT_EQ(SourceKind::fromText("unsupported"), SourceKind::unsupported);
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
    for (const auto& c : cases) {
        EncodeResult result{QUuid::createUuid(), QUuid::createUuid(), QUrl(), c.original, c.output, {}, {}};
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
    for (const auto& c : cases) {
        const OutputDefinition definition{"retina.webp.1", OutputFormat::webp, 0.7, true, 800,
                                          OutputScale::factor(0.5), c.variantSuffix};
        const OutputPlan plan({definition}, c.planSuffix, OutputDestination::folder(folder), std::nullopt);
        const QUuid id = QUuid::createUuid();
        const OutputSpec spec = OutputSpec::planned(id, definition, plan);
        const OutputSpec expected{id, OutputFormat::webp, 0.7, true, 800, OutputScale::factor(0.5),
                                  NamingRule{c.naming}, Destination::folder(folder), c.variantSuffix};
        EXPECT_EQ(spec, expected) << c.naming;
    }
    EXPECT_TRUE(NamingRule::empty().suffix.isEmpty());
    EXPECT_EQ(Destination::from(OutputDestination::overwrite()), Destination::overwrite());
    EXPECT_EQ(Destination::from(OutputDestination::alongside()), Destination::alongside());
}

} // namespace
