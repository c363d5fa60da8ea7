// SPDX-License-Identifier: MIT
#pragma once

#include "UpdaterManager.h"

#include <QList>
#include <QUrl>

#include <functional>

// Receives the system's requests: files to open and the question whether
// the application may quit. Files that arrive before the main window
// installs its handler wait in `pendingURLs`, in arrival order. One per
// application, owned by DorvApp; main thread only.
class AppDelegate {
public:
    using OpenURLHandler = std::function<void(const QList<QUrl>&)>;
    using TerminationCheck = std::function<bool()>;

    // Hands the files to the handler as received, else queues them.
    void openURLs(const QList<QUrl>& urls);
    // True to quit now: without a check (the main window's content never
    // came on screen), or when the check agrees.
    bool applicationShouldTerminate();

    // Set by the main window's launch task; a later one replaces it.
    void setOpenURLHandler(OpenURLHandler handler) { openURLHandler_ = std::move(handler); }
    bool hasOpenURLHandler() const { return bool(openURLHandler_); }
    QList<QUrl>& pendingURLs() { return pendingURLs_; }
    // Set each time the main window's content comes on screen.
    void setShouldTerminate(TerminationCheck check) { shouldTerminate_ = std::move(check); }
    bool hasTerminationCheck() const { return bool(shouldTerminate_); }

    // Starts the update checker once the event loop runs.
    void applicationDidFinishLaunching();
    UpdaterManager& updater() const { return updater_; }

private:
    UpdaterManager& updater_ = UpdaterManager::shared();
    TerminationCheck shouldTerminate_;
    QList<QUrl> pendingURLs_;
    OpenURLHandler openURLHandler_;
};
