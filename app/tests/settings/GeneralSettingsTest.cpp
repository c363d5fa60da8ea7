// SPDX-License-Identifier: MIT
#include "SettingsTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

namespace {

using namespace dorvtest;
using Pane = SettingsPane;
using General = SettingsFixture;

// Checks the General pane against output plans: which rows show, which are enabled, and what a
// click or key then does to the plan. Each test sets a plan with makeWith, opens the window and
// reads the result from the batch, not only from the widgets. The largest test is a table whose
// cases carry their own check function, run on a newly opened window. Others type into the longest
// edge field and follow when the edit is committed, or stage outputs first to see that re-choosing
// a setting encodes nothing. automaticPlan builds a plan of one output with automatic quality
// switched on.
OutputPlan automaticPlan(OutputFormat format)
{
    OutputDefinition single = definition(QStringLiteral("single"), format);
    single.autoOptimize = true;
    return multiPlan({single});
}

// Clicks the segment with the mouse, as a user would, instead of setting the selection. Callers
// pass formats and quality presets as the index, so the segments must stand in the order of those
// values.
void clickSegment(SegmentedPicker* picker, int index)
{
    QTest::mouseClick(picker->segment(index), Qt::LeftButton);
}

// What the pane shows for a plan, and what one gesture then does.
struct PlanCase {
    const char* name;
    OutputPlan plan;
    // Handed to testRegistry; false leaves out what automatic quality needs, so the pane must not
    // offer it even when the plan asks for it.
    bool automaticEncoders;
    // Runs after the window is open. The functions capture nothing and reach the model through the
    // fixture they are given, so they see the state made for their own case.
    std::function<void(SettingsFixture&, GeneralSettings&)> check;
};

TEST_F(General, ShowsThePlan)
{
    const PlanCase cases[] = {
        {"preset active", presetPlan(QStringLiteral("modern-with-fallback")), true,
         [](SettingsFixture& f, GeneralSettings& pane) {
             // With a preset the format row gives way to the preset's name and file count, since
             // the preset sets the formats.
             EXPECT_FALSE(pane.presetRow()->isHidden());
             EXPECT_EQ(pane.presetName()->text(), QStringLiteral("AVIF + WebP + JPEG"));
             EXPECT_EQ(pane.presetNote()->text(), QStringLiteral("3 files per image, set by the preset."));
             EXPECT_TRUE(pane.formatPicker()->isHidden());
             EXPECT_TRUE(pane.automaticQuality()->isHidden());
             QTest::mouseClick(pane.changeButton(), Qt::LeftButton);
             // The button must change both the pane recorded in the view model and the one the
             // window displays.
             EXPECT_EQ(f.vm->settingsPane(), Pane::presets);
             EXPECT_EQ(f.view->displayedPane(), Pane::presets);
         }},
        {"PNG", singlePlan(OutputFormat::png), false,
         [](SettingsFixture&, GeneralSettings& pane) {
             EXPECT_TRUE(pane.presetRow()->isHidden());
             EXPECT_FALSE(pane.formatPicker()->isHidden());
             EXPECT_EQ(pane.formatPicker()->selected(), int(OutputFormat::png));
             // PNG has no quality to set, so the segments and the slider are both disabled, and
             // the label says so in place of a percentage.
             EXPECT_FALSE(pane.isRowEnabled(pane.qualityPicker()));
             EXPECT_FALSE(pane.sliderRow()->isEnabled());
             EXPECT_EQ(pane.qualityLabel()->text(), QStringLiteral("Lossless"));
         }},
        {"slider then a segment", singlePlan(OutputFormat::jpeg), true,
         [](SettingsFixture& f, GeneralSettings& pane) {
             EXPECT_EQ(pane.qualityPicker()->selected(), int(QualityPreset::balanced));
             // 0.82 → 0.77 → 0.75 by keys.
             QTest::keyClick(pane.qualitySlider(), Qt::Key_PageDown);
             QTest::keyClick(pane.qualitySlider(), Qt::Key_Left);
             QTest::keyClick(pane.qualitySlider(), Qt::Key_Left);
             EXPECT_DOUBLE_EQ(f.batch().outputPlan().quality(), 0.75);
             // 0.75 matches none of the three presets, so nothing is selected. The buttons are
             // checked one by one as well, because a segment could stay down although the picker
             // reports no selection.
             EXPECT_EQ(pane.qualityPicker()->selected(), std::nullopt);
             for (int i = 0; i < 3; ++i)
                 EXPECT_FALSE(pane.qualityPicker()->segment(i)->isChecked());
             EXPECT_EQ(pane.qualityLabel()->text(), QStringLiteral("75%"));
             clickSegment(pane.qualityPicker(), QualityPreset::balanced);
             EXPECT_EQ(f.batch().outputPlan().quality(), 0.82);
             // The slider counts in thousandths, so the balanced quality of 0.82 is position 820.
             // The segment has to move the slider along with the plan.
             EXPECT_EQ(pane.qualitySlider()->value(), 820);
             EXPECT_EQ(pane.qualityPicker()->selected(), int(QualityPreset::balanced));
         }},
        {"automatic on", automaticPlan(OutputFormat::webp), true,
         [](SettingsFixture&, GeneralSettings& pane) {
             EXPECT_FALSE(pane.automaticQuality()->isHidden());
             EXPECT_TRUE(pane.automaticQuality()->isChecked());
             EXPECT_FALSE(pane.automaticNote()->isHidden());
             // While quality is automatic, the controls for setting it by hand are off.
             EXPECT_FALSE(pane.isRowEnabled(pane.qualityPicker()));
             EXPECT_FALSE(pane.sliderRow()->isEnabled());
             EXPECT_EQ(pane.qualityLabel()->text(), QStringLiteral("Automatic"));
             // Switching it off takes the note away and gives the manual controls back.
             clickCheckBox(pane.automaticQuality());
             EXPECT_TRUE(pane.automaticNote()->isHidden());
             EXPECT_TRUE(pane.isRowEnabled(pane.qualityPicker()));
         }},
        {"automatic not offered for the format", singlePlan(OutputFormat::avif), true,
         [](SettingsFixture&, GeneralSettings& pane) {
             // The registry does support automatic quality here; it is the format, AVIF, that
             // rules it out.
             EXPECT_TRUE(pane.automaticQuality()->isHidden());
             EXPECT_TRUE(pane.automaticNote()->isHidden());
         }},
        {"automatic not offered without the engine", automaticPlan(OutputFormat::webp), false,
         [](SettingsFixture&, GeneralSettings& pane) {
             EXPECT_TRUE(pane.automaticQuality()->isHidden());
             EXPECT_TRUE(pane.automaticNote()->isHidden());
             // The plan still carries the automatic flag, but its switch is hidden. Were the flag
             // alone to disable the quality row, there would be no way left in the pane to set the
             // quality.
             EXPECT_TRUE(pane.isRowEnabled(pane.qualityPicker()));
             EXPECT_TRUE(pane.sliderRow()->isEnabled());
         }},
        // The flag stays when the format loses automatic quality; the
        // quality it then uses must stay adjustable.
        {"WebP automatic, then JPEG", automaticPlan(OutputFormat::webp), true,
         [](SettingsFixture& f, GeneralSettings& pane) {
             clickSegment(pane.formatPicker(), int(OutputFormat::jpeg));
             EXPECT_EQ(f.batch().outputPlan().format(), OutputFormat::jpeg);
             EXPECT_TRUE(f.batch().outputPlan().autoOptimize());
             EXPECT_TRUE(pane.automaticQuality()->isHidden());
             EXPECT_TRUE(pane.isRowEnabled(pane.qualityPicker()));
             EXPECT_TRUE(pane.sliderRow()->isEnabled());
             // The label shows the plan's own quality of 0.82 instead of "Automatic", although the
             // flag is still on.
             EXPECT_EQ(pane.qualityLabel()->text(), QStringLiteral("82%"));
             clickSegment(pane.qualityPicker(), QualityPreset::max);
             EXPECT_EQ(f.batch().outputPlan().quality(), 0.95);
         }},
        {"fit within off",
         OutputPlan(OutputFormat::jpeg, 0.82, std::nullopt, QString(), OutputDestination::alongside(), 1500), true,
         [](SettingsFixture& f, GeneralSettings& pane) {
             // The plan has no limit in force, yet it carries 1500 as the edge to use. The field
             // shows that number while its row is disabled, and ticking the box makes it the
             // limit.
             EXPECT_FALSE(pane.fitWithin()->isChecked());
             EXPECT_FALSE(pane.isRowEnabled(pane.longestEdgeRow()));
             EXPECT_EQ(pane.longestEdge()->text(), QStringLiteral("1500"));
             clickCheckBox(pane.fitWithin());
             EXPECT_EQ(f.batch().outputPlan().maxDimension(), 1500);
             EXPECT_TRUE(pane.isRowEnabled(pane.longestEdgeRow()));
         }},
        {"unavailable encoder", singlePlan(OutputFormat::heic), true,
         [](SettingsFixture& f, GeneralSettings& pane) {
             EXPECT_FALSE(pane.reasonRow()->isHidden());
             EXPECT_EQ(pane.encoderReason()->text(), QString::fromLatin1(SettingsFixture::heicReason));
             // A format whose encoder is unavailable stays selected, with the reason shown, and is
             // not silently exchanged for another.
             EXPECT_EQ(pane.formatPicker()->selected(), int(OutputFormat::heic));
             clickSegment(pane.formatPicker(), int(OutputFormat::jpeg));
             EXPECT_TRUE(pane.reasonRow()->isHidden());
             EXPECT_EQ(f.batch().outputPlan().format(), OutputFormat::jpeg);
         }},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        view.reset();
        // The registry is made for each case, since whether automatic quality can be offered is
        // part of the case.
        makeWith(c.plan, testRegistry(c.automaticEncoders));
        SettingsView& window = openWindow();
        c.check(*this, *window.general());
    }
}

struct EdgeCase {
    const char* typed;
    // The field's text after Return, which may differ from what was typed.
    QString shown;
    std::optional<qint64> stored;
};

// The session clamps, the pane only parses: no spin box clamping before
// the session sees the value, and text that is no 64-bit integer is dropped.
TEST_F(General, LongestEdgeCommitsParsedNumbers)
{
    // Each case starts from 1000. 10 is raised to 16 and 40000 lowered to 30000.
    // 12345678901234567890 is above the 64-bit maximum of 9223372036854775807, and "2,048" holds a
    // separator, so both are dropped like letters and empty text: the plan keeps 1000 and the
    // field shows it again.
    const EdgeCase cases[] = {
        {"10", QStringLiteral("16"), 16},
        {"40000", QStringLiteral("30000"), 30000},
        {"2500", QStringLiteral("2500"), 2500},
        {"abc", QStringLiteral("1000"), 1000},
        {"12345678901234567890", QStringLiteral("1000"), 1000},
        {"2,048", QStringLiteral("1000"), 1000},
        {"", QStringLiteral("1000"), 1000},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.typed);
        view.reset();
        makeWith(singlePlan(OutputFormat::jpeg, OutputDestination::alongside(), 1000));
        QLineEdit* field = openWindow().general()->longestEdge();
        field->selectAll();
        // The old number is deleted by a key of its own, because in the empty case keyClicks sends
        // nothing and the selected 1000 would remain.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(batch().outputPlan().maxDimension(), c.stored);
        EXPECT_EQ(field->text(), c.shown);
    }
}

