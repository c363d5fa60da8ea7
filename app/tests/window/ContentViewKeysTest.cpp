// SPDX-License-Identifier: MIT
#include "ContentViewTestSupport.h"

#include "AboutBox.h"
#include "ExportFolderChooser.h"
#include "UpdateAlerts.h"
#include "WidgetDialogs.h"
#include "WindowChrome.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>

#include <fstream>

namespace {

using namespace dorvtest;
using ContentViewKeys = ContentViewFixture;

// A browser whose focused rows need Return and Enter themselves.
class ClaimsReturn final : public QWidget {
public:
    // Strong focus lets both Tab and a click bring the keyboard here, as in a real list.
    ClaimsReturn() { setFocusPolicy(Qt::StrongFocus); }
    int presses = 0;

protected:
    bool event(QEvent* event) override
    {
        // Qt sends ShortcutOverride before it looks for a matching shortcut. Accepting it makes Qt
        // deliver the key as an ordinary press, so the window's shortcut stays quiet and
        // keyPressEvent counts the key instead.
        if (event->type() == QEvent::ShortcutOverride) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                event->accept();
                return true;
            }
        }
        return QWidget::event(event);
    }
    // Counts a press of whatever key arrives and does not call the base class, which would ignore
    // the event and let it travel on to the parent.
    void keyPressEvent(QKeyEvent*) override { ++presses; }
};

// An output still in the Writing state counts too, so a conversion that has just begun is caught
// before its file is finished. An empty batch gives false.
bool anyWritten(const Batch& batch)
{
    for (const AssetSet& set : batch.assetSets())
        for (const Output& output : set.outputs)
            if (output.isWritten() || output.state.is<OutputState::Writing>())
                return true;
    return false;
}

TEST_F(ContentViewKeys, ReturnAndEnterConvertOnlyWhileConvertShows)
{
    make();
    // Stays null until the factory below has run, so the window has to be made before claimer is
    // used.
    ClaimsReturn* claimer = nullptr;
    makeBrowser = [&](BatchViewModel&, ContentView&) { return claimer = new ClaimsReturn; };
    makeWindow();
    showWindow();
    importAndWait({fileURL(image("a.png")), fileURL(image("b.png"))});
    settle();
    // Staging: no Convert, so no default action.
    window->setFocus();
    // The focus is on the window itself, so the browser cannot claim this Return. Nothing is
    // written because the run is only completed further down.
    press(Qt::Key_Return);
    EXPECT_FALSE(anyWritten(batch()));
    completeRun();
    settle();
    ASSERT_TRUE(window->statusBar()->convertButton()->isVisible());

    // The focused browser claims the key.
    claimer->setFocus();
    // Convert shows by now, so the claim alone keeps this Return from converting.
    press(Qt::Key_Return);
    EXPECT_EQ(claimer->presses, 1);
    EXPECT_FALSE(anyWritten(batch()));

    // Under the preview the status bar is out of reach.
    vm->openPreview();
    settle();
    ASSERT_TRUE(window->preview());
    press(Qt::Key_Enter);
    EXPECT_FALSE(anyWritten(batch()));
    // Escape has to close the preview first, or the Enter below would still be kept from the
    // status bar.
    press(Qt::Key_Escape);
    ASSERT_FALSE(vm->isPreviewPresented());

    // Focus leaves the claiming browser, so this Enter reaches the window's default action and the
    // first output gets written.
    window->setFocus();
    press(Qt::Key_Enter);
    spinUntil([&] { return !batch().activity().isWriting; });
    EXPECT_TRUE(batch().assetSets().at(0).outputs.at(0).isWritten());
}

