// SPDX-License-Identifier: MIT
#include "WorkerPools.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace {

// The limits are set in the constructor, before a caller can queue work, so the first worker
// already starts under them.
struct NamedPool : QThreadPool {
    NamedPool(const char* name, int threads, QThread::Priority priority = QThread::InheritPriority)
    {
        setMaxThreadCount(threads);
        setThreadPriority(priority);
        setObjectName(QString::fromLatin1(name));
    }
};

} // namespace

QThreadPool& thumbnailThreadPool()
{
    static NamedPool pool("thumbnails", 2, QThread::LowPriority);
    return pool;
}

QThreadPool& previewThreadPool()
{
    static NamedPool pool("preview", 2);
    return pool;
}

QThreadPool& paintThreadPool()
{
    // Past a few threads the bands wait on memory, not on work.
    constexpr int maximumHelpers = 4;
    // One thread is left for the painting thread: 8 ideal threads give 7, cut to 4, and a single
    // one gives 0, raised to 1.
    static NamedPool pool("paint", std::clamp(QThread::idealThreadCount() - 1, 1, maximumHelpers));
    return pool;
}
