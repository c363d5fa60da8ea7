// SPDX-License-Identifier: MIT
#pragma once

#include "staging/BatchEvent.h"

#include <QObject>

#include <memory>
#include <stop_token>

// The event stream of one staging run: unbounded, one producer, one consumer.
// The consumer end is this object, living on the thread that made it (the
// main thread), which re-emits every event in the order it was yielded and
// then `finished` once. Yielding never waits. Destroying the object, or
// `cancel`, ends the consumption: nothing more is emitted, later yields are
// dropped, and the producer's stop token is triggered.
class BatchEventStream : public QObject {
    Q_OBJECT

    struct Channel;

public:
    // The producer end: copyable, usable from any thread. It shares only the
    // channel with the stream, never the stream object itself, so it stays
    // safe after the consumer is gone.
    class Sender {
    public:
        void yield(BatchEvent event) const;
        // No more events; the stream emits `finished` after the last one.
        void finish() const;
        // Triggered when the consumer stops consuming.
        std::stop_token stopToken() const;

    private:
        friend class BatchEventStream;
        explicit Sender(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
        std::shared_ptr<Channel> channel_;
    };

    explicit BatchEventStream(QObject* parent = nullptr);
    ~BatchEventStream() override;

    Sender sender() const;

    // Stops consuming (the termination of the stream). Idempotent.
    void cancel();

    // True once `finished` has been emitted.
    bool isFinished() const { return finishedEmitted_; }

Q_SIGNALS:
    void eventArrived(const BatchEvent& event);
    void finished();

private:
    void deliver();

    std::shared_ptr<Channel> channel_;
    bool cancelled_ = false;
    bool finishedEmitted_ = false;
};
