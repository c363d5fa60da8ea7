// SPDX-License-Identifier: MIT
#include "model/OutputPlan.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Pins how an OutputPlan turns its constructor arguments into outputs, labels, a preset and a
// remembered size limit. The tests build plans in memory, either from a single format, from a
// PipelinePreset or from an explicit list of outputs, and compare the answers with literal values.
// Two fallbacks recur: a plan without outputs answers with fixed defaults, and a preset ID that is
// not built in gives way to the first output. The last test covers equality of plans, destinations
// and changes.
OutputDefinition definition(const QString& id, OutputFormat format, std::optional<qint64> limit = std::nullopt)
{
    return {id, format, 0.82, false, limit, OutputScale::full(), QString()};
}

// Sets no limit but remembers 2048, so resizing is off while a size is still at hand to offer.
OutputPlan fallbackPlan()
{
    return OutputPlan(OutputFormat::avif, 0.82, std::nullopt, QString(), OutputDestination::alongside(), 2048);
}

TEST(OutputPlan, FallbackPlan)
{
    const OutputPlan plan = fallbackPlan();
    EXPECT_EQ(plan.outputs(), (QList<OutputDefinition>{definition("single", OutputFormat::avif)}));
    EXPECT_EQ(plan.presetID(), std::nullopt);
    EXPECT_EQ(plan.rememberedMaxDimension(), 2048);
    EXPECT_EQ(plan.formatLabel(), "AVIF");
    EXPECT_EQ(plan.destinationLabel(), "alongside originals");
    EXPECT_TRUE(plan.supportsQuality());
    // The setting reports the remembered 2048 although the output itself has no limit, which is
    // why resizing counts as disabled.
    EXPECT_EQ(plan.maxDimensionSetting(), 2048);
    EXPECT_FALSE(plan.isResizeEnabled());
    EXPECT_EQ(plan.preset(), PipelinePreset::single(OutputFormat::avif));
}

TEST(OutputPlan, RememberedLimitFollowsTheFirstOutput)
{
    // The output's own limit wins: 1600 replaces the 2048 passed as the remembered value.
    const OutputPlan single(OutputFormat::jpeg, 0.7, 1600, "web", OutputDestination::alongside(), 2048);
    EXPECT_EQ(single.rememberedMaxDimension(), 1600);
    EXPECT_EQ(single.maxDimensionSetting(), 1600);
    EXPECT_TRUE(single.isResizeEnabled());

    // Memberwise: only the first output counts, and an empty list keeps the given value.
    const OutputPlan laterLimit({definition("a", OutputFormat::png), definition("b", OutputFormat::png, 900)}, "",
                                OutputDestination::alongside(), std::nullopt, 3000);
    // The first output has no limit, so the 900 on the second is ignored and the 3000 passed in
    // stays.
    EXPECT_EQ(laterLimit.rememberedMaxDimension(), 3000);
    EXPECT_EQ(laterLimit.maxDimensionSetting(), 3000);
    const OutputPlan empty({}, "", OutputDestination::alongside(), std::nullopt, 1234);
    EXPECT_EQ(empty.rememberedMaxDimension(), 1234);
    const OutputPlan defaulted({}, "", OutputDestination::alongside(), std::nullopt);
    EXPECT_EQ(defaulted.rememberedMaxDimension(), 2048);
}

TEST(OutputPlan, PresetConstructor)
{
    const OutputPlan plan(PipelinePreset::retina(OutputFormat::jpeg), 0.9, std::nullopt, "",
                          OutputDestination::alongside(), 2048);
    // Each ID is the preset's ID plus the position in the list, and the quality 0.9 is copied into
    // both outputs. They differ in scale and suffix: half size without a suffix, full size with
    // "@2x".
    const QList<OutputDefinition> expected{
        {"retina.jpeg.0", OutputFormat::jpeg, 0.9, false, std::nullopt, OutputScale::factor(0.5), ""},
        {"retina.jpeg.1", OutputFormat::jpeg, 0.9, false, std::nullopt, OutputScale::full(), "@2x"},
    };
    EXPECT_EQ(plan.outputs(), expected);
    EXPECT_EQ(plan.presetID(), "retina.jpeg");
    EXPECT_EQ(plan.activePreset(), PipelinePreset::retina(OutputFormat::jpeg));
    EXPECT_EQ(plan.formatLabel(), "JPEG @1x + @2x");

    const OutputPlan modern(PipelinePreset::builtIn()[0], 0.82, 1200, "", OutputDestination::alongside());
    ASSERT_EQ(modern.outputs().size(), 3);
    EXPECT_EQ(modern.outputs()[2].id, "modern-with-fallback.2");
    // The limit given to the constructor reaches the third output too, and it also becomes the
    // remembered value, since the first output has it.
    EXPECT_EQ(modern.outputs()[2].maxDimension, 1200);
    EXPECT_EQ(modern.rememberedMaxDimension(), 1200);
}

