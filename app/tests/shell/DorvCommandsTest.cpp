// SPDX-License-Identifier: MIT
#include "ShellTestSupport.h"

#include "OpenedURLs.h"

#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>

namespace {

using namespace dorvtest;
using MenuCommands = ShellFixture;

// Drives a whole app, with the fake runner behind it, through its menu bar and checks the
// commands' titles, order, shortcuts, enabled states and effects. The title sets feed the
// enabled-state test, which works out what to expect from them and from each session state's own
// set, so a title left out of the full list goes unchecked there. Tests build the app first, make
// a window key where focus matters, and only then fill the session. Imports, encodes and writes
// end asynchronously: a test either waits for them or reads the state before the event loop turns
// again.
const QStringList allTitles{"Open…",
                            "Open Recent",
                            "Preview",
                            "Show in File Manager",
                            "Remove from List",
                            "Convert",
                            "Retry Failed",
                            "Cancel Encoding",
                            "Clear List",
                            "Close Window",
                            "Quit",
                            "Undo Convert",
                            "Paste",
                            "Copy",
                            "Copy Snippet",
                            "Paste Files",
                            "Select All",
                            "Deselect All",
                            "Settings…",
                            "Dorv Help"};
// Enabled only while the main window is key.
const QSet<QString> itemTitles{"Preview", "Show in File Manager", "Remove from List", "Paste",
                               "Copy",    "Copy Snippet",         "Select All",       "Deselect All"};
// Expected enabled in every session state and behind each of the three windows. Open Recent is
// neither here nor in any state's own set, so the enabled-state test expects it disabled
// throughout.
const QSet<QString> alwaysTitles{"Open…", "Close Window", "Quit", "Paste Files", "Settings…", "Dorv Help"};

TEST_F(MenuCommands, MenusHoldTheCommandsInOrder)
{
    // The window is not shown here: titles, order and shortcuts can be read from the actions
    // alone.
    DorvApp& shell = makeApp();
    QMenuBar& bar = *shell.mainWindow().menuBar();
    QStringList menus;
    for (QAction* menu : bar.actions())
        menus.append(menu->text());
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&Help"}));

    // A separator becomes a dash, so the grouping is compared along with the order. A submenu such
    // as Open Recent counts as one entry by its title; its contents are not walked.
    auto titles = [](QMenu* menu) {
        QStringList list;
        for (QAction* action : menu->actions())
            list.append(action->isSeparator() ? QStringLiteral("—") : action->text());
        return list;
    };
    EXPECT_EQ(titles(bar.actions().at(0)->menu()),
              (QStringList{"Open…", "Open Recent", "—", "Preview", "Show in File Manager", "Remove from List", "—",
                           "Convert", "Retry Failed", "Cancel Encoding", "Clear List", "—", "Close Window", "Quit"}));
    EXPECT_EQ(titles(bar.actions().at(1)->menu()),
              (QStringList{"Undo Convert", "—", "Paste", "Copy", "Copy Snippet", "Paste Files", "—", "Select All",
                           "Deselect All", "—", "Settings…"}));
    EXPECT_EQ(titles(bar.actions().at(2)->menu()), (QStringList{"Dorv Help", "Check for Updates…", "—", "About Dorv"}));

    // The full shortcut list is compared, so an extra shortcut fails as well as a missing one. The
    // empty list for Retry Failed asserts that it has none.
    const std::pair<const char*, QList<QKeySequence>> keys[] = {
        {"Open…", {QKeySequence(Qt::CTRL | Qt::Key_O)}},
        {"Preview", {QKeySequence(Qt::CTRL | Qt::Key_Y)}},
        {"Show in File Manager", {QKeySequence(Qt::CTRL | Qt::Key_R)}},
        {"Remove from List", {QKeySequence(Qt::CTRL | Qt::Key_Backspace)}},
        {"Convert", {QKeySequence(Qt::CTRL | Qt::Key_Return)}},
        {"Retry Failed", {}},
        {"Cancel Encoding", {QKeySequence(Qt::CTRL | Qt::Key_Period)}},
        {"Clear List", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)}},
        {"Close Window", {QKeySequence(Qt::CTRL | Qt::Key_W)}},
        {"Quit", {QKeySequence(Qt::CTRL | Qt::Key_Q)}},
        {"Undo Convert", {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z)}},
        {"Paste", {QKeySequence(Qt::CTRL | Qt::Key_V)}},
        {"Copy", {QKeySequence(Qt::CTRL | Qt::Key_C)}},
        {"Copy Snippet", {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C)}},
        {"Paste Files", {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V)}},
        {"Select All", {QKeySequence(Qt::CTRL | Qt::Key_A)}},
        {"Deselect All", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)}},
        {"Settings…", {QKeySequence(Qt::CTRL | Qt::Key_Comma)}},
        {"Dorv Help", {QKeySequence(Qt::CTRL | Qt::Key_Question), QKeySequence(Qt::Key_F1)}},
    };
    for (const auto& [title, sequence] : keys) {
        SCOPED_TRACE(title);
        EXPECT_EQ(command(title).shortcuts(), sequence);
        // A window shortcut fires only while its own window is active, an application shortcut
        // from any window of the app. That is why Ctrl+A must not reach the list from Settings
        // while Ctrl+Shift+K does.
        EXPECT_EQ(command(title).shortcutContext(),
                  itemTitles.contains(title) ? Qt::WindowShortcut : Qt::ApplicationShortcut);
    }
}

