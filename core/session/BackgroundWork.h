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

// The one way work leaves the main thread: work on a named pool (the
// interface's in app/kit/WorkerPools.h, the session's on Qt's global one),
// its result or error handed back to the main thread.
namespace BackgroundWork {

template <class T> using Outcome = std::expected<T, DorvError>;

// Calls `deliver` on the main thread, always later through the event queue,
// and only while `receiver` exists. Callable from any thread; the guard must
// have been made on the main thread, where the receiver is destroyed, so the
// check and the call cannot be torn apart by its deletion.
template <class Deliver> void post(QPointer<QObject> receiver, Deliver deliver)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(
        application,
        [receiver = std::move(receiver), deliver = std::move(deliver)]() mutable {
            if (receiver)
                deliver();
        },
        Qt::QueuedConnection);
}

// Runs `work` on `pool` unless `superseded()` holds when it starts, then
// calls `deliver` with its outcome through `post`. A DorvError thrown stays
// itself, exhausted memory is renderFailed, any other exception is wrapped.
// `work` must own everything it uses: it may outlive whoever started it.
template <class Work, class Superseded, class Deliver>
void run(QThreadPool& pool, QObject* receiver, Work work, Superseded superseded, Deliver deliver)
{
    using T = std::invoke_result_t<Work&>;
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
        post(std::move(guard),
             [deliver = std::move(deliver), outcome = std::move(outcome)]() mutable { deliver(std::move(outcome)); });
    });
}

// Work that nothing supersedes.
inline bool neverSuperseded()
{
    return false;
}

} // namespace BackgroundWork
