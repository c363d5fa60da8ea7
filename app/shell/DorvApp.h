// SPDX-License-Identifier: MIT
#pragma once

#include "HelpView.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class AppDelegate;
class BatchViewModel;
class ContentView;
class DorvCommands;
class FileManagerReveal;
class FocusedValues;
class QSessionManager;
class QWidget;
class ReduceMotion;

// The application: the delegate, the one view model for the life of the
// process, the menu commands and one window per scene, each made once and
// raised when asked for again: the main window "Dorv", the help window
// "Dorv Help" (made afresh after each close) and the Settings window.
//
// Quitting (the Quit command, closing the main window, the session
// manager's question) asks the delegate; a yes closes every window and
// ends the event loop. SIGTERM ends it the same way without a question,
// after the install under way. Made after the QApplication and destroyed
// before it.
class DorvApp final : public QObject {
    Q_OBJECT

public:
    static constexpr int helpWidth = 620;
    static constexpr int helpHeight = 650;

    // The parts later built elsewhere, and the process's own services.
    struct Environment {
        // The Settings window, made on first opening and kept; a stand-in
        // window when empty.
        std::function<std::unique_ptr<QWidget>(BatchViewModel&)> makeSettingsWindow;
        // The help window's content, made for each opening; a stand-in
        // when empty.
        std::function<QWidget*()> makeHelpContent;
        // What the About box says; the build's and the machine's when empty.
        std::function<HelpView::Environment()> helpEnvironment;
        // Ends the event loop once every window is closed.
        std::function<void()> terminate;
        // Reveals files in the file manager; the session bus when null.
        std::shared_ptr<FileManagerReveal> reveal;
    };

    DorvApp();
    // Over a view model made elsewhere, which outlives the app (tests,
    // screenshots).
    DorvApp(BatchViewModel& viewModel, std::unique_ptr<ReduceMotion> reduceMotion, Environment environment);
    ~DorvApp() override;

    BatchViewModel& viewModel() const { return *viewModel_; }
    const ReduceMotion& reduceMotion() const { return *reduceMotion_; }
    AppDelegate& delegate() const { return *delegate_; }
    FocusedValues& focusedValues() const { return *focused_; }
    DorvCommands& commands() const { return *commands_; }
    ContentView& mainWindow() const { return *mainWindow_; }
    // None until first opened; the help window also after it closed.
    QWidget* settingsWindow() const { return settingsWindow_.get(); }
    QWidget* helpWindow() const { return helpWindow_.data(); }
    QWidget* aboutBox() const { return aboutBox_.data(); }

    // Files to open, from the command line or another launch: handed to
    // the delegate, and the main window comes forward.
    void openURLs(const QList<QUrl>& urls);
    void openHelp();
    void openAbout();
    void openSettings();
    // Asks the delegate; on yes closes everything and ends the event loop.
    void requestQuit();
    // The session ends (SIGTERM): quits as a yes would, without asking,
    // once the files being written are in place. An install cannot stop
    // halfway, so this waits for the whole of it.
    void quitAfterWriting();
    // The delegate's check now calls the view model's.
    void installTerminationCheck();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DorvApp(std::unique_ptr<BatchViewModel> owned, BatchViewModel* viewModel,
            std::unique_ptr<ReduceMotion> reduceMotion, Environment environment);
    void commitData(QSessionManager& manager);
    // Closes every window but `closing` (already on its way) and ends the
    // event loop.
    void terminate(QWidget* closing = nullptr);
    static void raise(QWidget& window);

    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<ReduceMotion> reduceMotion_;
    std::unique_ptr<BatchViewModel> ownedViewModel_;
    BatchViewModel* viewModel_;
    Environment environment_;
    std::unique_ptr<FocusedValues> focused_;
    std::unique_ptr<DorvCommands> commands_;
    // The windows go before the view model they show.
    std::unique_ptr<ContentView> mainWindow_;
    std::unique_ptr<QWidget> settingsWindow_;
    QPointer<QWidget> helpWindow_;
    QPointer<QWidget> aboutBox_;
    bool terminating_ = false;
    bool waitingForWrites_ = false;
};