TEST_F(ContentViewKeys, HiddenKeysFollowThePreview)
{
    make();
    makeWindow();
    showWindow();
    // Empty list: Space opens nothing.
    window->setFocus();
    press(Qt::Key_Space);
    EXPECT_FALSE(vm->isPreviewPresented());

    // The ids in list order; selectedAfter in the steps is an index into this list.
    const QList<QUuid> listed = items(3);
    settle();
    // One key stroke and the state expected after it. The selection is checked on every step, also
    // while no preview is open.
    struct Step {
        int key;
        bool repeat;
        bool presentedAfter;
        int selectedAfter;
    };
    // Each step from the state the one before left.
    const Step steps[] = {
        {Qt::Key_Space, false, true, 0},                                   // opens on the selected item
        {Qt::Key_Space, true, true, 0},                                    // held: no flip
        {Qt::Key_Right, false, true, 1},                                   // steps
        {Qt::Key_Right, false, true, 2}, {Qt::Key_Right, false, true, 2},  // never past the end
        {Qt::Key_Left, false, true, 1},  {Qt::Key_Space, false, false, 1}, // closes
        {Qt::Key_Space, true, false, 1},                                   // held: stays closed
        {Qt::Key_Left, false, false, 1},                                   // no preview, no arrows of its own
        {Qt::Key_Space, false, true, 1}, {Qt::Key_Escape, false, false, 1}, {Qt::Key_Escape, false, false, 1},
    };
    // Fixes the starting point at index 0, so the arrows can be traced: Right gives 1, Right gives
    // 2, a third Right stays at 2, Left gives 1.
    vm->select(listed.at(0), SelectionMode::replace);
    int i = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "step " << i++);
        // Keys go where the user left the focus: the window, or the preview.
        QWidget* target = window->preview() ? window->preview() : window.get();
        target->setFocus();
        // simulateEvent sends the text exactly as given, so Space has to bring its own character.
        // The other keys here type nothing.
        const QString text = step.key == Qt::Key_Space ? QStringLiteral(" ") : QString();
        // simulateEvent is used because it takes the auto-repeat flag, which tells a held key from
        // a new press.
        QTest::simulateEvent(target, true, step.key, Qt::NoModifier, text, step.repeat);
        QTest::simulateEvent(target, false, step.key, Qt::NoModifier, text, step.repeat);
        settle();
        EXPECT_EQ(vm->isPreviewPresented(), step.presentedAfter);
        EXPECT_EQ(vm->selectedItemID(), listed.at(step.selectedAfter));
        // One live Space at a time, or neither would fire.
        int liveSpaces = 0;
        // Adds one for a shortcut that is both enabled and bound to Space. With two enabled on one
        // key Qt emits activatedAmbiguously instead of activated.
        for (QShortcut* shortcut : window->hiddenKeys())
            liveSpaces += shortcut->isEnabled() && shortcut->key() == QKeySequence(Qt::Key_Space);
        EXPECT_EQ(liveSpaces, 1);
        EXPECT_EQ(window->toolBar()->isVisible(), !step.presentedAfter);
    }
}

