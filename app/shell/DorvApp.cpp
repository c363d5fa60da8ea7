// SPDX-License-Identifier: MIT
#include "DorvApp.h"

#include "AboutBox.h"
#include "AppDelegate.h"
#include "BatchViewModel.h"
#include "ContentView.h"
#include "DorvCommands.h"
#include "FileManagerReveal.h"
#include "FlushLayouts.h"
#include "FocusedValues.h"
#include "HelpView.h"
#include "ReduceMotion.h"
#include "SettingsView.h"
#include "UpdateSettings.h"
#include "UpdaterManager.h"
#include "WidgetDialogs.h"
#include "session/Batch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenuBar>
#include <QSessionManager>
#include <QVBoxLayout>

#include <utility>

// Builds the app's one set of objects in a fixed order, delegate and view model first, then the
// main window and the menu commands, and makes the help, About and Settings windows on first
// request. Four paths lead to the end of the app: the Quit command, closing the main window and
// the session manager's question each ask the delegate first, while quitAfterWriting() asks
// nothing and waits for writing to finish. All four meet in terminate(), which sets terminating_
// before closing anything, so a path entered later finds the flag and does not ask again.
DorvApp::DorvApp()
    : DorvApp(std::make_unique<BatchViewModel>(std::make_shared<WidgetDialogs>()), nullptr,
              std::make_unique<ReduceMotion>(), Environment{})
{
}

DorvApp::DorvApp(BatchViewModel& viewModel, std::unique_ptr<ReduceMotion> reduceMotion, Environment environment)
    : DorvApp(nullptr, &viewModel, std::move(reduceMotion), std::move(environment))
{
}

// One of `owned` and `viewModel` is null. The members are initialised in the order the header
// declares them, so `owned` has already moved into ownedViewModel_ when viewModel_ takes its
// pointer; reading `owned` there would give null.
DorvApp::DorvApp(std::unique_ptr<BatchViewModel> owned, BatchViewModel* viewModel,
                 std::unique_ptr<ReduceMotion> reduceMotion, Environment environment)
    : delegate_(std::make_unique<AppDelegate>()),
      reduceMotion_(std::move(reduceMotion)),
      ownedViewModel_(std::move(owned)),
      viewModel_(viewModel ? viewModel : ownedViewModel_.get()),
      environment_(std::move(environment)),
      focused_(std::make_unique<FocusedValues>())
{
    // The empty entries are filled before the main window and the commands are built, since both
    // take environment_.reveal below. The lambda reads reduceMotion_ only when Settings is first
    // opened.
    if (!environment_.makeSettingsWindow)
        environment_.makeSettingsWindow = [this](BatchViewModel& viewModel) -> std::unique_ptr<QWidget> {
            return std::make_unique<SettingsView>(viewModel, *reduceMotion_,
                                                  new UpdateSettings(UpdaterManager::shared()));
        };
    // release() gives up ownership, as the entry returns a plain pointer; openHelp() puts the
    // widget in a layout, which makes it a child of the help window and so ties its life to that
    // window.
    if (!environment_.makeHelpContent)
        environment_.makeHelpContent = [] { return HelpView::makeWindowContent().release(); };
    if (!environment_.terminate)
        environment_.terminate = [] { QCoreApplication::quit(); };
    if (!environment_.reveal)
        environment_.reveal = std::make_shared<FileManagerReveal>();

    // Only a yes to the quit check ends the app, never the last window.
    QApplication::setQuitOnLastWindowClosed(false);

    ContentView::Environment window;
    window.reduceMotion = reduceMotion_.get();
    window.reveal = environment_.reveal;
    mainWindow_ = std::make_unique<ContentView>(
        *viewModel_, *delegate_, *focused_, [this] { openSettings(); }, std::move(window));
    // Installed before the window is first shown, because the filter's Show case is what gives the
    // delegate its termination check.
    mainWindow_->installEventFilter(this);
    commands_ = std::make_unique<DorvCommands>(*viewModel_, *focused_, *environment_.reveal,
                                               DorvCommands::Scenes{
                                                   .openHelp = [this] { openHelp(); },
                                                   .openSettings = [this] { openSettings(); },
                                                   .closeWindow =
                                                       [this] {
                                                           if (QWidget* key = focused_->keyWindow())
                                                               key->close();
                                                       },
                                                   .quit = [this] { requestQuit(); },
                                                   .paste = [this] { mainWindow_->pasteFileURLs(); },
                                               });
    commands_->addMenus(*mainWindow_->menuBar());
    commands_->helpMenu()->addAction(UpdaterManager::shared().makeCheckForUpdatesAction(commands_->helpMenu()));
    commands_->helpMenu()->addSeparator();
    connect(commands_->helpMenu()->addAction(AboutBox::title), &QAction::triggered, this, &DorvApp::openAbout);

    // The slot must run inside the signal: the session manager reads the answer when the signal
    // returns, so a queued connection would answer too late.
    connect(qApp, &QGuiApplication::commitDataRequest, this, &DorvApp::commitData);
}

