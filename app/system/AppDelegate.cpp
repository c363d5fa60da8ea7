// SPDX-License-Identifier: MIT
#include "AppDelegate.h"

#include <QTimer>

// Passes opened files to the handler or, without one, to a queue that setting a handler does not
// empty; quitting goes ahead unless a check refuses.
void AppDelegate::openURLs(const QList<QUrl>& urls)
{
    if (openURLHandler_)
        openURLHandler_(urls);
    else
        pendingURLs_.append(urls);
}

bool AppDelegate::applicationShouldTerminate()
{
    return !shouldTerminate_ || shouldTerminate_();
}

void AppDelegate::applicationDidFinishLaunching()
{
    QTimer::singleShot(0, &updater_, &UpdaterManager::startUpdater);
}