// The window that is made key before a session state is arranged.
enum class Key { main, settings, help };

TEST_F(MenuCommands, EnabledStatesFollowSessionAndKeyWindow)
{
    struct State {
        const char* name;
        // Receives the fixture as an argument, and runs once the app exists and the chosen window
        // is key.
        std::function<void(MenuCommands&)> arrange;
        QSet<QString> enabledWithMainKey; // besides the commands always enabled
    };
    // Completes just the first item's jobs in the latest run. With two items the second is still
    // outstanding, so the session has a staged output and is processing at the same time. The wait
    // is needed because the runner's events reach the batch through the event loop.
    auto stageFirstOf = [](MenuCommands& t) {
        const QUuid first = t.ids().at(0);
        for (const EncodeJob& job : t.runner->runs.last().jobs)
            if (job.id == first)
                t.completeJob(job);
        spinUntil([&] { return t.batch().assetSets().at(0).outputs.at(0).isStaged(); });
    };
    const State states[] = {
        {"empty", [](MenuCommands&) {}, {"Paste"}},
        {"importing",
         [](MenuCommands& t) {
             // The first item's encode is left unfinished, which is why Cancel Encoding is
             // expected. Nothing waits after the second import starts, so it is still counted when
             // the commands are read.
             t.items(1);
             t.batch().importURLs({fileURL(t.image("late.png"))}, ImportBehavior::stageOnly);
         },
         {"Paste", "Preview", "Show in File Manager", "Cancel Encoding", "Copy", "Select All", "Deselect All"}},
        {"processing",
         [&](MenuCommands& t) {
             t.items(2);
             stageFirstOf(t);
         },
         {"Paste", "Preview", "Show in File Manager", "Cancel Encoding", "Copy", "Copy Snippet", "Select All",
          "Deselect All"}},
        {"paused",
         [&](MenuCommands& t) {
             t.items(2);
             stageFirstOf(t);
             // Ends the processing state by cancelling the second item. Cancel Encoding goes,
             // Remove from List and Clear List come back, but one staged item out of two is not
             // enough for Convert.
             t.batch().cancelEncoding();
         },
         {"Paste", "Preview", "Show in File Manager", "Remove from List", "Clear List", "Copy", "Copy Snippet",
          "Select All", "Deselect All"}},
        {"staged",
         [](MenuCommands& t) {
             t.items(2);
             t.completeRun();
         },
         {"Paste", "Preview", "Show in File Manager", "Remove from List", "Convert", "Clear List", "Copy",
          "Copy Snippet", "Select All", "Deselect All"}},
        {"writing",
         [](MenuCommands& t) {
             t.items(2);
             t.completeRun();
             t.batch().convertStaged();
             // A failed assertion here returns from the lambda only; the loop below still goes on
             // to its checks for this state.
             ASSERT_TRUE(t.batch().activity().isWriting);
         },
         {"Paste", "Preview", "Show in File Manager", "Copy", "Copy Snippet", "Select All", "Deselect All"}},
        {"failed",
         [](MenuCommands& t) {
             t.items(1);
             FakeRunner::Run& run = t.runner->runs.last();
             const EncodeJob& job = run.jobs.at(0);
             // Fails the single output of the single item, so nothing is staged: Retry Failed is
             // expected, Convert and Copy Snippet are not.
             run.sender.yield(
                 BatchEvent::outputFailed(job.id, job.specs.at(0).id, DorvError::encodeFailed(OutputFormat::avif)));
             // The stream has to end as well, since the wait below is for the whole run to be over
             // and not just for the one output.
             run.sender.finish();
             spinUntil([&] { return !t.batch().isStaging(); });
         },
         {"Paste", "Preview", "Show in File Manager", "Remove from List", "Retry Failed", "Clear List", "Copy",
          "Select All", "Deselect All"}},
        {"undoable",
         [](MenuCommands& t) {
             t.items(2);
             t.completeRun();
             // Once the outputs are written there is nothing left to convert, so Undo Convert
             // takes the place of Convert in the expected set.
             t.convertAndWait();
             ASSERT_TRUE(t.batch().canUndo());
         },
         {"Paste", "Preview", "Show in File Manager", "Remove from List", "Clear List", "Undo Convert", "Copy",
          "Copy Snippet", "Select All", "Deselect All"}},
        {"only rejected",
         [](MenuCommands& t) { t.addRejected("notes.png"); },
         {"Paste", "Show in File Manager", "Remove from List", "Clear List", "Copy", "Select All", "Deselect All"}},
        {"preview open",
         [](MenuCommands& t) {
             t.items(2);
             t.completeRun();
             // Same session as the staged state, but an open preview takes Remove from List out of
             // the expected set.
             t.vm->openPreview();
         },
         {"Paste", "Preview", "Show in File Manager", "Convert", "Clear List", "Copy", "Copy Snippet", "Select All",
          "Deselect All"}},
    };
    for (const State& state : states) {
        // Ten states under three key windows make thirty rounds, each with a fresh app and session
        // so that nothing carries over.
        for (Key key : {Key::main, Key::settings, Key::help}) {
            SCOPED_TRACE(std::string(state.name) + (key == Key::main       ? ", main"
                                                    : key == Key::settings ? ", settings"
                                                                           : ", help"));
            // The key window first: a state such as writing does not last.
            app.reset();
            // Must come after the app is gone, because the app is built on a reference to this
            // view model. It also has to happen at all: makeApp builds a new view model only when
            // there is none, so the old session would otherwise live on.
            vm.reset();
            // The arrangers look at the last run, or the first job in it, and must not find one
            // from the round before.
            runner->runs.clear();
            DorvApp& shell = makeApp();
            ASSERT_TRUE(showMain());
            if (key == Key::settings) {
                shell.openSettings();
                ASSERT_TRUE(makeKey(*shell.settingsWindow()));
            } else if (key == Key::help) {
                shell.openHelp();
                ASSERT_TRUE(makeKey(*shell.helpWindow()));
            }
            state.arrange(*this);
            // Done after arranging, so that item commands are not disabled merely for want of a
            // selection. In the empty state there is nothing to select.
            vm->selectAll();
            for (const QString& title : allTitles) {
                // In the staged state, Preview is expected with the main window key but not with
                // Settings key, since it is an item command. Clear List is expected with all three
                // windows, and Quit whatever the state says.
                const bool expected =
                    alwaysTitles.contains(title) ||
                    (state.enabledWithMainKey.contains(title) && (key == Key::main || !itemTitles.contains(title)));
                EXPECT_EQ(command(title.toUtf8().constData()).isEnabled(), expected) << title.toStdString();
            }
            // Lets a write or import that this round left going come to its end before the next
            // round destroys the app and the session under it.
            spinUntil([&] { return !batch().activity().isWriting && batch().activity().importingCount == 0; });
        }
    }
}

