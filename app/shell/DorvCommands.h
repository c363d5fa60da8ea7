// SPDX-License-Identifier: MIT
#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class BatchViewModel;
class FileManagerReveal;
class FocusedValues;
class QAction;
class QMenu;
class QMenuBar;

// The app's menu commands: File, Edit and Help of the main window's menu
// bar. Item commands act on the view model the key main window publishes
// (FocusedValues::browser) and are disabled while another window is key;
// session commands act on the app's one view model and, like the window
// commands, take their keys in every window of the app.
//
// Each command has one predicate that both enables it and guards its
// handler (a disabled action's key does nothing). The enabled states are
// updated on every change they read, not when a menu opens, so keys see
// them current.
class DorvCommands final : public QObject {
    Q_OBJECT

public:
    // What the commands ask of the app's windows.
    struct Scenes {
        std::function<void()> openHelp;
        std::function<void()> openSettings;
        // Closes the key window.
        std::function<void()> closeWindow;
        std::function<void()> quit;
        // The main window's own Paste.
        std::function<void()> paste;
    };

    DorvCommands(BatchViewModel& viewModel, FocusedValues& focused, FileManagerReveal& reveal, Scenes scenes,
                 QObject* parent = nullptr);
    ~DorvCommands() override;

    // Adds File, Edit and Help to `bar`.
    void addMenus(QMenuBar& bar);

    // The action titled `title` ("Open…", "Open Recent", "Convert", ...);
    // null for an unknown title.
    QAction* action(const QString& title) const;
    QList<QAction*> actions() const;
    QMenu* openRecentMenu() const { return openRecent_; }
    // The update check joins this menu.
    QMenu* helpMenu() const { return helpMenu_.get(); }

    // A selection in the key main window.
    bool hasSelection() const;
    // Recomputes every enabled state.
    void updateActions();

    // The title of a recent document: its last non-empty path component,
    // "&" doubled.
    static QString recentTitle(const QUrl& url);

private:
    struct Command {
        QAction* action;
        std::function<bool()> enabled;
    };
    QAction* add(QMenu& menu, const QString& title, const QList<QKeySequence>& keys, Qt::ShortcutContext context,
                 std::function<bool()> enabled, std::function<void()> run);
    void rebuildOpenRecent();
    void openRecent(const QUrl& url);
    // The session's item list may be changed: nothing is staging
    // unpaused, writing or importing.
    bool isIdle() const;

    BatchViewModel& viewModel_;
    FocusedValues& focused_;
    FileManagerReveal& reveal_;
    Scenes scenes_;
    QList<Command> commands_;
    // Made before any menu bar shows them; a bar does not own its menus.
    std::unique_ptr<QMenu> fileMenu_;
    std::unique_ptr<QMenu> editMenu_;
    std::unique_ptr<QMenu> helpMenu_;
    QMenu* openRecent_ = nullptr;
};
