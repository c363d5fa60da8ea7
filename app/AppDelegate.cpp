// SPDX-License-Identifier: MIT
#include "AppDelegate.h"

// Passes opened URLs to the handler, or queues them while none is set; without a termination
// callback, quitting is allowed.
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