TEST_F(MenuCommands, KeysWhileSettingsIsKey)
{
    DorvApp& shell = makeApp();
    ASSERT_TRUE(showMain());
    items(2);
    completeRun();
    shell.openSettings();
    QWidget& settings = *shell.settingsWindow();
    ASSERT_TRUE(makeKey(settings));

    // An item command: disabled, its key does nothing.
    vm->clearSelection();
    // Two items are in the list and the selection was just cleared, so a Select All that got
    // through would show up as two selected.
    QTest::keyClick(&settings, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(vm->selectedItemIDs().isEmpty());
    // A session command takes its key here too.
    QTest::keyClick(&settings, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(batch().assetSets().isEmpty());
    EXPECT_TRUE(settings.isVisible());
    QTest::keyClick(&settings, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(settings.isVisible()) << "Close Window closes the key window";

    // Back in the main window the item command's key works.
    ASSERT_TRUE(showMain());
    // The list was emptied from Settings above, so this is the only item and Select All has to
    // give exactly one.
    items(1);
    QTest::keyClick(&shell.mainWindow(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(vm->selectedItemIDs().size(), 1);
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_F1, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_Question, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        ASSERT_TRUE(showMain());
        QTest::keyClick(&shell.mainWindow(), key, modifiers);
        ASSERT_TRUE(shell.helpWindow());
        EXPECT_TRUE(shell.helpWindow()->isVisible());
        // Closed and drained within the round, so that the second key has to open help again
        // instead of finding it still visible.
        shell.helpWindow()->close();
        drain();
    }
}

TEST_F(MenuCommands, MenuOpenOverTheMainWindowKeepsItKey)
{
    DorvApp& shell = makeApp();
    ASSERT_TRUE(showMain());
    items(1);
    vm->selectAll();
    QMenu* file = shell.mainWindow().menuBar()->actions().at(0)->menu();
    // popup returns at once, unlike exec, so the checks below run while the menu is open.
    file->popup(shell.mainWindow().mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(spinUntil([&] { return file->isVisible(); }));
    drain();
    // If an open menu took the focused browser away, every item command in that menu would be
    // disabled just when the user wants to choose it.
    EXPECT_EQ(shell.focusedValues().browser(), vm.get());
    EXPECT_TRUE(command("Preview").isEnabled());
    file->close();
}

TEST_F(MenuCommands, ShowInFileManagerRevealsWrittenOutputsElseSources)
{
    DorvApp& shell = makeApp(singlePlan(OutputFormat::jpeg));
    ASSERT_TRUE(showMain());
    // Three items in three folders: the one in done gets converted and has a written output, those
    // in x and y are only staged.
    const QUrl written = fileURL(image("done/a.png"));
    importAndWait({written});
    completeRun();
    convertAndWait();
    importAndWait({fileURL(image("x/b.png")), fileURL(image("y/c.png"))});
    completeRun();
    // Finds an item by its source's folder. The slashes on both sides make the name match a whole
    // path component, and a folder without an item gives a null id.
    auto idOf = [&](const char* folder) {
        for (const AssetSet& set : batch().assetSets())
            if (set.source.url.toLocalFile().contains("/" + QString::fromUtf8(folder) + "/"))
                return set.id();
        return QUuid();
    };
    auto folderURL = [&](const char* name) { return fileURL(dir / "images" / name); };

    struct Case {
        const char* name;
        QList<const char*> selected;
        QList<QUrl> opened;
    };
    // The second case mixes an item that has a written output with one that has not. As soon as
    // any selected item has one, the sources are left out, so x is not opened.
    const Case cases[] = {
        {"sources, each folder once", {"x", "y"}, {folderURL("x"), folderURL("y")}},
        {"written outputs only", {"x", "done"}, {folderURL("done")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedURLs opened;
        // A set has no order of its own, so x before y in the expected folders cannot come from
        // the way the selection was built; it is the order of import.
        QSet<QUuid> selection;
        for (const char* folder : c.selected)
            selection.insert(idOf(folder));
        vm->setSelectedItemIDs(selection);
        command("Show in File Manager").trigger();
        EXPECT_EQ(opened.urls, c.opened);
    }
    // Two files in the same folder yield that folder once.
    EXPECT_EQ(FileManagerReveal::folders({written, fileURL(image("done/z.png"))}), QList<QUrl>{folderURL("done")});
    (void)shell;
}

TEST_F(MenuCommands, ClearListEmptiesSelectionAndPreview)
{
    makeApp();
    ASSERT_TRUE(showMain());
    items(2);
    completeRun();
    ASSERT_TRUE(command("Clear List").isEnabled());
    // Returns with the import still pending. No event is processed before the checks below, which
    // therefore see the list during an import.
    batch().importURLs({fileURL(image("late.png"))}, ImportBehavior::stageOnly);
    ASSERT_EQ(batch().activity().importingCount, 1);
    EXPECT_FALSE(command("Clear List").isEnabled()) << "during an import";
    command("Clear List").trigger();
    EXPECT_EQ(batch().assetSets().size(), 2) << "the guard holds for a trigger too";
    spinUntil([&] { return batch().activity().importingCount == 0; });
    // The late image brings an encode of its own, and Clear List stays disabled until that has run
    // as well.
    completeRun();
    vm->selectAll();
    vm->openPreview();
    ASSERT_TRUE(command("Clear List").isEnabled());
    // Three things point at items and have to go with the list: the set of selected items, the
    // single selected item and the open preview.
    command("Clear List").trigger();
    EXPECT_TRUE(batch().assetSets().isEmpty());
    EXPECT_TRUE(vm->selectedItemIDs().isEmpty());
    EXPECT_EQ(vm->selectedItemID(), std::nullopt);
    EXPECT_FALSE(vm->isPreviewPresented());
    EXPECT_FALSE(command("Clear List").isEnabled());
}

TEST_F(MenuCommands, OpenRecentListsImportsAndClears)
{
    DorvApp& shell = makeApp();
    ASSERT_TRUE(showMain());
    QAction& recent = command("Open Recent");
    EXPECT_FALSE(recent.isEnabled());

    const QUrl folder = fileURL(dir / "images" / "shots");
    std::filesystem::create_directories(dir / "images" / "shots");
    const QUrl ampersand = fileURL(image("a&b.png"));
    const QUrl other = fileURL(image("c.png"));
    // Goes through the window and not straight to the batch, because this is the way in that
    // records recent documents.
    shell.mainWindow().importOpenedURLs({ampersand, other});
    spinUntil([&] { return batch().activity().importingCount == 0; });
    ASSERT_TRUE(recent.isEnabled()) << "the next import records its URLs";

    // QUrl's own file name is empty for a path that ends in a slash, so a folder's title has to
    // come out the same with and without one.
    EXPECT_EQ(DorvCommands::recentTitle(QUrl(folder.toString() + "/")), "shots");
    EXPECT_EQ(DorvCommands::recentTitle(folder), "shots");
    QStringList titles;
    for (QAction* entry : shell.commands().openRecentMenu()->actions())
        titles.append(entry->isSeparator() ? QStringLiteral("—") : entry->text());
    // A single ampersand in an action's text marks a mnemonic and would vanish from the menu, so
    // the one in the file name is doubled.
    EXPECT_EQ(titles, (QStringList{"a&&b.png", "c.png", "—", "Clear Menu"}));

    // Choosing one notes it first and imports it alone.
    batch().clear();
    // Created after the list is cleared, so that it counts just the import started by the menu
    // entry.
    QSignalSpy imports(&batch(), &Batch::lastImportChanged);
    // Entry 1 is c.png, the second of the two files.
    shell.commands().openRecentMenu()->actions().at(1)->trigger();
    // Read before any waiting: the chosen file has moved to the front by the time trigger returns,
    // ahead of its import.
    EXPECT_EQ(vm->recentDocumentURLs(), (QList<QUrl>{other, ampersand}));
    ASSERT_TRUE(spinUntil([&] { return imports.size() == 1 && batch().activity().importingCount == 0; }));
    ASSERT_EQ(batch().assetSets().size(), 1);
    EXPECT_EQ(batch().assetSets().at(0).source.url, other);
    drain();

    // The last entry is Clear Menu. With no documents left, Open Recent itself is disabled again.
    shell.commands().openRecentMenu()->actions().last()->trigger();
    EXPECT_TRUE(vm->recentDocumentURLs().isEmpty());
    EXPECT_FALSE(recent.isEnabled());
}

TEST_F(MenuCommands, UndoConvertDismissesTheConversionsNoticeNotTheLatest)
{
    makeApp(singlePlan(OutputFormat::jpeg));
    ASSERT_TRUE(showMain());
    const QUrl source = fileURL(image("a.png"));
    importAndWait({source});
    completeRun();
    convertAndWait();
    // Copied before the undo, so that the path is still at hand to look for the file afterwards.
    const std::optional<QUrl> written = batch().assetSets().at(0).outputs.at(0).writtenURL();
    ASSERT_TRUE(written);
    // A later, unrelated notice: the import found nothing new.
    importAndWait({source});
    ASSERT_GE(batch().notices().size(), 2);
    // A copy, since the undo changes the list of notices it is taken from.
    const BatchNotice later = batch().notices().last();
    // The test needs the newest notice to be one that cannot be undone; otherwise dismissing the
    // latest and dismissing the conversion's would look the same.
    ASSERT_FALSE(later.undoable);

    ASSERT_TRUE(command("Undo Convert").isEnabled());
    command("Undo Convert").trigger();
    EXPECT_FALSE(std::filesystem::exists(written->toLocalFile().toStdString()));
    // The later notice is still there and no undoable one is left, so it was the conversion's own
    // notice that went.
    EXPECT_TRUE(batch().notices().contains(later));
    for (const BatchNotice& notice : batch().notices())
        EXPECT_FALSE(notice.undoable) << notice.message.toStdString();
    EXPECT_FALSE(command("Undo Convert").isEnabled());
}

} // namespace
