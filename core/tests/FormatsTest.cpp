// SPDX-License-Identifier: MIT
#include "model/OutputFormat.h"
#include "model/PipelinePreset.h"
#include "model/QualityPreset.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Pins down the fixed facts about output formats, quality presets and pipeline presets: names,
// ids, ranks and the rules for looking them up. Each FormatRow holds what one OutputFormat should
// report, and the first test walks the rows side by side with allCases, so the order of both
// matters. The preset tests compare whole output lists, including suffix and scale. Many of these
// strings double as lookup keys, so a changed spelling shows up here as a failed lookup as well.
struct FormatRow {
    OutputFormat format;
    const char* raw;
    const char* display;
    const char* extension;
    const char* type;
    const char* mime;
    bool quality, alpha, animation;
    // Each rank column uses 0 to 5 once. sourceOrder starts with AVIF, WebP and JPEG, while
    // fallbackOrder starts with JPEG, PNG and GIF.
    qint64 sourceRank, fallbackRank;
};

TEST(OutputFormat, FactsPerCase)
{
    // The rows follow the order of allCases, because they are paired by index below. A new format
    // needs a row at the matching place.
    const FormatRow rows[] = {
        {OutputFormat::jpeg, "jpeg", "JPEG", "jpg", "public.jpeg", "image/jpeg", true, false, false, 2, 0},
        {OutputFormat::png, "png", "PNG", "png", "public.png", "image/png", false, true, false, 3, 1},
        {OutputFormat::heic, "heic", "HEIC", "heic", "public.heic", "image/heic", true, true, false, 4, 5},
        {OutputFormat::webp, "webp", "WebP", "webp", "org.webmproject.webp", "image/webp", true, true, true, 1, 3},
        {OutputFormat::avif, "avif", "AVIF", "avif", "public.avif", "image/avif", true, true, false, 0, 4},
        {OutputFormat::gif, "gif", "GIF", "gif", "com.compuserve.gif", "image/gif", false, true, true, 5, 2},
    };
    const auto all = OutputFormat::allCases();
    // Sizes must agree before the loop, or rows[i] could run past the end of the table.
    ASSERT_EQ(all.size(), std::size(rows));
    for (size_t i = 0; i < all.size(); ++i) {
        const FormatRow& row = rows[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(all[i], row.format);
        EXPECT_EQ(row.format.rawValue(), row.raw);
        // Raw values must survive the round trip from format to text and back.
        EXPECT_EQ(OutputFormat::fromRawValue(row.raw), row.format);
        EXPECT_EQ(row.format.displayName(), row.display);
        EXPECT_EQ(row.format.fileExtension(), row.extension);
        EXPECT_EQ(row.format.typeIdentifier(), row.type);
        EXPECT_EQ(row.format.mimeType(), row.mime);
        EXPECT_EQ(row.format.supportsQuality(), row.quality);
        EXPECT_EQ(row.format.supportsAlpha(), row.alpha);
        EXPECT_EQ(row.format.supportsAnimation(), row.animation);
        EXPECT_EQ(row.format.sourceOrder(), row.sourceRank);
        EXPECT_EQ(row.format.fallbackOrder(), row.fallbackRank);
    }
}

TEST(OutputFormat, RawValueIsExactAndCaseSensitive)
{
    // Nothing is trimmed, folded or guessed: "jpeg " fails on its trailing space, and "jpg" is the
    // file extension of JPEG, not its raw value.
    for (const char* text : {"jpg", "JPEG", "Jpeg", "jpeg ", "", "webP"})
        EXPECT_EQ(OutputFormat::fromRawValue(text), std::nullopt) << text;
}

TEST(QualityPreset, CasesAndMatching)
{
    const auto all = QualityPreset::allCases();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].title(), "Web");
    EXPECT_EQ(all[1].title(), "Balanced");
    EXPECT_EQ(all[2].title(), "Max");
    EXPECT_EQ(all[1].rawValue(), "balanced");
    // Lookup goes by raw value and not by title, so "max" is found and "Max" is not.
    EXPECT_EQ(QualityPreset::fromRawValue("max"), QualityPreset::max);
    EXPECT_EQ(QualityPreset::fromRawValue("Max"), std::nullopt);

    // Matching allows a small difference: 0.82005 is 0.00005 away from balanced and still matches,
    // while 0.8202 is 0.0002 away and does not. A quality between presets, such as 0.5, belongs to
    // none.
    const struct {
        double quality;
        std::optional<QualityPreset> expected;
    } cases[] = {
        {0.7, QualityPreset::web}, {0.82, QualityPreset::balanced}, {0.82005, QualityPreset::balanced},
        {0.8202, std::nullopt},    {0.95, QualityPreset::max},      {0.9502, std::nullopt},
        {0.5, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QualityPreset::matching(c.quality), c.expected) << c.quality;
}

