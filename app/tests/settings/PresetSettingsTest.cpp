// SPDX-License-Identifier: MIT
#include "SettingsTestSupport.h"

#include "DesignTokens.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using namespace dorvtest;
using Presets = SettingsFixture;

// Checks the list of presets and the single rows it is made of. The tests on the shared fixture
// click a row, then follow the choice into the batch's plan, the marks in the list and the General
// and Files panes of the same window. The PresetRow tests build rows on their own to check layout,
// colours and accessibility, and start the application themselves. rowNamed finds the row to
// click, and expectSelected checks the whole list, so a mark left on an earlier row fails too.
const QString fellBackMessage =
    QStringLiteral("Multiple outputs can't overwrite one input. The destination was changed to Alongside.");

// Compares the whole title, so "WebP + JPEG" does not find "AVIF + WebP + JPEG". When there is no
// match it records a failure and returns null.
PresetRow* rowNamed(PresetSettings& pane, const QString& title)
{
    for (PresetRow* row : pane.rows()) {
        if (row->text() == title)
            return row;
    }
    ADD_FAILURE() << "no row " << title.toStdString();
    return nullptr;
}

// Exactly the one row is marked, in its symbol and for assistive technology.
void expectSelected(PresetSettings& pane, const PresetRow* selected)
{
    for (PresetRow* row : pane.rows()) {
        SCOPED_TRACE(row->text().toStdString());
        // Rows are told apart by address, so the caller must pass one of the pane's own rows.
        const bool is = row == selected;
        EXPECT_EQ(row->isChecked(), is);
        EXPECT_EQ(row->markSymbol(), is ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(row);
        ASSERT_TRUE(element);
        EXPECT_EQ(element->state().selected, is);
        // The labels inside a row must not appear as elements of their own; the row speaks for
        // them.
        EXPECT_EQ(element->childCount(), 0);
    }
}

TEST_F(Presets, NoneIsMarkedWithoutAPreset)
{
    makeWith(singlePlan());
    PresetSettings& pane = *openWindow(SettingsPane::presets).presets();
    // The list holds the built-in presets plus the "None" row, which comes first.
    ASSERT_EQ(pane.rows().size(), PipelinePreset::builtIn().size() + 1);
    EXPECT_EQ(pane.rows().first()->text(), QStringLiteral("None"));
    EXPECT_EQ(pane.rows().first()->detail(), QStringLiteral("One file per image, in the format chosen under General."));
    EXPECT_TRUE(pane.rows().first()->countLabel()->isHidden());
    expectSelected(pane, pane.rows().first());
}

TEST_F(Presets, ChoosingAPresetShowsItEverywhere)
{
    makeWith(singlePlan());
    SettingsView& window = openWindow(SettingsPane::presets);
    PresetSettings& pane = *window.presets();
    PresetRow* modern = rowNamed(pane, QStringLiteral("AVIF + WebP + JPEG"));
    EXPECT_EQ(modern->countLabel()->text(), QStringLiteral("3 files"));
    EXPECT_EQ(rowNamed(pane, QStringLiteral("WebP + JPEG"))->countLabel()->text(), QStringLiteral("2 files"));

    QTest::mouseClick(modern, Qt::LeftButton);
    EXPECT_EQ(batch().outputPlan().presetID(), QStringLiteral("modern-with-fallback"));
    expectSelected(pane, modern);
    // General is not the displayed pane, yet it has to follow at once, because both panes show the
    // same plan.
    EXPECT_EQ(window.general()->presetName()->text(), QStringLiteral("AVIF + WebP + JPEG"));
    EXPECT_TRUE(window.general()->formatPicker()->isHidden());

    QTest::mouseClick(pane.rows().first(), Qt::LeftButton);
    // "None" clears the preset's ID from the plan, and General then offers its format picker
    // again.
    EXPECT_EQ(batch().outputPlan().presetID(), std::nullopt);
    expectSelected(pane, pane.rows().first());
    EXPECT_FALSE(window.general()->formatPicker()->isHidden());
}

// Two outputs cannot overwrite one original: the session moves to
// alongside, says so, and Files no longer offers overwrite.
TEST_F(Presets, TwoOutputPresetOverOverwrite)
{
    makeWith(singlePlan(OutputFormat::jpeg, OutputDestination::overwrite()));
    SettingsView& window = openWindow(SettingsPane::presets);
    QTest::mouseClick(rowNamed(*window.presets(), QStringLiteral("WebP + JPEG")), Qt::LeftButton);
    EXPECT_EQ(batch().outputPlan().destination(), OutputDestination::alongside());
    // Stops the test here if there is no notice, since last() must not be called on an empty list.
    ASSERT_FALSE(batch().notices().isEmpty());
    EXPECT_EQ(batch().notices().last().message, fellBackMessage);
    FileSettings& files = *window.files();
    // Files is brought up to date while Presets is displayed: its box moves to alongside, and the
    // note says why overwrite is gone.
    EXPECT_EQ(files.saveTo()->currentIndex(), int(DestinationChoice::alongside));
    EXPECT_FALSE(files.isChoiceEnabled(DestinationChoice::overwrite));
    EXPECT_FALSE(files.overwriteNote()->isHidden());
}

// The blank space between the detail and the count belongs to the row.
TEST_F(Presets, ClickInBlankSpaceChooses)
{
    makeWith(singlePlan());
    PresetRow* row = rowNamed(*openWindow(SettingsPane::presets).presets(), QStringLiteral("WebP + JPEG"));
    // A point 4 to the left of the count and 3 above the row's lower edge, clear of the texts.
    const QPoint blank(row->countLabel()->geometry().left() - 4, row->height() - 3);
    // Makes sure no child widget lies at the point; otherwise the click would test a label and not
    // the bare row.
    ASSERT_FALSE(row->childAt(blank));
    QTest::mouseClick(row, Qt::LeftButton, {}, blank);
    EXPECT_EQ(batch().outputPlan().presetID(), QStringLiteral("webp-with-fallback"));
}

// A long detail wraps and makes its row taller.
TEST(PresetRowLayout, LongDetailWrapsAndGrowsTheRow)
{
    // There is no fixture here, and Qt needs its application object before the first widget is
    // made.
    application();
    QWidget frame;
    auto* layout = new QVBoxLayout(&frame);
    auto* shortRow = new PresetRow(QStringLiteral("Short"), QStringLiteral("One line."), 2);
    auto* longRow =
        new PresetRow(QStringLiteral("Long"), QString(QStringLiteral("A detail that goes on. ")).repeated(12), 2);
    layout->addWidget(shortRow);
    layout->addWidget(longRow);
    // The height is worked out for a width of 420, since wrapped text needs more height the
    // narrower it gets.
    frame.resize(420, frame.heightForWidth(420));
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_GT(longRow->height(), 2 * shortRow->height());
    const QLabel* detail = longRow->detailLabel();
    // The label is at least as tall as its text needs at the width it got, so no line is cut off.
    EXPECT_GE(detail->height(), detail->heightForWidth(detail->width()));
    // The long text must wrap within the frame and not push the row wider.
    EXPECT_LE(detail->width(), 420);
}

// The detail and the count are secondary text, drawn in the colour the
// label was given rather than the button text colour of the row around it.
TEST(PresetRowLayout, DetailAndCountAreSecondary)
{
    application();
    PresetRow row(QStringLiteral("WebP + JPEG"), QStringLiteral("Broad support."), 2);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    const QColor secondary = DesignTokens::secondaryColor(row.palette());
    for (const QLabel* label : {row.detailLabel(), row.countLabel()}) {
        SCOPED_TRACE(label->text().toStdString());
        // Reads the colour through the role the label draws its text with. A secondary colour set
        // under another role would leave the text as it was, and this check would catch it.
        EXPECT_EQ(label->palette().color(label->foregroundRole()), secondary);
    }
}

TEST(PresetRowAccessibility, OneElementNamedByItsTexts)
{
    application();
    PresetRow row(QStringLiteral("WebP + JPEG"), QStringLiteral("Broad support."), 2);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&row);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role(), QAccessible::Button);
    EXPECT_EQ(element->childCount(), 0);
    // Title, detail and count are joined by commas. The detail keeps its own full stop, hence the
    // "., " in the middle.
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("WebP + JPEG, Broad support., 2 files"));
    EXPECT_FALSE(element->state().selected);
    row.setChecked(true);
    // The same element is asked again after the change, so its state must follow the row and not
    // be fixed when the element is made.
    EXPECT_TRUE(element->state().selected);
    EXPECT_TRUE(element->state().checked);
}

