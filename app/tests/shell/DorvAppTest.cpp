// SPDX-License-Identifier: MIT
#include "ShellTestSupport.h"

#include "OutputMenus.h"
#include "SettingsView.h"
#include "TerminationSignal.h"
#include "UpdaterManager.h"
#include "WindowChrome.h"

#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QToolBar>

#include <csignal>

namespace {

using namespace dorvtest;
using AppShell = ShellFixture;

// Exercises the application shell as a whole: opening files, quitting, the end of the session, and
// the making and raising of its windows. Most tests put a DorvApp over the fixture's view model,
// show the main window and then run the event loop until the batch reports what they wait for. The
// fake dialogs supply the answer to an alert and count how often it was asked, while terminations
// counts the quits that went through. Showing the main window matters to the order: it is what
// takes up queued URLs and installs the termination check.
QList<QUrl> sourceURLs(const Batch& batch)
{
    QList<QUrl> urls;
    for (const AssetSet& set : batch.assetSets())
        urls.append(set.source.url);
    return urls;
}

// Follows one batch through three import rounds: a, b and c together from the queue, then d, then
// a again. The spy gains one entry per round, so its size tells the rounds apart even when a round
// adds no asset set.
TEST_F(AppShell, OpenRequestsReachTheSessionOnceInOrder)
{
    DorvApp& shell = makeApp();
    const QUrl a = fileURL(image("a.png")), b = fileURL(image("b.png")), c = fileURL(image("c.png"));
    const QUrl d = fileURL(image("d.png"));
    QSignalSpy imports(&batch(), &Batch::lastImportChanged);

    // Before the main window: queued, nothing imported.
    shell.delegate().openURLs({a});
    shell.delegate().openURLs({b, c});
    EXPECT_EQ(shell.delegate().pendingURLs(), (QList<QUrl>{a, b, c}));
    EXPECT_EQ(batch().activity().importingCount, 0);

    // The window's launch task imports the queue as one import.
    ASSERT_TRUE(showMain());
    // The importing count is zero before the launch task starts as well as after it ends, so the
    // spy's size is checked too; the count alone would let the wait end too early.
    ASSERT_TRUE(spinUntil([&] { return imports.size() == 1 && batch().activity().importingCount == 0; }));
    EXPECT_TRUE(shell.delegate().pendingURLs().isEmpty());
    EXPECT_EQ(batch().lastImport()->addedAssetIDs.size(), 3);
    const QList<QUrl> imported = sourceURLs(batch());
    EXPECT_EQ(QSet<QUrl>(imported.cbegin(), imported.cend()), (QSet<QUrl>{a, b, c}));
    EXPECT_EQ(vm->recentDocumentURLs(), (QList<QUrl>{a, b, c}));

    // Afterwards each request goes straight to the session.
    shell.delegate().openURLs({d});
    EXPECT_TRUE(shell.delegate().pendingURLs().isEmpty());
    EXPECT_EQ(batch().activity().importingCount, 1);
    ASSERT_TRUE(spinUntil([&] { return imports.size() == 2 && batch().activity().importingCount == 0; }));

    // Showing the window again imports nothing twice.
    shell.mainWindow().hide();
    ASSERT_TRUE(showMain());
    drain();
    EXPECT_EQ(imports.size(), 2);
    EXPECT_EQ(batch().assetSets().size(), 4);

    // Through the running instance's channel too: the main window comes
    // forward and the files are imported.
    shell.openURLs({a});
    ASSERT_TRUE(spinUntil([&] { return imports.size() == 3 && batch().activity().importingCount == 0; }));
    EXPECT_EQ(batch().assetSets().size(), 4) << "a duplicate adds nothing";
}

// The delegate outlives the first window here. Destroying that window must take its handler away,
// or the next openURLs would call into a dead ContentView; instead the URL waits in the queue
// until the second window installs its own handler.
TEST_F(AppShell, HandlerOutlivingItsWindowQueuesForTheNext)
{
    make();
    AppDelegate delegate;
    FocusedValues focused;
    const QUrl a = fileURL(image("a.png"));
    {
        ContentView window(*vm, delegate, focused, [] {});
        window.installOpenURLHandler();
        EXPECT_TRUE(delegate.hasOpenURLHandler());
        EXPECT_EQ(focused.browser(), nullptr) << "not the key window";
    }
    delegate.openURLs({a});
    EXPECT_EQ(delegate.pendingURLs(), QList<QUrl>{a});
    EXPECT_EQ(batch().activity().importingCount, 0);

    ContentView next(*vm, delegate, focused, [] {});
    next.installOpenURLHandler();
    EXPECT_TRUE(delegate.pendingURLs().isEmpty());
    EXPECT_EQ(batch().activity().importingCount, 1);
    spinUntil([&] { return batch().activity().importingCount == 0; });
    next.importOpenedURLs({});
    EXPECT_EQ(batch().activity().importingCount, 0) << "an empty list does nothing";
}

// No convert command is given: the output is staged by completeRun and must then reach the written
// state through instant convert alone.
TEST_F(AppShell, OpenedFilesFollowInstantConvert)
{
    make(singlePlan(OutputFormat::jpeg));
    vm->setInstantConvert(true);
    DorvApp& shell = makeApp();
    shell.delegate().openURLs({fileURL(image("a.png"))});
    ASSERT_TRUE(showMain());
    // A non-empty list is part of the condition because the importing count is also zero before
    // the import has begun.
    ASSERT_TRUE(spinUntil([&] { return batch().activity().importingCount == 0 && !batch().assetSets().isEmpty(); }));
    completeRun();
    ASSERT_TRUE(spinUntil(
        [&] { return !batch().activity().isWriting && batch().assetSets().at(0).outputs.at(0).isWritten(); }));
}

enum class Path { quitCommand, quitKey, quitKeyInSettings, closeMainWindow };

// Each row is one way to quit with its starting state, the answer to the alert and the result. In
// the "kept open" row a pending output leads to one alert and the answer is no, so terminations
// stays 0 and the window stays visible. Before the main window is shown there is no termination
// check, so the first row quits with no alert although its output is unfinished.
TEST_F(AppShell, QuitPathsAskTheViewModelOnceTheWindowIsUp)
{
    struct Case {
        const char* name;
        Path path;
        bool mainShown;
        bool unfinished;     // a pending output: the view model asks
        bool quitAndDiscard; // the answer
        int expectedAlerts;
        bool expectedQuit;
    };
    const Case cases[] = {
        {"before the main window: no alert", Path::quitCommand, false, true, false, 0, true},
        {"empty list", Path::quitCommand, true, false, false, 0, true},
        {"kept open", Path::quitCommand, true, true, false, 1, false},
        {"discarded", Path::quitCommand, true, true, true, 1, true},
        {"Ctrl+Q", Path::quitKey, true, true, true, 1, true},
        {"Ctrl+Q while Settings is key", Path::quitKeyInSettings, true, true, true, 1, true},
        {"closing the window, kept open", Path::closeMainWindow, true, true, false, 1, false},
        {"closing the window, discarded", Path::closeMainWindow, true, true, true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The shell is made over the view model, so it is destroyed first; the counter and dialogs
        // are then renewed because the expectations are per row, not running totals.
        app.reset();
        vm.reset();
        terminations = 0;
        dialogs = std::make_shared<FakeDialogs>();
        DorvApp& shell = makeApp();
        if (c.unfinished)
            importAndWait({fileURL(image("a.png"))});
        if (c.mainShown) {
            ASSERT_TRUE(showMain());
        }
        EXPECT_EQ(shell.delegate().hasTerminationCheck(), c.mainShown);
        dialogs->quitAndDiscard = c.quitAndDiscard;

        switch (c.path) {
        case Path::quitCommand:
            shell.requestQuit();
            break;
        case Path::quitKey:
            QTest::keyClick(&shell.mainWindow(), Qt::Key_Q, Qt::ControlModifier);
            break;
        case Path::quitKeyInSettings:
            shell.openSettings();
            // The key press must reach Settings as the active window, to show that Ctrl+Q works
            // there and not just in the main window.
            ASSERT_TRUE(makeKey(*shell.settingsWindow()));
            QTest::keyClick(shell.settingsWindow(), Qt::Key_Q, Qt::ControlModifier);
            break;
        case Path::closeMainWindow:
            EXPECT_EQ(shell.mainWindow().close(), c.expectedQuit);
            break;
        }
        EXPECT_EQ(dialogs->discardAlerts, c.expectedAlerts);
        EXPECT_EQ(terminations, c.expectedQuit ? 1 : 0);
        if (c.mainShown) {
            EXPECT_EQ(shell.mainWindow().isVisible(), !c.expectedQuit);
        }
        // The Settings window exists only in a row that opened it; there a quit has to hide it
        // along with the main window.
        if (shell.settingsWindow()) {
            EXPECT_EQ(shell.settingsWindow()->isVisible(), !c.expectedQuit);
        }
    }
}

// Asks to quit twice more from inside the first alert, once by command and once by closing the
// window. Neither may open a second alert or end the app, so the totals stay at one alert and one
// termination, both from the outer request.
TEST_F(AppShell, QuitRequestsDuringTheAlertAreRefused)
{
    DorvApp& shell = makeApp();
    importAndWait({fileURL(image("a.png"))});
    ASSERT_TRUE(showMain());
    dialogs->quitAndDiscard = true;
    bool closedDuringAlert = true;
    bool asked = false;
    dialogs->duringAlert = [&] {
        // exchange returns the old value: false on the first call, which goes on, and true on a
        // later one, which returns and so cannot recurse without end.
        if (std::exchange(asked, true))
            return;
        shell.requestQuit();
        closedDuringAlert = shell.mainWindow().close();
    };
    shell.requestQuit();
    EXPECT_EQ(dialogs->discardAlerts, 1);
    EXPECT_FALSE(closedDuringAlert);
    EXPECT_EQ(terminations, 1);
}

// The end of the session (SIGTERM) quits as a yes to Quit does, never with
// a question; an install under way ends first, its files in place.
TEST_F(AppShell, SessionEndQuitsWithoutAskingOnceWritten)
{
    enum class During { idle, writing, discardAlert };
    struct Case {
        const char* name;
        During during;
    };
    const Case cases[] = {
        {"staged, idle", During::idle},
        {"writing", During::writing},
        {"while the discard alert is open", During::discardAlert},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.reset();
        vm.reset();
        std::filesystem::remove_all(dir / "images");
        terminations = 0;
        dialogs = std::make_shared<FakeDialogs>();
        DorvApp& shell = makeApp(singlePlan(OutputFormat::jpeg));
        importAndWait({fileURL(image("a.png"))});
        completeRun();
        ASSERT_TRUE(showMain());

        switch (c.during) {
        case During::idle:
            shell.quitAfterWriting();
            break;
        case During::writing:
            // Writing begins within this call, so the quit requests arrive with an install under
            // way. The second one must not add a second termination, which the count after the
            // switch checks.
            batch().convertStaged();
            ASSERT_TRUE(batch().activity().isWriting);
            shell.quitAfterWriting();
            shell.quitAfterWriting();
            EXPECT_EQ(terminations, 0) << "not while writing";
            EXPECT_TRUE(shell.mainWindow().isVisible());
            ASSERT_TRUE(spinUntil([&] { return terminations > 0; }));
            EXPECT_FALSE(batch().activity().isWriting);
            // The file under way is put in place; one not begun stays staged.
            EXPECT_TRUE(batch().assetSets().at(0).outputs.at(0).isWritten() ||
                        batch().assetSets().at(0).outputs.at(0).state.is<OutputState::Staged>());
            break;
        case During::discardAlert:
            // The user asked to quit; the alert's answer comes after.
            dialogs->duringAlert = [&] { shell.quitAfterWriting(); };
            // The session end arrives inside the alert, while this call is still waiting for its
            // answer. One alert and one termination are expected in all, not one termination for
            // each request.
            shell.requestQuit();
            break;
        }
        drain();
        EXPECT_EQ(terminations, 1);
        EXPECT_EQ(dialogs->discardAlerts, c.during == During::discardAlert ? 1 : 0);
        EXPECT_EQ(dialogs->writingAlerts, 0);
        EXPECT_FALSE(shell.mainWindow().isVisible());
    }
}

// SIG_IGN is installed first as a recognisable mark: after the inner scope destroys the
// TerminationSignal, finding it again proves that the former handler was put back. The process's
// own handler is kept in saved and restored last, for the tests that follow.
TEST(TerminationSignal, ArrivesOnTheLoopAndTheHandlerBeforeComesBack)
{
    application();
    struct sigaction ignore {
    }, saved{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGTERM, &ignore, &saved), 0);
    {
        TerminationSignal termination;
        QSignalSpy received(&termination, &TerminationSignal::received);
        // raise returns only after the handler has run, so both signals are in before the event
        // loop turns. They are then reported as one received; the third, raised after that one was
        // taken, gives the second.
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_TRUE(spinUntil([&] { return !received.isEmpty(); }));
        drain();
        EXPECT_EQ(received.size(), 1) << "both taken at once";
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_TRUE(spinUntil([&] { return received.size() == 2; }));
    }
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ::sigaction(SIGTERM, &saved, nullptr);
}

// The factories count their calls, which shows the two lifetimes: two requests with a close
// between them make one Settings window, while Help is made once for two openings and again only
// after a close.
TEST_F(AppShell, ScenesAreMadeOnceAndRaised)
{
    make();
    int settingsMade = 0, helpMade = 0;
    DorvApp::Environment environment;
    environment.terminate = [] {};
    // A name that no connection was opened under gives a disconnected QDBusConnection, so
    // revealing a file reaches no bus.
    environment.reveal = std::make_shared<FileManagerReveal>(QDBusConnection(QStringLiteral("none")), nullptr);
    environment.makeSettingsWindow = [&](BatchViewModel&) {
        ++settingsMade;
        auto window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Settings"));
        return window;
    };
    environment.makeHelpContent = [&] {
        ++helpMade;
        return new QLabel(QStringLiteral("help"));
    };
    app = std::make_unique<DorvApp>(*vm, std::make_unique<ReduceMotion>(false, nullptr), std::move(environment));
    ASSERT_TRUE(showMain());
    EXPECT_EQ(app->mainWindow().windowTitle(), "Dorv");
    EXPECT_EQ(app->mainWindow().minimumSize(), QSize(720, 440));

    // Settings: made on first request, then kept while hidden.
    vm->setSettingsRequest(QUuid::createUuid());
    ASSERT_NE(app->settingsWindow(), nullptr);
    EXPECT_TRUE(app->settingsWindow()->isVisible());
    app->settingsWindow()->close();
    vm->setSettingsRequest(QUuid::createUuid());
    EXPECT_EQ(settingsMade, 1);
    EXPECT_TRUE(app->settingsWindow()->isVisible());

    // Help: 620 x 650, made afresh after each close.
    app->openHelp();
    // QPointer turns null when the widget is deleted, so it can be tested after the close, where a
    // plain pointer would dangle.
    QPointer<QWidget> help = app->helpWindow();
    ASSERT_TRUE(help);
    EXPECT_EQ(help->windowTitle(), "Dorv Help");
    EXPECT_EQ(help->size(), QSize(DorvApp::helpWidth, DorvApp::helpHeight));
    app->openHelp();
    EXPECT_EQ(helpMade, 1);
    help->close();
    drain();
    EXPECT_FALSE(help) << "deleted on close";
    app->openHelp();
    EXPECT_EQ(helpMade, 2);
}

// Feeds fixed diagnostics through the help environment and reads them back from the box. The
// memory is given in bytes: 16 shifted left by 30 is 17179869184, shown as 16 GB, so one GB is
// counted as 2 to the power of 30.
TEST_F(AppShell, AboutDorvShowsVersionBuildSupportAndDiagnostics)
{
    make();
    DorvApp::Environment environment;
    environment.terminate = [] {};
    environment.reveal = std::make_shared<FileManagerReveal>(QDBusConnection(QStringLiteral("none")), nullptr);
    environment.helpEnvironment = [] {
        return HelpView::Environment{
            [] {
                return HelpView::Diagnostics{"0.0.12", "2027.1", "Debian 12", "x86_64", 16ull << 30};
            },
            QStringLiteral("help@dorv.example")};
    };
    app = std::make_unique<DorvApp>(*vm, std::make_unique<ReduceMotion>(false, nullptr), std::move(environment));
    ASSERT_TRUE(showMain());
    QAction* about = nullptr;
    for (QAction* action : app->commands().helpMenu()->actions())
        if (action->text() == "About Dorv")
            about = action;
    ASSERT_TRUE(about);
    about->trigger();
    auto* box = qobject_cast<QMessageBox*>(app->aboutBox());
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle(), "About Dorv");
    for (const char* part : {"Dorv 0.0.12 (2027.1)", "Debian 12", "x86_64, 16 GB memory", "Support: help@dorv.example"})
        EXPECT_TRUE(box->informativeText().contains(QString::fromUtf8(part))) << part;
    about->trigger(); // raised again, not a second box
    EXPECT_EQ(app->aboutBox(), box);
    box->close();
    drain();
    EXPECT_FALSE(app->aboutBox());
}