// An edit is committed when focus leaves the field and when the window closes.
TEST_F(General, LongestEdgeCommitsOnFocusLossAndClose)
{
    makeWith(singlePlan(OutputFormat::jpeg, OutputDestination::alongside(), 1000));
    SettingsView& window = openWindow();
    QLineEdit* field = window.general()->longestEdge();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("640"));
    // Focus moves to the box without ticking it, so only the loss of focus can have committed the
    // 640.
    window.general()->fitWithin()->setFocus();
    EXPECT_EQ(batch().outputPlan().maxDimension(), 640);

    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("480"));
    // The field still has the focus and no Return was sent, so the close itself must commit the
    // 480.
    window.close();
    EXPECT_EQ(batch().outputPlan().maxDimension(), 480);
}

// Re-choosing what the pane shows keeps every staged output.
TEST_F(General, RechoosingKeepsStagedOutputs)
{
    makeWith(singlePlan(OutputFormat::jpeg, OutputDestination::alongside(), 1000));
    GeneralSettings& pane = *openWindow().general();
    // Keeps the number of encoder runs that staging took, to compare once the same settings have
    // been chosen again.
    const qsizetype runs = stageItems(2);
    ASSERT_TRUE(everyOutputStaged());

    // JPEG, balanced and 1000 are what the plan already holds, so each of the three gestures must
    // count as no change.
    clickSegment(pane.formatPicker(), int(OutputFormat::jpeg));
    clickSegment(pane.qualityPicker(), QualityPreset::balanced);
    QLineEdit* field = pane.longestEdge();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("1000"));
    QTest::keyClick(field, Qt::Key_Return);
    // Lets queued work finish first; a new encode might otherwise start only after the checks and
    // go unnoticed.
    drain();
    EXPECT_TRUE(everyOutputStaged());
    EXPECT_EQ(runner->runs.size(), runs);
}