// Clicking the chosen row again applies it again; nothing is encoded anew.
TEST_F(Presets, RechoosingKeepsStagedOutputs)
{
    struct Case {
        const char* name;
        OutputPlan plan;
        QString row;
    };
    const Case cases[] = {
        {"preset", presetPlan(QStringLiteral("webp-with-fallback")), QStringLiteral("WebP + JPEG")},
        {"none", singlePlan(OutputFormat::jpeg), QStringLiteral("None")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window goes before the view model it shows. The list of runs is emptied too, so the
        // count taken below belongs to this case alone.
        view.reset();
        vm.reset();
        runner->runs.clear();
        makeWith(c.plan);
        PresetSettings& pane = *openWindow(SettingsPane::presets).presets();
        const qsizetype runs = stageItems(1);
        ASSERT_TRUE(everyOutputStaged());
        PresetRow* row = rowNamed(pane, c.row);
        QTest::mouseClick(row, Qt::LeftButton);
        // Gives a needless encode the time to run, so that it would show in the count below.
        drain();
        // A checkable button would normally switch off on a second click; the chosen row has to
        // stay checked.
        EXPECT_TRUE(row->isChecked());
        EXPECT_TRUE(everyOutputStaged());
        EXPECT_EQ(runner->runs.size(), runs);
        // The whole plan is compared, so a change to any other setting would be found as well.
        EXPECT_EQ(batch().outputPlan(), c.plan);
    }
}

} // namespace