TEST_F(AppShell, WindowChromeFixesToolbarsAndKeepsFlags)
{
    QWidget loose;
    auto* looseToolBar = new QToolBar(&loose);
    WindowChrome::configure(&loose);
    EXPECT_TRUE(looseToolBar->isMovable()) << "not in a main window: unchanged";

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Dorv"));
    QToolBar* toolBar = window.addToolBar(QStringLiteral("Toolbar"));
    const Qt::WindowFlags flags = window.windowFlags();
    auto* chrome = new WindowChrome;
    window.setCentralWidget(chrome);
    EXPECT_FALSE(toolBar->isMovable()) << "configured on joining the window";
    // Run twice to show that configuring an already configured window changes nothing more.
    for (int i = 0; i < 2; ++i) {
        WindowChrome::configure(chrome);
        EXPECT_FALSE(toolBar->isMovable());
        EXPECT_FALSE(toolBar->isFloatable());
        EXPECT_EQ(toolBar->contextMenuPolicy(), Qt::PreventContextMenu);
        EXPECT_EQ(window.windowFlags(), flags);
        EXPECT_EQ(window.windowTitle(), "Dorv");
    }
}

TEST_F(AppShell, SettingsOpenOnTheRequestedPaneFromKeysAndMenus)
{
    DorvApp& shell = makeApp();
    ASSERT_TRUE(showMain());

    // Ctrl+, opens the real Settings window on the pane last requested.
    vm->setSettingsPane(SettingsPane::presets);
    QTest::keyClick(&shell.mainWindow(), Qt::Key_Comma, Qt::ControlModifier);
    auto* settings = qobject_cast<SettingsView*>(shell.settingsWindow());
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->displayedPane(), SettingsPane::presets);
    EXPECT_EQ(settings->tabs()->currentIndex(), int(SettingsPane::presets));

    // The pull-downs' "Settings…" brings it to General, open or closed.
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "closed");
        vm->setSettingsPane(SettingsPane::files);
        if (!open)
            settings->close();
        ASSERT_TRUE(showMain());
        for (auto* menu : shell.mainWindow().findChildren<QToolButton*>()) {
            if (!qobject_cast<FormatMenu*>(menu) && !qobject_cast<QualityMenu*>(menu))
                continue;
            // The pull-down before this one left the pane on General, so it is set to Files again;
            // otherwise the pane checks below could pass with the entry doing nothing.
            vm->setSettingsPane(SettingsPane::files);
            QAction* entry = nullptr;
            for (QAction* action : menu->menu()->actions()) {
                if (action->text() == OutputMenus::settingsTitle)
                    entry = action;
            }
            ASSERT_NE(entry, nullptr);
            entry->trigger();
            EXPECT_TRUE(settings->isVisible());
            EXPECT_EQ(vm->settingsPane(), SettingsPane::general);
            EXPECT_EQ(settings->displayedPane(), SettingsPane::general);
            EXPECT_EQ(settings->tabs()->currentIndex(), int(SettingsPane::general));
        }
    }
    EXPECT_EQ(shell.settingsWindow(), settings) << "one Settings window";

    // The Help menu's update check follows the shared updater's flag.
    QAction* check = nullptr;
    for (QAction* action : shell.commands().helpMenu()->actions()) {
        if (action->text() == UpdaterManager::checkForUpdatesTitle)
            check = action;
    }
    ASSERT_NE(check, nullptr);
    // Compared with the shared updater rather than with a fixed value, because whether a check is
    // possible depends on that updater's state.
    EXPECT_EQ(check->isEnabled(), UpdaterManager::shared().canCheckForUpdates());
}

} // namespace
