// SPDX-License-Identifier: MIT
#include "staging/BatchEventStream.h"
#include "EventLoop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using dorvtest::spinUntil;

namespace {

// The number goes into the first field of the UUID, where the nested loop test reads it back as
// data1. A value of -1 wraps to the largest uint, so it cannot match the ids 0 to 1999.
QUuid idFor(int n)
{
    return QUuid(static_cast<uint>(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

// The connected lambdas hold this object's address, so a Collector must stay alive and must not be
// moved or copied elsewhere while its stream can still deliver.
struct Collector {
    std::vector<BatchEvent> events;
    int finished = 0;
    void attach(BatchEventStream& stream)
    {
        QObject::connect(&stream, &BatchEventStream::eventArrived,
                         [this](const BatchEvent& e) { events.push_back(e); });
        QObject::connect(&stream, &BatchEventStream::finished, [this] { ++finished; });
    }
};

} // namespace

TEST(BatchEventStream, DeliversInYieldOrderThenFinishesOnce)
{
    dorvtest::app();
    BatchEventStream stream;
    Collector got;
    got.attach(stream);
    const BatchEventStream::Sender sender = stream.sender();
    std::jthread producer([sender] {
        for (int i = 0; i < 2000; ++i)
            sender.yield(BatchEvent::jobStarted(idFor(i)));
        sender.finish();
        // Both calls after the first finish must have no effect: neither an event with this id nor
        // a second finished signal may arrive.
        sender.yield(BatchEvent::jobStarted(idFor(-1)));
        sender.finish();
    });
    spinUntil([&] { return got.finished > 0; });
    // Joining makes certain that the two late calls have been made. The event loop then runs once
    // more, so anything they had queued would show up in the counts below.
    producer.join();
    QCoreApplication::processEvents();
    ASSERT_EQ(got.events.size(), 2000u);
    for (int i = 0; i < 2000; ++i)
        EXPECT_EQ(got.events[i], BatchEvent::jobStarted(idFor(i)));
    EXPECT_EQ(got.finished, 1);
    EXPECT_TRUE(stream.isFinished());
    // A normal finish is not a cancellation, so the stop token stays unset.
    EXPECT_FALSE(sender.stopToken().stop_requested());
}

TEST(BatchEventStream, CancelStopsDeliveryAndTheProducer)
{
    dorvtest::app();
    BatchEventStream stream;
    Collector got;
    got.attach(stream);
    const BatchEventStream::Sender sender = stream.sender();
    // This event is yielded but not yet delivered, as no event loop has run. The cancel must
    // therefore drop what is already waiting as well as what comes later.
    sender.yield(BatchEvent::jobStarted(idFor(1)));
    stream.cancel();
    EXPECT_TRUE(sender.stopToken().stop_requested());
    sender.yield(BatchEvent::jobStarted(idFor(2)));
    sender.finish();
    QCoreApplication::processEvents();
    EXPECT_TRUE(got.events.empty());
    EXPECT_EQ(got.finished, 0);
}

TEST(BatchEventStream, ProducerOutlivesTheConsumer)
{
    dorvtest::app();
    std::optional<BatchEventStream::Sender> sender;
    {
        BatchEventStream stream;
        sender = stream.sender();
        sender->yield(BatchEvent::jobStarted(idFor(1))); // a delivery is queued for the dying stream
    }
    // Destroying the stream asks the producer to stop, just as cancel does, and the sender must
    // stay usable without it.
    EXPECT_TRUE(sender->stopToken().stop_requested());
    sender->yield(BatchEvent::jobStarted(idFor(2)));
    sender->finish();
    // There is nothing to compare here. The test passes if the delivery queued for the destroyed
    // stream is discarded without a crash.
    QCoreApplication::processEvents();
}

TEST(BatchEventStream, AConsumerMayDropTheStreamWhileHandlingAnEvent)
{
    dorvtest::app();
    auto stream = std::make_unique<BatchEventStream>();
    const BatchEventStream::Sender sender = stream->sender();
    int seen = 0;
    QObject::connect(stream.get(), &BatchEventStream::eventArrived, [&](const BatchEvent&) {
        ++seen;
        // The stream is destroyed inside its own signal, so it may not touch its members once the
        // handler returns. The other two events and the finish are lost with it, hence the count
        // of 1.
        stream.reset();
    });
    for (int i = 0; i < 3; ++i)
        sender.yield(BatchEvent::jobStarted(idFor(i)));
    sender.finish();
    spinUntil([&] { return stream == nullptr; });
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(sender.stopToken().stop_requested());
}

// A consumer that runs the event loop while handling an event (a modal
// dialog does) must still see every event in yield order, and `finished`
// only after the last one.
TEST(BatchEventStream, ANestedEventLoopKeepsTheOrder)
{
    dorvtest::app();
    BatchEventStream stream;
    const BatchEventStream::Sender sender = stream.sender();
    std::vector<int> seen; // event numbers, -1 for finished
    QObject::connect(&stream, &BatchEventStream::eventArrived, [&](const BatchEvent& e) {
        const int n = static_cast<int>(std::get<BatchEvent::JobStarted>(e.value).jobID.data1);
        seen.push_back(n);
        // Event 1 may already be waiting when event 0 adds event 2 and the finish. The nested loop
        // must not let these overtake event 1, nor may the outer delivery repeat or skip one
        // afterwards.
        if (n == 0) {
            sender.yield(BatchEvent::jobStarted(idFor(2)));
            sender.finish();
            QCoreApplication::processEvents();
        }
    });
    QObject::connect(&stream, &BatchEventStream::finished, [&] { seen.push_back(-1); });
    sender.yield(BatchEvent::jobStarted(idFor(0)));
    sender.yield(BatchEvent::jobStarted(idFor(1)));
    spinUntil([&] { return stream.isFinished(); });
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, -1}));
}
