// SPDX-License-Identifier: MIT
#include "ShellTestSupport.h"

#include "OutputMenus.h"

#include <QMenu>
#include <QSignalSpy>

namespace {

using namespace dorvtest;
using Menus = ShellFixture;

// Finds an action by its exact text. A missing title is reported with ADD_FAILURE, since
// GoogleTest's FAIL returns without a value and cannot be used in a function that returns a
// pointer.
QAction* entry(QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions())
        if (action->text() == title)
            return action;
    ADD_FAILURE() << "no entry " << title.toStdString();
    return nullptr;
}

// The checked entries a user can see.
QStringList checked(QMenu* menu)
{
    // A QAction keeps its checked state while hidden, so both are tested.
    QStringList titles;
    for (QAction* action : menu->actions())
        if (action->isChecked() && action->isVisible())
            titles.append(action->text());
    return titles;
}

// The label and the id of the same built-in preset: cases activate it by id and expect the label
// in the menus.
const QString modern = QStringLiteral("AVIF + WebP + JPEG");
const QString modernID = QStringLiteral("modern-with-fallback");

// Builds the menu over a given plan, compares what it shows, triggers one entry and compares the
// plan and the menu again.
TEST_F(Menus, FormatMenuReadsAndChangesThePlan)
{
    // An active preset leaves the formats unchecked; without one, "None" is checked among the
    // presets. Leaving a preset through "None" keeps one output in its first format, so "AVIF +
    // WebP + JPEG" becomes plain AVIF, the same result as choosing AVIF directly.
    struct Case {
        const char* name;
        OutputPlan plan;
        std::optional<QString> preset; // applied before reading
        QString label;
        QStringList formatChecks;
        QStringList presetChecks;
        QString choose; // format or preset entry, or none
        // Formats and presets sit in separate menus; this says in which one `choose` is looked up.
        bool inPresets;
        int outputsAfter;
        QString labelAfter;
        QStringList presetChecksAfter;
    };
    // clang-format off
    const Case cases[] = {
        {"single format", singlePlan(OutputFormat::webp), std::nullopt, "WebP", {"WebP"}, {"None"}, "PNG", false, 1,
         "PNG", {"None"}},
        {"preset, then a format", singlePlan(), modernID, modern, {}, {modern}, "PNG", false, 1, "PNG", {"None"}},
        {"preset, then its first format", singlePlan(), modernID, modern, {}, {modern}, "AVIF", false, 1, "AVIF",
         {"None"}},
        {"preset, then None", singlePlan(), modernID, modern, {}, {modern}, "None", true, 1, "AVIF", {"None"}},
        {"a preset", singlePlan(OutputFormat::jpeg), std::nullopt, "JPEG", {"JPEG"}, {"None"}, "WebP + JPEG", true,
         2, "WebP + JPEG", {"WebP + JPEG"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The entry triggered below changes the plan, so the next case needs a new session.
        app.reset();
        vm.reset();
        make(c.plan);
        if (c.preset)
            vm->setActivePreset(PipelinePreset::builtInWithID(*c.preset));
        // Guards the setup: an id that named no preset would otherwise leave the case testing a
        // plain format.
        ASSERT_EQ(batch().outputPlan().activePreset().has_value(), c.preset.has_value());
        FormatMenu menu(*vm);
        EXPECT_EQ(menu.text(), c.label);
        EXPECT_EQ(menu.toolTip(), "Output format — " + c.label);
        EXPECT_EQ(checked(menu.menu()), c.formatChecks);
        EXPECT_EQ(checked(menu.presetMenu()), c.presetChecks);

        entry(c.inPresets ? menu.presetMenu() : menu.menu(), c.choose)->trigger();
        EXPECT_EQ(batch().outputPlan().outputs().size(), c.outputsAfter);
        EXPECT_EQ(menu.text(), c.labelAfter);
        EXPECT_EQ(checked(menu.presetMenu()), c.presetChecksAfter);
        // One format is checked when no preset is active, none when one is.
        EXPECT_EQ(checked(menu.menu()).size(), c.presetChecksAfter == QStringList{"None"} ? 1 : 0);
    }
}

TEST_F(Menus, FormatMenuEntriesInOrder)
{
    make();
    FormatMenu menu(*vm);
    QStringList titles;
    // Separators are written as a dash, so the comparison covers the grouping as well as the order
    // of the titles.
    for (QAction* action : menu.menu()->actions())
        titles.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    EXPECT_EQ(titles, (QStringList{"JPEG", "PNG", "HEIC", "WebP", "AVIF", "GIF", "—", "Preset", "—", "Settings…"}));
    titles.clear();
    for (QAction* action : menu.presetMenu()->actions())
        titles.append(action->text());
    EXPECT_EQ(titles, (QStringList{"None", modern, "WebP + JPEG", "JPEG @1x + @2x", "WebP @1x + @2x"}));
    EXPECT_FALSE(menu.icon().isNull());
}

// Runs the menu over formats with and without a quality setting, with the engine present or not,
// and with a preset.
TEST_F(Menus, QualityMenuOverPlansAndEngine)
{
    // The fixed qualities are Web 0.7, Balanced 0.82 and Max 0.95. A quality of 0.6 matches none
    // of them, so nothing is checked. PNG and GIF show a word in place of a percentage and disable
    // the three entries, yet the one that matches the stored quality stays checked.
    struct Case {
        const char* name;
        OutputFormat format;
        bool automatic;
        bool engine;
        std::optional<QString> preset;
        double quality;
        QString label;
        bool qualityEnabled;
        bool toggleShown;
        QStringList checks;
        QString toolTip;
    };
    const QString automaticTip =
        QStringLiteral("Quality — automatic: each image is encoded several ways and the best result is kept");
    // clang-format off
    const Case cases[] = {
        {"balanced AVIF", OutputFormat::avif, false, true, std::nullopt, 0.82, "82%", true, false, {"Balanced"},
         "Output quality — 82%"},
        {"quality set elsewhere", OutputFormat::jpeg, false, true, std::nullopt, 0.6, "60%", true, false, {},
         "Output quality — 60%"},
        {"PNG", OutputFormat::png, false, true, std::nullopt, 0.82, "Lossless", false, true, {"Balanced"},
         "Output quality — Lossless"},
        {"GIF", OutputFormat::gif, false, true, std::nullopt, 0.95, "Palette", false, true, {"Max"},
         "Output quality — Palette"},
        {"WebP automatic", OutputFormat::webp, true, true, std::nullopt, 0.82, "Automatic", false, true,
         {"Balanced", "Automatic"}, automaticTip},
        {"WebP without the engine", OutputFormat::webp, true, false, std::nullopt, 0.7, "70%", true, false, {"Web"},
         "Output quality — 70%"},
        {"preset with automatic left on", OutputFormat::webp, true, true, QStringLiteral("webp-with-fallback"), 0.82,
         "82%", true, false, {"Balanced"}, "Output quality — 82%"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.reset();
        vm.reset();
        OutputPlan plan = singlePlan(c.format);
        // Automatic quality depends on the engine: the same WebP plan with automatic on reads
        // "Automatic" with it and "70%" without it, where the toggle is hidden too.
        makeWithRegistry(plan, registryWithEngine(c.engine));
        vm->setQuality(c.quality);
        if (c.automatic)
            vm->setAutoOptimize(true);
        // Activated last, so automatic quality is already on when the preset takes over. The
        // preset then shows its percentage and hides the toggle, although the setting was not
        // turned off.
        if (c.preset)
            vm->setActivePreset(PipelinePreset::builtInWithID(*c.preset));
        QualityMenu menu(*vm);
        EXPECT_EQ(menu.text(), c.label);
        EXPECT_EQ(menu.toolTip(), c.toolTip);
        EXPECT_EQ(checked(menu.menu()), c.checks);
        for (const char* title : {"Web", "Balanced", "Max"})
            EXPECT_EQ(entry(menu.menu(), QString::fromUtf8(title))->isEnabled(), c.qualityEnabled) << title;
        EXPECT_EQ(menu.automaticAction()->isVisible(), c.toggleShown);
        // The toggle's divider goes with it.
        const QList<QAction*> actions = menu.menu()->actions();
        // Index 3 is the divider after the three qualities. Hidden actions stay in actions(), so
        // the index holds whether or not the toggle shows.
        EXPECT_EQ(actions.at(3)->isSeparator() && actions.at(3)->isVisible(), c.toggleShown);
    }
}

// The menu object is built once and left open, so the checks show that it follows changes to the
// plan without being opened again.
TEST_F(Menus, QualityChoicesApplyAndFollowEditsWhileOpen)
{
    makeWithRegistry(singlePlan(OutputFormat::webp), registryWithEngine(true));
    QualityMenu menu(*vm);
    entry(menu.menu(), "Max")->trigger();
    EXPECT_DOUBLE_EQ(batch().outputPlan().quality(), 0.95);
    EXPECT_EQ(menu.text(), "95%");

    menu.menu()->popup(QPoint(0, 0));
    ASSERT_TRUE(spinUntil([&] { return menu.menu()->isVisible(); }));
    // trigger() runs the action without a click, so the popup stays open for the edits that
    // follow.
    menu.automaticAction()->trigger();
    EXPECT_TRUE(batch().outputPlan().autoOptimize());
    EXPECT_EQ(menu.text(), "Automatic");
    EXPECT_FALSE(entry(menu.menu(), "Web")->isEnabled());
    vm->setFormat(OutputFormat::jpeg); // an edit made elsewhere
    EXPECT_FALSE(menu.automaticAction()->isVisible());
    // The 95% chosen before automatic was turned on is still stored and shows again.
    EXPECT_EQ(menu.text(), "95%");
    // Automatic stays set for WebP, but JPEG has none: its qualities apply.
    for (const char* title : {"Web", "Balanced", "Max"})
        EXPECT_TRUE(entry(menu.menu(), QString::fromUtf8(title))->isEnabled()) << title;
    EXPECT_EQ(menu.toolTip(), "Output quality — 95%");
    vm->setQuality(0.7);
    EXPECT_EQ(checked(menu.menu()), (QStringList{"Web"}));
    menu.menu()->close();
}

TEST_F(Menus, SettingsEntriesAskForGeneralEachTime)
{
    make();
    // Starts on another pane, so the move to General can be seen.
    vm->setSettingsPane(SettingsPane::files);
    FormatMenu format(*vm);
    QualityMenu quality(*vm);
    // Created after the pane was set above, so it counts the three menu entries alone. The second
    // and third find General already chosen and must still send a request.
    QSignalSpy requests(vm.get(), &BatchViewModel::settingsRequestChanged);
    entry(format.menu(), "Settings…")->trigger();
    EXPECT_EQ(vm->settingsPane(), SettingsPane::general);
    entry(quality.menu(), "Settings…")->trigger();
    entry(quality.menu(), "Settings…")->trigger();
    EXPECT_EQ(requests.size(), 3) << "a fresh request each time, General or not";
}

// Choosing what is already chosen must neither report a plan change nor replace staged files,
// which would mean encoding them again.
TEST_F(Menus, RechoosingCheckedEntriesKeepsPlanAndStagedFiles)
{
    makeWithRegistry(singlePlan(OutputFormat::webp), registryWithEngine(true));
    vm->setAutoOptimize(true);
    items(2);
    completeRun();
    FormatMenu format(*vm);
    QualityMenu quality(*vm);
    // The ids of the staged outputs, in list order. Comparing two such lists shows whether the
    // same outputs are still staged.
    auto stagedFiles = [&] {
        QList<QUuid> outputs;
        for (const AssetSet& set : batch().assetSets())
            for (const Output& output : set.outputs)
                if (output.isStaged())
                    outputs.append(output.id);
        return outputs;
    };
    const QList<QUuid> before = stagedFiles();
    // With nothing staged, the later comparisons would match empty lists.
    ASSERT_EQ(before.size(), 2);
    QSignalSpy planChanges(&batch(), &Batch::outputPlanChanged);

    struct Choice {
        const char* name;
        QMenu* menu;
        QString title;
    };
    const Choice checkedChoices[] = {
        {"format", format.menu(), "WebP"},
        {"None", format.presetMenu(), "None"},
    };
    for (const Choice& c : checkedChoices) {
        SCOPED_TRACE(c.name);
        QAction* action = entry(c.menu, c.title);
        // Makes sure the entry is checked at the start. Triggering a checkable QAction can switch
        // it off, so its state is tested again afterwards.
        ASSERT_TRUE(action->isChecked());
        action->trigger();
        EXPECT_TRUE(action->isChecked());
    }
    EXPECT_EQ(planChanges.size(), 0);
    EXPECT_EQ(stagedFiles(), before);

    // A checked quality while automatic quality is off.
    vm->setAutoOptimize(false);
    // Turning automatic quality off changes the plan, so the files are staged anew and a new list
    // is taken for comparison.
    completeRun();
    const QList<QUuid> restaged = stagedFiles();
    ASSERT_EQ(restaged.size(), 2);
    // Drops what the setup itself reported, so the count below belongs to the menu entry.
    planChanges.clear();
    entry(quality.menu(), "Balanced")->trigger();
    EXPECT_EQ(planChanges.size(), 0);
    EXPECT_EQ(stagedFiles(), restaged);

    // And a preset chosen again.
    vm->setActivePreset(PipelinePreset::builtInWithID(QStringLiteral("webp-with-fallback")));
    completeRun();
    const QList<QUuid> presetStaged = stagedFiles();
    planChanges.clear();
    entry(format.presetMenu(), "WebP + JPEG")->trigger();
    EXPECT_EQ(planChanges.size(), 0);
    EXPECT_EQ(stagedFiles(), presetStaged);
    for (const AssetSet& set : batch().assetSets())
        for (const Output& output : set.outputs)
            EXPECT_TRUE(batch().previewURL(output.id)) << "staged file kept";
}

// While files are written every choice waits in the session's queue and the
// pickers keep showing the plan before it; choosing the checked entry again
// takes back an earlier choice, so the last one made is the plan in the end.
TEST_F(Menus, ChoicesWhileWritingEndWithTheLastOneMade)
{
    make(singlePlan(OutputFormat::jpeg));
    items(1);
    completeRun();
    FormatMenu format(*vm);
    QualityMenu quality(*vm);
    batch().convertStaged();
    // The choices must meet a session that is still writing; otherwise they would apply directly
    // and the queue would not be tested.
    ASSERT_TRUE(batch().activity().isWriting);

    struct Choice {
        QMenu* menu;
        QString title;
    };
    // Three pairs, each a new choice followed by the entry still shown as checked. A menu that
    // ignored a checked entry would drop "None", "JPEG" and "Balanced", and the queue would end on
    // PNG at 95% instead of JPEG at 82%.
    const Choice choices[] = {
        {format.presetMenu(), "WebP + JPEG"},
        {format.presetMenu(), "None"},
        {format.menu(), "PNG"},
        {format.menu(), "JPEG"},
        {quality.menu(), "Max"},
        {quality.menu(), "Balanced"},
    };
    for (const Choice& c : choices)
        entry(c.menu, c.title)->trigger();
    EXPECT_EQ(checked(format.menu()), (QStringList{"JPEG"})) << "the plan before the queue";
    // The plan itself has not moved either, so the menus are not merely late in showing it.
    EXPECT_EQ(batch().outputPlan().format(), OutputFormat::jpeg);

    // The queued choices apply once writing ends. One output and no preset show that "WebP + JPEG"
    // was taken back.
    ASSERT_TRUE(spinUntil([&] { return !batch().activity().isWriting; }));
    const OutputPlan& plan = batch().outputPlan();
    EXPECT_EQ(plan.activePreset(), std::nullopt);
    EXPECT_EQ(plan.outputs().size(), 1);
    EXPECT_EQ(plan.format(), OutputFormat::jpeg);
    EXPECT_DOUBLE_EQ(plan.quality(), 0.82);
    EXPECT_EQ(checked(format.menu()), (QStringList{"JPEG"}));
    EXPECT_EQ(checked(quality.menu()), (QStringList{"Balanced"}));
}

} // namespace
