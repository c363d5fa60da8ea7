// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <stop_token>

// Admits at most a fixed number of holders at once (the camera-RAW decodes of
// one staging run), first come, first served. A wait ends early when its stop
// token is triggered. A permit that a release hands to a waiter whose stop
// arrives before it wakes goes back to the gate, so cancelled waits never
// leak permits.
class ConcurrencyGate {
public:
    explicit ConcurrencyGate(std::int64_t permits);
    ConcurrencyGate(const ConcurrencyGate&) = delete;
    ConcurrencyGate& operator=(const ConcurrencyGate&) = delete;

    // Blocks until a permit is held (true) or the stop token is triggered
    // (false, no permit held). A token already stopped takes no permit.
    [[nodiscard]] bool acquire(std::stop_token stop);

    // Returns one permit: to the oldest waiter, or to the free count.
    void release();

    // Free permits now; for tests and checks.
    std::int64_t available() const;
    std::size_t waiting() const;

private:
    struct Waiter {
        bool granted = false;
    };

    void releaseLocked();

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::int64_t available_;
    std::list<Waiter*> waiters_;
};
