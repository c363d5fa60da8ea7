// SPDX-License-Identifier: MIT
#include "WorkerPools.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace {

struct NamedPool : QThreadPool {
    NamedPool(const char* name, int threads)
    {
        setMaxThreadCount(threads);
        setObjectName(QString::fromLatin1(name));
    }
};

} // namespace

QThreadPool& previewThreadPool()
{
    static NamedPool pool("preview", 2);
    return pool;
}

QThreadPool& paintThreadPool()
{
    static NamedPool pool("paint", std::max(1, QThread::idealThreadCount() - 1));
    return pool;
}
