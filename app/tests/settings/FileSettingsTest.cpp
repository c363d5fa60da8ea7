// SPDX-License-Identifier: MIT
#include "SettingsTestSupport.h"

#include "persistence/InterfaceKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using namespace dorvtest;
using Files = SettingsFixture;

// Opens the settings window on its Files pane for a given output plan, works the pane's controls
// and compares them with the plan held by the batch. The fixture shared by the tests holds the
// window, the view model, the defaults and a chooser that stands in for the folder dialog. A test
// calls makeWith with its plan first and openWindow after it. What the chooser's answer holds
// decides whether a request is answered at once or stays pending for the test to finish. folderURL
// creates the folder on disk before returning its URL, so the folders handed to the pane exist.
QUrl folderURL(const std::filesystem::path& path)
{
    std::filesystem::create_directories(path);
    return QUrl::fromLocalFile(QString::fromStdString(path.native()));
}

// "Save to", its disabled choice and its note follow the plan.
TEST_F(Files, DestinationsFollowThePlan)
{
    struct Case {
        const char* name;
        OutputPlan plan;
        DestinationChoice shown;
        bool overwriteOffered;
    };
    // Overwrite is offered for a plan with one output, whichever destination is current, and
    // withdrawn for the preset with two.
    const Case cases[] = {
        {"alongside", singlePlan(), DestinationChoice::alongside, true},
        {"overwrite", singlePlan(OutputFormat::jpeg, OutputDestination::overwrite()), DestinationChoice::overwrite,
         true},
        {"folder", singlePlan(OutputFormat::jpeg, OutputDestination::folder(folderURL(dir / "Out"))),
         DestinationChoice::folder, true},
        {"two outputs", presetPlan(QStringLiteral("webp-with-fallback")), DestinationChoice::alongside, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case's window goes before makeWith brings in the next plan, so no case reads
        // widgets built for another.
        view.reset();
        makeWith(c.plan);
        FileSettings& pane = *openWindow(SettingsPane::files).files();
        // The index is compared with the choice's integer value, so the entries of the box must
        // stay in the order of those values.
        EXPECT_EQ(pane.saveTo()->currentIndex(), int(c.shown));
        EXPECT_EQ(pane.saveTo()->currentText(), c.shown.title());
        EXPECT_EQ(pane.isChoiceEnabled(DestinationChoice::overwrite), c.overwriteOffered);
        EXPECT_TRUE(pane.isChoiceEnabled(DestinationChoice::alongside));
        EXPECT_TRUE(pane.isChoiceEnabled(DestinationChoice::folder));
        // The note explains why overwrite is missing, so it is hidden exactly when overwrite is
        // offered.
        EXPECT_EQ(pane.overwriteNote()->isHidden(), c.overwriteOffered);
        EXPECT_EQ(pane.isFolderRowShown(), c.shown == DestinationChoice::folder);
        if (c.shown == DestinationChoice::folder) {
            // The button shows the folder's own name, not its path.
            EXPECT_EQ(pane.folderButton()->text(), QStringLiteral("Out"));
        }
    }
}

TEST_F(Files, SaveToSitsLevelWithTheChoiceAboveTheNote)
{
    makeWith(presetPlan(QStringLiteral("webp-with-fallback")));
    FileSettings& pane = *openWindow(SettingsPane::files).files();
    // The plan has two outputs so that the note shows. Without it the cell would be a single line,
    // and the check below could not tell the first line from the middle of the cell.
    ASSERT_FALSE(pane.overwriteNote()->isHidden());
    expectLabelLevelWith(&pane, QStringLiteral("Save to"), pane.saveTo());
}

// "Chosen folder" without a folder asks for one: a cancel leaves the
// picker on the previous choice, a choice names the folder; the "Folder"
// button asks again and replaces it.
TEST_F(Files, ChoosingTheFolder)
{
    makeWith(singlePlan());
    FileSettings& pane = *openWindow(SettingsPane::files).files();
    QComboBox* saveTo = pane.saveTo();

    // An answer that holds no URL is a cancel given at once. It differs from an answer that has
    // been reset, which leaves the chooser open.
    chooser.answer = std::optional<QUrl>();
    // One step down from alongside lands on the folder choice, and that alone brings up the
    // chooser.
    QTest::keyClick(saveTo, Qt::Key_Down);
    EXPECT_EQ(chooser.presentations, 1);
    EXPECT_FALSE(vm->isFolderPickerPresented());
    EXPECT_EQ(batch().outputPlan().destination(), OutputDestination::alongside());
    // The box has to return to alongside after the cancel, also because the next Down key starts
    // from there.
    EXPECT_EQ(saveTo->currentIndex(), int(DestinationChoice::alongside));
    EXPECT_FALSE(pane.isFolderRowShown());

    const QUrl first = folderURL(dir / "Exports");
    chooser.answer = first;
    QTest::keyClick(saveTo, Qt::Key_Down);
    EXPECT_EQ(chooser.presentations, 2);
    EXPECT_EQ(batch().outputPlan().destination(), OutputDestination::folder(first));
    // Access to the chosen folder is started exactly once, though the choice passes through the
    // chooser, the plan and the pane.
    EXPECT_EQ(access->starts.value(first), 1);
    EXPECT_EQ(saveTo->currentIndex(), int(DestinationChoice::folder));
    EXPECT_TRUE(pane.isFolderRowShown());
    EXPECT_EQ(pane.folderButton()->text(), QStringLiteral("Exports"));

    // The name holds an ampersand on purpose: in button text a single one marks a mnemonic and is
    // not drawn, so it must be doubled to show as "Web & Print".
    const QUrl second = folderURL(dir / "Web & Print");
    chooser.answer = second;
    // The box already stands on the folder choice and cannot ask again by a change, so the button
    // asks directly.
    QTest::mouseClick(pane.folderButton(), Qt::LeftButton);
    EXPECT_EQ(chooser.presentations, 3);
    EXPECT_EQ(batch().outputPlan().destination(), OutputDestination::folder(second));
    EXPECT_EQ(pane.folderButton()->text(), QStringLiteral("Web && Print"));
    EXPECT_FALSE(vm->isFolderPickerPresented());
}

// Every close of the chooser lowers the flag, so the next click opens it
// again; an empty answer is a cancel.
TEST_F(Files, EveryCloseLowersThePickerFlag)
{
    const OutputDestination before = OutputDestination::folder(folderURL(dir / "Out"));
    makeWith(singlePlan(OutputFormat::jpeg, before));
    FileSettings& pane = *openWindow(SettingsPane::files).files();

    // With no answer set, the chooser stays open and its callback waits in pending.
    chooser.answer.reset();
    QTest::mouseClick(pane.folderButton(), Qt::LeftButton);
    EXPECT_TRUE(vm->isFolderPickerPresented());
    // A second click while it is open opens nothing more.
    QTest::mouseClick(pane.folderButton(), Qt::LeftButton);
    EXPECT_EQ(chooser.presentations, 1);

    // Both ways of building an empty URL must count as a cancel and leave the earlier folder in
    // the plan.
    for (const QUrl& empty : {QUrl(), QUrl::fromLocalFile(QString())}) {
        ASSERT_TRUE(chooser.pending);
        // The callback is taken out of pending before it runs, so the click at the end of the pass
        // can store a new one for the next pass to find.
        std::exchange(chooser.pending, {})(empty);
        EXPECT_FALSE(vm->isFolderPickerPresented());
        EXPECT_EQ(batch().outputPlan().destination(), before);
        QTest::mouseClick(pane.folderButton(), Qt::LeftButton);
    }
    // One presentation before the loop and one at the end of each of its two passes; the refused
    // second click adds none.
    EXPECT_EQ(chooser.presentations, 3);
}

// Every edit is applied and cleaned by the session; the field keeps what is
// typed until the edit ends, then shows what was stored.
TEST_F(Files, SuffixIsCleanedByTheSession)
{
    struct Case {
        QString typed;
        QString stored;
    };
    // Slash and colon are removed, the length is cut from 41 to 40 characters, and a space is
    // dropped at the end but kept inside.
    const Case cases[] = {
        {QStringLiteral("a/b:c"), QStringLiteral("abc")},
        {QString(41, QLatin1Char('x')), QString(40, QLatin1Char('x'))},
        {QStringLiteral("web "), QStringLiteral("web")},
        {QStringLiteral("web 2x"), QStringLiteral("web 2x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        view.reset();
        makeWith(singlePlan());
        QLineEdit* field = openWindow(SettingsPane::files).files()->suffix();
        EXPECT_EQ(field->placeholderText(), QStringLiteral("none"));
        field->setFocus();
        QTest::keyClicks(field, c.typed);
        // The stored suffix is clean after each key while the field keeps the raw text. This is
        // what lets "web 2x" be typed: after "web " the plan holds "web", but the space is still
        // in the field when "2x" follows. Writing the stored text back on each key would give
        // "web2x".
        EXPECT_EQ(batch().outputPlan().filenameSuffix(), c.stored);
        EXPECT_EQ(field->text(), c.typed);
        EXPECT_EQ(field->cursorPosition(), c.typed.size());
        // Return ends the edit, and only then does the field take over the stored text.
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(field->text(), c.stored);
    }
}

// Closing the window ends the edit too.
TEST_F(Files, ClosingShowsTheStoredSuffix)
{
    makeWith(singlePlan());
    SettingsView& window = openWindow(SettingsPane::files);
    QLineEdit* field = window.files()->suffix();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("-2x "));
    window.close();
    // The field is read after the close, so closing must leave the window's widgets alive.
    EXPECT_EQ(field->text(), QStringLiteral("-2x"));
}

TEST_F(Files, InstantConvertIsStoredAtOnce)
{
    makeWith(singlePlan());
    FileSettings& pane = *openWindow(SettingsPane::files).files();
    EXPECT_EQ(pane.instantConvert()->text(), QStringLiteral("Convert immediately on drop"));
    EXPECT_EQ(pane.instantNote()->text(),
              QStringLiteral("Alt-drop inverts this for one batch. Never applies when overwriting originals."));
    // One click has to reach both the view model and the saved defaults, without waiting for the
    // window to close.
    clickCheckBox(pane.instantConvert());
    EXPECT_TRUE(vm->instantConvert());
    EXPECT_TRUE(defaults->value(QString::fromLatin1(InterfaceKeys::instantConvert)).toBool());
    // The other direction: a change made in the view model shows in the open pane.
    vm->setInstantConvert(false);
    EXPECT_FALSE(pane.instantConvert()->isChecked());
}

} // namespace
