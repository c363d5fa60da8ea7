// SPDX-License-Identifier: MIT
#pragma once

#include "model/DorvError.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <expected>
#include <new>
#include <type_traits>
#include <utility>

// The one way the interface works off the main thread: work on one of the
// pools that WorkerPools.h names, its result or error handed back to the
// main thread.
namespace BackgroundWork {

template <class T> using Outcome = std::expected<T, DorvError>;

// Runs `work` on `pool` unless `superseded()` holds when it starts, then
// calls `deliver` with its outcome on the main thread, always later through
// the event queue, and only while `receiver` (a main-thread object) exists.
// A DorvError thrown stays itself, exhausted memory is renderFailed, any
// other exception is wrapped. `work` must own everything it uses: it may
// outlive whoever started it.
template <class Work, class Superseded, class Deliver>
void run(QThreadPool& pool, QObject* receiver, Work work, Superseded superseded, Deliver deliver)
{
    using T = std::invoke_result_t<Work&>;
    // Checked on the main thread only, where the receiver is destroyed, so
    // the check and the call cannot be torn apart by its deletion.
    pool.start([guard = QPointer<QObject>(receiver), work = std::move(work), superseded = std::move(superseded),
                deliver = std::move(deliver)]() mutable {
        if (superseded())
            return;
        Outcome<T> outcome = [&]() -> Outcome<T> {
            try {
                return work();
            } catch (const std::bad_alloc&) {
                return std::unexpected(DorvError::renderFailed());
            } catch (...) {
                return std::unexpected(DorvError::wrapping(std::current_exception()));
            }
        }();
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return;
        QMetaObject::invokeMethod(
            application,
            [guard = std::move(guard), deliver = std::move(deliver), outcome = std::move(outcome)]() mutable {
                if (guard)
                    deliver(std::move(outcome));
            },
            Qt::QueuedConnection);
    });
}

// Work that nothing supersedes.
inline bool neverSuperseded()
{
    return false;
}

} // namespace BackgroundWork