TEST(OutputPlan, QueriesOfAPlanWithoutOutputs)
{
    // With an empty list there is no first output to ask, so format, quality and the rest come
    // from defaults. The destination is held by the plan itself and still shows in its label.
    const OutputPlan plan({}, "", OutputDestination::overwrite(), std::nullopt);
    EXPECT_EQ(plan.format(), OutputFormat::avif);
    EXPECT_EQ(plan.quality(), 0.82);
    EXPECT_FALSE(plan.autoOptimize());
    EXPECT_EQ(plan.maxDimension(), std::nullopt);
    EXPECT_EQ(plan.formatLabel(), "AVIF");
    EXPECT_TRUE(plan.supportsQuality());
    EXPECT_EQ(plan.destinationLabel(), "overwriting originals");
}

TEST(OutputPlan, SupportsQualityAsksThePreset)
{
    const QList<OutputDefinition> png{definition("single", OutputFormat::png)};
    // The outputs are one PNG throughout, so differing answers come from the preset ID alone. The
    // built-in ID yields true and its own label even though the list holds no AVIF, WebP or JPEG.
    const struct {
        std::optional<QString> presetID;
        bool supportsQuality;
        const char* label;
    } cases[] = {
        {std::nullopt, false, "PNG"},
        {QString("modern-with-fallback"), true, "AVIF + WebP + JPEG"},
        {QString("single.avif"), false, "PNG"}, // not built in: judged by the first output
        {QString("unknown"), false, "PNG"},
    };
    for (const auto& c : cases) {
        const OutputPlan plan(png, "", OutputDestination::alongside(), c.presetID);
        SCOPED_TRACE(c.label);
        EXPECT_EQ(plan.supportsQuality(), c.supportsQuality);
        EXPECT_EQ(plan.formatLabel(), c.label);
        // The empty ID is tested first because dereferencing it would be undefined. In these three
        // cases no preset is active, and preset() builds a single-format one from the first
        // output.
        if (!c.presetID || !PipelinePreset::builtInWithID(*c.presetID)) {
            EXPECT_EQ(plan.activePreset(), std::nullopt);
            EXPECT_EQ(plan.preset(), PipelinePreset::single(OutputFormat::png));
        }
    }
    const OutputPlan gifs({definition("a", OutputFormat::gif)}, "", OutputDestination::alongside(), std::nullopt);
    EXPECT_FALSE(gifs.supportsQuality());
    const OutputPlan heic(OutputFormat::heic, 0.8, std::nullopt, "", OutputDestination::alongside());
    EXPECT_EQ(heic.formatLabel(), "HEIC");
}

TEST(OutputPlan, FolderLabelShowsOnlyTheLastComponent)
{
    // The trailing slash must not produce an empty last component; both spellings give "Exports".
    for (const char* path : {"/home/ann/Pictures/Exports", "/home/ann/Pictures/Exports/"}) {
        const OutputPlan plan(OutputFormat::webp, 0.82, std::nullopt, "",
                              OutputDestination::folder(QUrl::fromLocalFile(path)));
        EXPECT_EQ(plan.destinationLabel(), "→ Exports") << path;
    }
    const OutputPlan spaced(OutputFormat::webp, 0.82, std::nullopt, "",
                            OutputDestination::folder(QUrl::fromLocalFile("/srv/My Exports")));
    EXPECT_EQ(spaced.destinationLabel(), "→ My Exports");
}

TEST(OutputPlan, ValueEquality)
{
    OutputDefinition full = definition("x", OutputFormat::jpeg);
    OutputDefinition factorOne = full;
    // A factor of 1.0 describes the same size as full(), yet the two are distinct values and make
    // the definitions unequal.
    factorOne.scale = OutputScale::factor(1.0);
    EXPECT_NE(full, factorOne);

    OutputPlan a = fallbackPlan();
    OutputPlan b = fallbackPlan();
    EXPECT_EQ(a, b);
    // The remembered limit takes part in equality, although it changes no output here.
    b.setRememberedMaxDimension(100);
    EXPECT_NE(a, b);
    // Starting again from a copy of a leaves the destination as the sole difference in the next
    // comparison.
    b = a;
    b.setDestination(OutputDestination::folder(QUrl::fromLocalFile("/a")));
    EXPECT_NE(a, b);
    EXPECT_EQ(OutputDestination::folder(QUrl::fromLocalFile("/a")),
              OutputDestination::folder(QUrl::fromLocalFile("/a")));
    EXPECT_EQ(b.destination().kind(), OutputDestination::Kind::folder);

    EXPECT_EQ(OutputPlan::Change::setQuality(0.5), OutputPlan::Change::setQuality(0.5));
    EXPECT_NE(OutputPlan::Change::setQuality(0.5), OutputPlan::Change::setQuality(0.6));
    // Both changes carry true, so the kind of change must be compared as well as its payload.
    EXPECT_NE(OutputPlan::Change::setResizeEnabled(true), OutputPlan::Change::setAutoOptimize(true));
    // These indexes fix the position of each alternative; reordering or inserting alternatives
    // before them breaks the expectations.
    EXPECT_EQ(OutputPlan::Change::setPreset(std::nullopt).value.index(), 1u);
    EXPECT_EQ(OutputPlan::Change::setDestination(OutputDestination::overwrite()).value.index(), 8u);
}

} // namespace
