// SPDX-License-Identifier: MIT
#include "BatchTestSupport.h"
#include "session/BackgroundWork.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// Runs one piece of work per table row on a thread pool and checks what reaches the receiver: the
// value, an error's description, or no call at all. Each row sets how the work ends, whether it
// counts as superseded, and whether the receiver is deleted early. The work finishes first, then
// the receiver may go, and only then are posted events handled, so the outcome depends on no
// timing.
struct Case {
    const char* name;
    std::function<int()> work;
    bool superseded = false;
    bool receiverDeleted = false; // after the work ran, before delivery
    // Delivered: the value, or the error's description; none: no call.
    std::optional<std::expected<int, QString>> delivered;
};

TEST(BackgroundWork, DeliversOnTheMainThreadWhileTheReceiverLives)
{
    dorvtest::application();
    const QString unknown = DorvError::other(QStringLiteral("An unknown error occurred.")).errorDescription();
    // Rows without a call expect nullopt, which differs from an unexpected holding a message: the
    // first means silence, the second a reported failure.
    const Case cases[] = {
        {"value", [] { return 7; }, false, false, 7},
        {"receiver deleted", [] { return 7; }, false, true, std::nullopt},
        {"superseded", [] { return 7; }, true, false, std::nullopt},
        {"DorvError", []() -> int { throw DorvError::unreadableSource(QUrl::fromLocalFile(QStringLiteral("/a.png"))); },
         false, false,
         std::unexpected(
             DorvError::unreadableSource(QUrl::fromLocalFile(QStringLiteral("/a.png"))).errorDescription())},
        {"exhausted memory", []() -> int { throw std::bad_alloc(); }, false, false,
         std::unexpected(DorvError::renderFailed().errorDescription())},
        {"other exception", []() -> int { throw std::runtime_error("disk on fire"); }, false, false,
         std::unexpected(QStringLiteral("disk on fire"))},
        {"not an exception", []() -> int { throw 3; }, false, false, std::unexpected(unknown)},
        {"error with receiver deleted", []() -> int { throw std::bad_alloc(); }, false, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh pool per row, so waitForDone below waits for this row's work only.
        QThreadPool pool;
        auto receiver = std::make_unique<QObject>();
        std::optional<std::expected<int, QString>> delivered;
        bool onMainThread = false;
        BackgroundWork::run(
            pool, receiver.get(), c.work, [superseded = c.superseded] { return superseded; },
            [&](BackgroundWork::Outcome<int> outcome) {
                onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
                if (outcome)
                    delivered = *outcome;
                else
                    delivered = std::unexpected(outcome.error().errorDescription());
            });
        pool.waitForDone();
        // The work is over by now, but its result may only be waiting in this thread's event
        // queue. A direct call from the pool thread would show up here.
        EXPECT_FALSE(delivered) << "delivered before the event loop ran";
        if (c.receiverDeleted)
            receiver.reset();
        // Handles the events queued for this thread without running a full event loop.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(delivered, c.delivered);
        if (delivered) {
            EXPECT_TRUE(onMainThread);
        }
    }
}

} // namespace
