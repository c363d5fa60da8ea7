// SPDX-License-Identifier: MIT
#include "staging/BatchEventStream.h"

#include <QMetaObject>
#include <QPointer>

#include <deque>
#include <mutex>
#include <optional>

struct BatchEventStream::Channel {
    std::mutex mutex;
    std::deque<BatchEvent> events;
    bool finished = false;
    bool terminated = false;
    bool notifyPending = false;
    // Cleared under the mutex before the stream dies, so a producer holding
    // the mutex may post to it.
    BatchEventStream* receiver = nullptr;
    std::stop_source stop;

    // Called with the mutex held.
    void notifyLocked()
    {
        if (notifyPending || receiver == nullptr)
            return;
        notifyPending = true;
        BatchEventStream* target = receiver;
        // Qt drops the call if the stream is destroyed before it runs.
        QMetaObject::invokeMethod(
            target, [target] { target->deliver(); }, Qt::QueuedConnection);
    }
};

void BatchEventStream::Sender::yield(BatchEvent event) const
{
    std::lock_guard lock(channel_->mutex);
    if (channel_->terminated || channel_->finished)
        return;
    channel_->events.push_back(std::move(event));
    channel_->notifyLocked();
}

void BatchEventStream::Sender::finish() const
{
    std::lock_guard lock(channel_->mutex);
    if (channel_->terminated || channel_->finished)
        return;
    channel_->finished = true;
    channel_->notifyLocked();
}

std::stop_token BatchEventStream::Sender::stopToken() const
{
    return channel_->stop.get_token();
}

BatchEventStream::BatchEventStream(QObject* parent) : QObject(parent), channel_(std::make_shared<Channel>())
{
    channel_->receiver = this;
}

BatchEventStream::~BatchEventStream()
{
    cancel();
}

BatchEventStream::Sender BatchEventStream::sender() const
{
    return Sender(channel_);
}

void BatchEventStream::cancel()
{
    if (cancelled_)
        return;
    cancelled_ = true;
    {
        std::lock_guard lock(channel_->mutex);
        channel_->terminated = true;
        channel_->receiver = nullptr;
        channel_->events.clear();
    }
    // After a normal finish the producer has ended; the request changes nothing.
    channel_->stop.request_stop();
}

void BatchEventStream::deliver()
{
    // One event at a time, the delivery staying pending until the queue is
    // empty: a consumer that runs the event loop inside a handler then gets
    // no second, nested delivery that would overtake the events still queued.
    // Only the events present on entry are taken, so a fast producer cannot
    // keep the thread from its other work.
    std::size_t budget = 0;
    {
        std::lock_guard lock(channel_->mutex);
        budget = channel_->events.size();
    }
    QPointer<BatchEventStream> alive(this);
    for (;;) {
        if (cancelled_)
            return;
        std::optional<BatchEvent> next;
        bool finishNow = false;
        {
            std::lock_guard lock(channel_->mutex);
            if (channel_->events.empty()) {
                channel_->notifyPending = false;
                finishNow = channel_->finished && !finishedEmitted_;
            } else if (budget == 0) {
                channel_->notifyPending = false;
                channel_->notifyLocked();
                return;
            } else {
                next = std::move(channel_->events.front());
                channel_->events.pop_front();
                --budget;
            }
        }
        if (!next) {
            if (finishNow) {
                finishedEmitted_ = true;
                Q_EMIT finished();
            }
            return;
        }
        Q_EMIT eventArrived(*next);
        if (!alive)
            return;
    }
}