// Reads the file byte for byte; binary mode keeps line endings as they are. A file that cannot be
// opened gives an empty string, so a caller who must tell missing from empty has to check that the
// file exists.
std::string contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ContentViewKeys, OverwriteQuestionDefaultsToCancel)
{
    make(singlePlan(OutputFormat::jpeg, OutputDestination::overwrite()));
    makeWindow();
    showWindow();
    const auto source = image("photo.png");
    // Taken before anything can be converted, as the measure for every later check that the source
    // is untouched.
    const std::string original = contents(source);
    importAndWait({fileURL(source)});
    completeRun();
    settle();

    // Raises the question with Return and hands back its dialog. It uses EXPECT because the fatal
    // ASSERT macros work only in functions returning void, so callers must check the result for
    // null before using it.
    const auto ask = [&] {
        // The window is key again once the question has gone.
        QApplication::setActiveWindow(window.get());
        window->setFocus();
        press(Qt::Key_Return);
        // The dialog is tested for null before its visibility, since it may not exist yet when the
        // wait begins.
        spinUntil([&] { return window->overwriteDialog() && window->overwriteDialog()->isVisible(); });
        QMessageBox* dialog = window->overwriteDialog();
        EXPECT_TRUE(dialog);
        return dialog;
    };
    struct Answer {
        const char* name;
        int key;
        bool repeat;
    };
    // A Return still held from raising the question could repeat into the dialog, so the repeated
    // key has to cancel just as a fresh one does.
    for (const Answer& answer : {Answer{"Return", Qt::Key_Return, false}, Answer{"held Return", Qt::Key_Return, true},
                                 Answer{"Escape", Qt::Key_Escape, false}}) {
        SCOPED_TRACE(answer.name);
        QMessageBox* dialog = ask();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->text(), "Overwrite the original files?");
        EXPECT_EQ(dialog->informativeText(),
                  "Each source file will be replaced by its converted version. This can't be undone.");
        EXPECT_EQ(dialog->defaultButton()->text(), "Cancel");
        // Return acts on the focused button, so being the default is not enough: the focus must be
        // on Cancel as well.
        EXPECT_EQ(QApplication::focusWidget(), dialog->defaultButton());
        QTest::simulateEvent(QApplication::focusWidget(), true, answer.key, Qt::NoModifier, QString(), answer.repeat);
        settle();
        // Cancelling removes both the dialog and the request behind it but keeps the output
        // staged. That is what lets the next round ask again.
        EXPECT_FALSE(window->overwriteDialog());
        EXPECT_FALSE(batch().overwriteRequest());
        EXPECT_TRUE(batch().assetSets().at(0).outputs.at(0).isStaged());
        EXPECT_EQ(contents(source), original);
    }

    // A plan change clears the request and closes the question.
    ASSERT_TRUE(ask());
    vm->setQuality(0.5);
    settle();
    EXPECT_FALSE(window->overwriteDialog());
    // The quality has changed, so a new run must complete before Return can raise the question
    // again.
    completeRun();
    settle();

    QMessageBox* dialog = ask();
    ASSERT_TRUE(dialog);
    // Found by its text, since Return and Escape both lead to Cancel. It stays null if no button
    // has that text.
    QAbstractButton* overwrite = nullptr;
    for (QAbstractButton* button : dialog->buttons())
        if (button->text() == "Overwrite Originals")
            overwrite = button;
    ASSERT_TRUE(overwrite);
    overwrite->click();
    // Both must be over: the request answered and the writing finished.
    spinUntil([&] { return !batch().activity().isWriting && !batch().overwriteRequest(); });
    settle();
    EXPECT_FALSE(window->overwriteDialog());
    EXPECT_TRUE(batch().assetSets().at(0).outputs.at(0).isWritten());
    // The converted file is a JPEG while the source is named photo.png, so the original may be
    // gone or may hold other bytes. Only a source that still exists with its old contents fails.
    EXPECT_FALSE(std::filesystem::exists(source) && contents(source) == original);
}

// Each window says what it is for, once and whole: the window system adds
// no application name, and the overwrite question is wide enough for its
// title.
TEST_F(ContentViewKeys, WindowTitlesSayWhatEachWindowIsFor)
{
    // The overwrite destination is needed here because only then does Return raise the question
    // whose title is checked.
    make(singlePlan(OutputFormat::jpeg, OutputDestination::overwrite()));
    makeWindow();
    showWindow();
    importAndWait({fileURL(image("photo.png"))});
    completeRun();
    settle();
    QApplication::setActiveWindow(window.get());
    window->setFocus();
    press(Qt::Key_Return);
    spinUntil([&] { return window->overwriteDialog() && window->overwriteDialog()->isVisible(); });
    QMessageBox* overwrite = window->overwriteDialog();
    ASSERT_TRUE(overwrite);
    EXPECT_GE(overwrite->width(), WindowChrome::widthForTitle(overwrite->windowTitle(), overwrite->font()));
    // The display name falls back to the application name while unset, so equality shows that no
    // different name was set that could be added to titles.
    EXPECT_TRUE(QGuiApplication::applicationDisplayName() == QGuiApplication::applicationName());

    // The order must match the expected list below, since the two lists are compared entry by
    // entry.
    const QStringList titles{
        window->windowTitle(),
        overwrite->windowTitle(),
        ExportFolderChooser::makeDialog(window.get())->windowTitle(),
        WidgetDialogs::makeWritingAlert()->windowTitle(),
        WidgetDialogs::makeAccessDialog(QUrl::fromLocalFile(QStringLiteral("/tmp")))->windowTitle(),
        UpdateAlerts::makeChecking()->windowTitle(),
        AboutBox::make(HelpView::Environment::current(), window.get())->windowTitle(),
    };
    EXPECT_EQ(titles, (QStringList{"Dorv", "Overwrite the original files?", "Choose a Folder for Converted Files",
                                   "Quit Dorv", "Grant Access to a Folder", "Software Update", "About Dorv"}));
    EXPECT_EQ(WidgetDialogs::makeDiscardAlert()->windowTitle(), "Quit Dorv");
    // Cancels the question still open from above, so the test does not end with a dialog waiting.
    press(Qt::Key_Escape);
}

} // namespace
