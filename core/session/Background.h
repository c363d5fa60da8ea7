// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <utility>

namespace Background {

// Runs `work` on the shared thread pool, then `done` with its result on the
// main thread, always later through its event queue (never inside this
// call), and only while `context`, a main-thread object, still exists.
// `work` must own everything it uses: it may outlive whoever started it.
template <class Work, class Done> void run(QObject* context, Work work, Done done)
{
    // Checked on the main thread only, where the context is destroyed, so
    // the check and the call cannot be torn apart by its deletion.
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([guard, work = std::move(work), done = std::move(done)]() mutable {
        auto result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done = std::move(done), result = std::move(result)]() mutable {
                if (guard)
                    done(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

} // namespace Background
