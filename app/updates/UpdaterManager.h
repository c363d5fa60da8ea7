// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <memory>

class QAction;
class UpdateController;

// The updater shared by the application shell, the Help menu's "Check for
// Updates…" and the Updates pane. Main thread only.
class UpdaterManager final : public QObject {
    Q_OBJECT

public:
    static const QString checkForUpdatesTitle;

    // The process's one instance over the build's feed and the user's
    // settings, made on first use and never destroyed: a QObject held in a
    // function-local static would die after the application object.
    static UpdaterManager& shared();

    // Over a controller made elsewhere (tests make one per case).
    explicit UpdaterManager(std::unique_ptr<UpdateController> controller, QObject* parent = nullptr);
    ~UpdaterManager() override;

    UpdateController& controller() const { return *controller_; }
    // Mirrors the controller: false until started, without a feed and while
    // a check runs. Notifies only on a change.
    bool canCheckForUpdates() const { return canCheckForUpdates_; }

    // Starts the updater; the shell calls it once the event loop runs.
    void startUpdater();
    // A check the user asked for; does nothing while canCheckForUpdates is
    // false.
    void checkForUpdates();

    // The menu item "Check for Updates…": checks when triggered, enabled
    // while canCheckForUpdates is true. Owned by `parent`.
    QAction* makeCheckForUpdatesAction(QObject* parent);

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    // The automatic-check preference changed: views read it again.
    void preferencesChanged();

private:
    void setCanCheckForUpdates(bool canCheck);

    std::unique_ptr<UpdateController> controller_;
    bool canCheckForUpdates_ = false;
};
