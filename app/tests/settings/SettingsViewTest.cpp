// SPDX-License-Identifier: MIT
#include "SettingsTestSupport.h"

#include "ExportFolderChooser.h"

#include "persistence/DefaultsKeys.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>

namespace {

using namespace dorvtest;
using Pane = SettingsPane;
using Window = SettingsFixture;

TEST(SettingsPane, RawValuesRoundTrip)
{
    for (Pane pane : SettingsView::allPanes())
        EXPECT_EQ(SettingsView::paneFromRawValue(SettingsView::rawValue(pane)), pane);
    EXPECT_EQ(SettingsView::paneFromRawValue(QStringLiteral("General")), std::nullopt);
    EXPECT_EQ(SettingsView::paneFromRawValue(QString()), std::nullopt);
}

struct TabClickCase {
    const char* name;
    bool reduceMotion;
    Pane clicked;
    bool hiddenAtOnce;
};

// A tab click only requests its pane; the window then shows it, hiding the
// panes while the height springs unless motion is reduced or nothing
// changes.
TEST_F(Window, TabClicks)
{
    const TabClickCase cases[] = {
        {"shown tab", false, Pane::general, false},
        {"other tab", false, Pane::files, true},
        {"reduced motion", true, Pane::presets, false},
    };
    for (const TabClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        view.reset();
        reduceMotion.setOn(c.reduceMotion);
        makeWith(singlePlan());
        SettingsView& window = openWindow();
        const int token = window.switchToken();

        clickTab(c.clicked);
        EXPECT_EQ(vm->settingsPane(), c.clicked);
        EXPECT_EQ(window.displayedPane(), c.clicked);
        EXPECT_EQ(window.tabs()->currentIndex(), static_cast<int>(c.clicked));
        EXPECT_EQ(window.isSwitchingPanes(), c.hiddenAtOnce);
        EXPECT_EQ(allPanesHidden(), c.hiddenAtOnce);
        EXPECT_EQ(allPanesShown(), !c.hiddenAtOnce);
        EXPECT_EQ(window.switchToken(), c.hiddenAtOnce ? token + 1 : token);

        settle();
        EXPECT_TRUE(allPanesShown());
        EXPECT_EQ(window.width(), SettingsView::windowWidth);
        EXPECT_EQ(window.height(), window.windowHeightFor(c.clicked));
    }
}

// The first switch's end does not show the panes while the second runs.
TEST_F(Window, SecondSwitchEndsTheHiding)
{
    makeWith(singlePlan());
    SettingsView& window = openWindow();
    // A stalled machine may end the first switch before the second click;
    // then the pair is tried again from General.
    for (int attempt = 0; attempt < 3; ++attempt) {
        clickTab(Pane::presets);
        QTest::qWait(150);
        if (!window.isSwitchingPanes()) {
            clickTab(Pane::general);
            settle();
            continue;
        }
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        clickTab(Pane::files);
        EXPECT_TRUE(allPanesHidden());
        spinUntil([&] { return !window.isSwitchingPanes(); });
        // A late event loop can only make this longer.
        EXPECT_GE(sinceSecond.elapsed(), 300);
        EXPECT_TRUE(allPanesShown());
        EXPECT_EQ(window.displayedPane(), Pane::files);
        return;
    }
    ADD_FAILURE() << "the first switch never lasted past 150 ms";
}

// Ctrl+Tab goes through the requested pane too.
TEST_F(Window, KeyboardTabChangeRequestsThePane)
{
    reduceMotion.setOn(true);
    makeWith(singlePlan());
    SettingsView& window = openWindow();
    QTest::keyClick(window.tabs(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(vm->settingsPane(), Pane::presets);
    EXPECT_EQ(window.displayedPane(), Pane::presets);
}

// "Settings…" while the window shows Presets: General again, animated, and
// the window comes forward.
TEST_F(Window, RequestWhileOpenAnimatesToGeneral)
{
    makeWith(singlePlan());
    SettingsView& window = openWindow();
    clickTab(Pane::presets);
    settle();

    // What the toolbar and the menus do, then the shell's answer.
    if (vm->settingsPane() != Pane::general)
        vm->setSettingsPane(Pane::general);
    vm->setSettingsRequest(QUuid::createUuid());
    window.open();

    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.displayedPane(), Pane::general);
    EXPECT_TRUE(window.isSwitchingPanes());
    spinUntil([&] { return QApplication::activeWindow() == &window; });
    settle();
    EXPECT_EQ(window.height(), window.windowHeightFor(Pane::general));
}

// A pane requested while the window is closed is shown at once on opening.
TEST_F(Window, PaneRequestedWhileClosedShowsAtOnce)
{
    makeWith(singlePlan());
    SettingsView& window = openWindow();
    window.close();
    ASSERT_FALSE(window.isVisible());

    vm->setSettingsPane(Pane::files);
    window.open();
    EXPECT_EQ(window.displayedPane(), Pane::files);
    EXPECT_FALSE(window.isSwitchingPanes());
    EXPECT_TRUE(allPanesShown());
    EXPECT_EQ(window.height(), window.windowHeightFor(Pane::files));
}

// 460 wide on every pane, as tall as the shown pane with nothing cut off,
// and the top edge stays where it was.
TEST_F(Window, RequestRestoresAMinimizedWindow)
{
    makeWith(singlePlan());
    SettingsView& window = openWindow();
    window.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(window.isMinimized());

    vm->setSettingsPane(Pane::presets);
    window.open();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized()) << "a request brings the window back on screen";
    EXPECT_EQ(window.displayedPane(), Pane::presets);
}

TEST_F(Window, SizedToTheShownPaneWithTheTopKept)
{
    makeWith(singlePlan());
    SettingsView& window = openWindow();
    const int top = window.geometry().top();
    QSet<int> heights;
    for (Pane pane : {Pane::presets, Pane::files, Pane::updates, Pane::general, Pane::updates}) {
        SCOPED_TRACE(SettingsView::rawValue(pane).toStdString());
        clickTab(pane);
        settle();
        EXPECT_EQ(window.width(), SettingsView::windowWidth);
        EXPECT_EQ(window.height(), window.windowHeightFor(pane));
        EXPECT_EQ(window.geometry().top(), top);
        QWidget* page = window.tabs()->currentWidget();
        EXPECT_GE(page->height(), page->heightForWidth(page->width()));
        heights.insert(window.height());
    }
    // The panes differ in height, so the window really followed them.
    EXPECT_GE(heights.size(), 3);
}

// Rows that come and go resize the window while it shows their pane.
TEST_F(Window, FollowsThePaneWhenRowsChange)
{
    makeWith(singlePlan(OutputFormat::webp), testRegistry());
    SettingsView& window = openWindow();
    const int before = window.height();
    vm->setAutoOptimize(true);
    spinUntil([&] { return window.height() == window.windowHeightFor(Pane::general); });
    EXPECT_GT(window.height(), before);
}

// Looking at every pane edits nothing: the slider would round 0.8234.
TEST_F(Window, VisitingEveryPaneChangesNothing)
{
    OutputPlan plan(OutputFormat::jpeg, 0.8234, 1234, QStringLiteral("-x"), OutputDestination::alongside());
    makeWith(plan);
    SettingsView& window = openWindow();
    for (Pane pane : {Pane::presets, Pane::files, Pane::updates, Pane::general}) {
        clickTab(pane);
        settle();
        // Focus passes through the fields, as a Tab key would.
        for (QLineEdit* field : window.paneContent(pane)->findChildren<QLineEdit*>()) {
            field->setFocus();
            window.tabs()->setFocus();
        }
    }
    window.close();
    EXPECT_EQ(batch().outputPlan(), plan);
    EXPECT_EQ(batch().outputPlan().quality(), 0.8234);
    EXPECT_FALSE(defaults->contains(QString::fromLatin1(DefaultsKeys::outputPlan)));
}

// The interim Updates pane, or the one handed in.
TEST_F(Window, UpdatesPaneComesFromOutside)
{
    makeWith(singlePlan());
    auto* updates = new QLabel(QStringLiteral("updater"));
    SettingsView window(*vm, reduceMotion, updates, chooser.function());
    EXPECT_EQ(window.paneContent(Pane::updates), updates);
    EXPECT_EQ(window.tabs()->tabText(static_cast<int>(Pane::updates)), QStringLiteral("Updates"));
}

TEST(ExportFolderChooserDialog, ChoosesOneFolder)
{
    const auto dialog = ExportFolderChooser::makeDialog(nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
}

} // namespace