TEST(PipelinePreset, BuiltInList)
{
    const auto& presets = PipelinePreset::builtIn();
    // The entries are indexed below, so a shorter list has to stop the test here.
    ASSERT_EQ(presets.size(), 4);
    EXPECT_EQ(presets[0].id, "modern-with-fallback");
    EXPECT_EQ(presets[0].name, "AVIF + WebP + JPEG");
    EXPECT_EQ(presets[0].detail, "Modern formats with a fallback every browser understands.");
    // List comparison is ordered, so this also fixes the sequence from AVIF down to the JPEG
    // fallback.
    EXPECT_EQ(presets[0].outputs, (QList<PresetOutput>{{OutputFormat::avif, "", OutputScale::full()},
                                                       {OutputFormat::webp, "", OutputScale::full()},
                                                       {OutputFormat::jpeg, "", OutputScale::full()}}));
    EXPECT_EQ(presets[1].id, "webp-with-fallback");
    EXPECT_EQ(presets[1].name, "WebP + JPEG");
    EXPECT_EQ(presets[1].detail, "Broad support without the AVIF encode cost.");
    EXPECT_EQ(presets[1].outputs.size(), 2);
    // The retina entries must equal what the maker returns, so their details need no second check
    // here.
    EXPECT_EQ(presets[2], PipelinePreset::retina(OutputFormat::jpeg));
    EXPECT_EQ(presets[2].id, "retina.jpeg");
    EXPECT_EQ(presets[2].name, "JPEG @1x + @2x");
    EXPECT_EQ(presets[3], PipelinePreset::retina(OutputFormat::webp));
    EXPECT_EQ(presets[3].name, "WebP @1x + @2x");
    for (const PipelinePreset& preset : presets)
        EXPECT_TRUE(preset.isMultiOutput()) << preset.id.toStdString();
    // The list is built once and shared.
    EXPECT_EQ(&PipelinePreset::builtIn(), &presets);
}

TEST(PipelinePreset, RetinaAndSingleMakers)
{
    // PNG has no retina entry in the built-in list, which shows that the maker works for other
    // formats as well.
    const PipelinePreset png = PipelinePreset::retina(OutputFormat::png);
    EXPECT_EQ(png.id, "retina.png");
    EXPECT_EQ(png.name, "PNG @1x + @2x");
    EXPECT_EQ(png.detail, "Halves the source for 1x and keeps it whole for 2x.");
    // The 1x output is scaled by 0.5 and has no suffix; the 2x output keeps the full size and adds
    // "@2x". An 800 pixel wide source would give 400 and 800. The suffix keeps the two names
    // apart, as both have the same format.
    EXPECT_EQ(png.outputs, (QList<PresetOutput>{{OutputFormat::png, "", OutputScale::factor(0.5)},
                                                {OutputFormat::png, "@2x", OutputScale::full()}}));

    for (OutputFormat format : OutputFormat::allCases()) {
        const PipelinePreset single = PipelinePreset::single(format);
        EXPECT_FALSE(single.isMultiOutput());
        EXPECT_EQ(single.id, "single." + format.rawValue());
        // Single presets are made on request and are not in the built-in list, so their ids cannot
        // be looked up there.
        EXPECT_EQ(PipelinePreset::builtInWithID(single.id), std::nullopt);
    }
    const PipelinePreset gif = PipelinePreset::single(OutputFormat::gif);
    EXPECT_EQ(gif.name, "GIF");
    EXPECT_EQ(gif.detail, "One GIF per image.");
    EXPECT_EQ(gif.outputs, (QList<PresetOutput>{{OutputFormat::gif, "", OutputScale::full()}}));

    EXPECT_EQ(PipelinePreset::builtInWithID("webp-with-fallback")->name, "WebP + JPEG");
    // The id is well formed, and retina(png) makes it, but lookup searches only the built-in list
    // and does not build presets from ids.
    EXPECT_EQ(PipelinePreset::builtInWithID("retina.png"), std::nullopt);
    EXPECT_EQ(PipelinePreset::builtInWithID("Webp-with-fallback"), std::nullopt);
}

TEST(OutputScale, FactorOneIsNotFull)
{
    EXPECT_EQ(OutputScale::full().multiplier(), 1.0);
    EXPECT_EQ(OutputScale::factor(1.0).multiplier(), 1.0);
    // Both scales multiply by 1.0, yet they are different values. Code that needs to know whether
    // two scales have the same effect must compare multipliers, not the scales themselves.
    EXPECT_NE(OutputScale::factor(1.0), OutputScale::full());
    EXPECT_EQ(OutputScale::factor(0.5), OutputScale::factor(0.5));
    EXPECT_NE(OutputScale::factor(0.5), OutputScale::factor(0.25));
    EXPECT_EQ(OutputScale::factor(0.5).multiplier(), 0.5);
}

} // namespace