// "Format" stands level with the first line of its cell, never halfway down
// the note under it.
TEST_F(General, TheFormatLabelSitsLevelWithTheFirstLine)
{
    makeWith(presetPlan(QStringLiteral("modern-with-fallback")));
    GeneralSettings& pane = *openWindow().general();
    // The preset row has its note beneath it, so a label centred on the whole cell would sit too
    // low.
    expectLabelLevelWith(&pane, QStringLiteral("Format"), pane.presetRow());

    view.reset();
    makeWith(singlePlan(OutputFormat::heic)); // unavailable: the reason follows
    GeneralSettings& single = *openWindow().general();
    // The reason must be showing, or the cell would have one line and the comparison would prove
    // little.
    ASSERT_FALSE(single.reasonRow()->isHidden());
    expectLabelLevelWith(&single, QStringLiteral("Format"), single.formatPicker());
}

TEST(GeneralSettingsTexts, FileCountAgreesWithTheNumber)
{
    // One file takes the singular; any use of the plural for it would show up here.
    EXPECT_EQ(GeneralSettings::fileCount(1), QStringLiteral("1 file"));
    EXPECT_EQ(GeneralSettings::fileCount(2), QStringLiteral("2 files"));
    // The number has no thousands separator. The field accepts none either: "2,048" is dropped, so
    // a grouped number could not be committed again as shown.
    EXPECT_EQ(GeneralSettings::dimensionText(30000), QStringLiteral("30000"));
}

// The slider is one accessible element named "Quality".
TEST_F(General, SliderIsNamedQuality)
{
    makeWith(singlePlan(OutputFormat::jpeg));
    EXPECT_EQ(openWindow().general()->qualitySlider()->accessibleName(), QStringLiteral("Quality"));
}

} // namespace