DorvApp::~DorvApp()
{
    // The help window has no parent and frees itself only on close. If it was closed earlier the
    // QPointer is null and this delete does nothing.
    delete helpWindow_.data();
}

void DorvApp::raise(QWidget& window)
{
    // show() alone would leave a minimized window minimized. raise() then changes the stacking and
    // activateWindow() asks for the keyboard focus.
    if (window.isMinimized())
        window.showNormal();
    else
        window.show();
    window.raise();
    window.activateWindow();
}

void DorvApp::openURLs(const QList<QUrl>& urls)
{
    delegate_->openURLs(urls);
    raise(*mainWindow_);
}

void DorvApp::openHelp()
{
    // Closing deletes the window and that clears the QPointer, so the next request builds a new
    // window with new content; while it is open, the same one is raised.
    if (!helpWindow_) {
        auto* window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QStringLiteral("Dorv Help"));
        auto* layout = flushColumn(window);
        layout->addWidget(environment_.makeHelpContent());
        window->resize(helpWidth, helpHeight);
        helpWindow_ = window;
    }
    raise(*helpWindow_);
}

void DorvApp::openAbout()
{
    if (!aboutBox_) {
        aboutBox_ = AboutBox::make(environment_.helpEnvironment ? environment_.helpEnvironment()
                                                                : HelpView::Environment::current(),
                                   mainWindow_.get());
    }
    raise(*aboutBox_);
}

void DorvApp::openSettings()
{
    if (!settingsWindow_)
        settingsWindow_ = environment_.makeSettingsWindow(*viewModel_);
    // A SettingsView picks its pane in open(); another widget supplied through the environment has
    // no such step and is only raised.
    if (auto* settings = qobject_cast<SettingsView*>(settingsWindow_.get()))
        settings->open();
    else
        raise(*settingsWindow_);
}

void DorvApp::installTerminationCheck()
{
    BatchViewModel* viewModel = viewModel_;
    delegate_->setShouldTerminate([viewModel] { return viewModel->shouldTerminate(); });
}

void DorvApp::requestQuit()
{
    // The flag is tested first, so the user is not asked again once the end has begun.
    if (terminating_ || !delegate_->applicationShouldTerminate())
        return;
    terminate();
}

void DorvApp::quitAfterWriting()
{
    if (terminating_)
        return;
    Batch& batch = viewModel_->batch();
    if (!batch.activity().isWriting) {
        terminate();
        return;
    }
    batch.stopWritingAfterCurrentFile();
    // A second call while waiting repeats the stop request above but adds no second connection.
    // When writing ends, the slot calls this method again, which then takes the terminate()
    // branch; later signals stop at the terminating_ test.
    if (std::exchange(waitingForWrites_, true))
        return;
    // Queued: the session takes in the install's results first, and an
    // install begun meanwhile is waited for too.
    connect(
        &batch, &Batch::activityChanged, this,
        [this] {
            if (!viewModel_->batch().activity().isWriting)
                quitAfterWriting();
        },
        Qt::QueuedConnection);
}

void DorvApp::terminate(QWidget* closing)
{
    // Set before the loop: closing the main window passes through eventFilter(), which would
    // otherwise ask the delegate in the middle of quitting.
    terminating_ = true;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != closing && window->isVisible())
            window->close();
    }
    environment_.terminate();
}

void DorvApp::commitData(QSessionManager& manager)
{
    if (terminating_)
        return;
    // Without leave to ask, the session ends as asked: nothing is unsaved
    // but the staged previews, which the next start removes anyway.
    if (!manager.allowsInteraction())
        return;
    const bool quit = delegate_->applicationShouldTerminate();
    // Gives back the right to interact that allowsInteraction() obtained, now that the question
    // has been answered. On a no, cancel() then asks for the session's end to be called off.
    manager.release();
    if (quit)
        terminate();
    else
        manager.cancel();
}

bool DorvApp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mainWindow_.get()) {
        switch (event->type()) {
        case QEvent::Show:
            installTerminationCheck();
            break;
        case QEvent::Close:
            if (terminating_)
                break;
            // Both steps are needed. A close event starts out accepted, so ignore() is what keeps
            // the window open, and returning true keeps the event from the window's own handler.
            if (!delegate_->applicationShouldTerminate()) {
                event->ignore();
                return true;
            }
            // The window is closing already; close the rest and end.
            terminate(mainWindow_.get());
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
