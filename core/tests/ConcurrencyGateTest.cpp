// SPDX-License-Identifier: MIT
#include "staging/ConcurrencyGate.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

// Spins until the gate has `n` queued waiters; the gate's own count is the
// only reliable sign that a thread has reached its wait.
void waitForWaiters(const ConcurrencyGate& gate, std::size_t n)
{
    // The test for equality, not for "at least", holds because callers queue one thread at a time.
    // A waiter that never queues makes this loop spin for good, so such a fault shows as a hang,
    // not as a failed check.
    while (gate.waiting() != n)
        std::this_thread::yield();
}

} // namespace

TEST(ConcurrencyGate, ServesWaitersInArrivalOrder)
{
    // Both permits are taken below before any thread starts, so all three threads have to queue.
    ConcurrencyGate gate(2);
    std::stop_source never;
    ASSERT_TRUE(gate.acquire(never.get_token()));
    ASSERT_TRUE(gate.acquire(never.get_token()));
    EXPECT_EQ(gate.available(), 0);

    std::mutex m;
    std::vector<int> order;
    std::vector<std::jthread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&, i] {
            if (gate.acquire(never.get_token())) {
                std::lock_guard lock(m);
                order.push_back(i);
            }
        });
        // Starting the next thread only once this one is counted as waiting fixes the arrival
        // order as 0, 1, 2.
        waitForWaiters(gate, static_cast<std::size_t>(i) + 1);
    }
    // One permit is released at a time, and the next only after the woken thread has recorded
    // itself. With two threads awake at once, the order in which they took the mutex could differ
    // from the order of the grants.
    for (std::size_t granted = 1; granted <= 3; ++granted) {
        gate.release();
        for (;;) {
            std::lock_guard lock(m);
            if (order.size() == granted)
                break;
        }
    }
    // Clearing joins the threads, so order can be read below without the mutex.
    threads.clear();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    // Five acquires less three releases leave two permits held, which is all of them.
    EXPECT_EQ(gate.available(), 0);
    gate.release();
    EXPECT_EQ(gate.available(), 1);
}

TEST(ConcurrencyGate, StoppedBeforeWaitingTakesNothing)
{
    ConcurrencyGate gate(1);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(gate.acquire(stop.get_token()));
    EXPECT_EQ(gate.available(), 1);
    EXPECT_EQ(gate.waiting(), 0u);
}

TEST(ConcurrencyGate, StopWakesAWaiterWithoutAPermit)
{
    ConcurrencyGate gate(1);
    std::stop_source never;
    ASSERT_TRUE(gate.acquire(never.get_token()));
    std::stop_source stop;
    bool got = true;
    std::jthread waiter([&] { got = gate.acquire(stop.get_token()); });
    // Stopping any earlier could test the path of a token that is already stopped.
    waitForWaiters(gate, 1);
    stop.request_stop();
    waiter.join();
    EXPECT_FALSE(got);
    EXPECT_EQ(gate.waiting(), 0u);
    gate.release();
    EXPECT_EQ(gate.available(), 1) << "the permit went to a waiter that had left";
}

// Release and stop race: whichever the waiter sees first, a waiter that ends
// cancelled holds no permit and the permit is back in the gate.
TEST(ConcurrencyGate, PermitGrantedToACancelledWaiterComesBack)
{
    for (int round = 0; round < 300; ++round) {
        ConcurrencyGate gate(1);
        std::stop_source never;
        ASSERT_TRUE(gate.acquire(never.get_token()));
        std::stop_source stop;
        bool got = false;
        std::jthread waiter([&] { got = gate.acquire(stop.get_token()); });
        waitForWaiters(gate, 1);
        gate.release();
        stop.request_stop();
        waiter.join();
        // A waiter that won the permit hands it back here; one that was cancelled must already
        // have left it in the gate. Both ways the count ends at 1.
        if (got)
            gate.release();
        ASSERT_EQ(gate.available(), 1) << "round " << round;
        ASSERT_EQ(gate.waiting(), 0u);
    }
}
