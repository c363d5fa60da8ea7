// SPDX-License-Identifier: MIT
#include "staging/ConcurrencyGate.h"

// A freed permit goes straight from the releasing thread to the oldest waiter: the waiter is
// marked granted and available_ stays unchanged, so a newcomer can't overtake it. Only with nobody
// queued does the free count rise.
ConcurrencyGate::ConcurrencyGate(std::int64_t permits) : available_(permits) {}

bool ConcurrencyGate::acquire(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    if (stop.stop_requested())
        return false;
    if (available_ >= 1) {
        --available_;
        return true;
    }
    Waiter self;
    waiters_.push_back(&self);
    wake_.wait(lock, stop, [&] { return self.granted; });
    if (!self.granted) {
        // The list points at this stack object, so it must leave before the return. A granted
        // waiter was already popped by releaseLocked.
        waiters_.remove(&self);
        return false;
    }
    if (stop.stop_requested()) {
        // Granted, but cancelled before it could use the permit: pass it on.
        releaseLocked();
        return false;
    }
    return true;
}

void ConcurrencyGate::release()
{
    std::lock_guard lock(mutex_);
    releaseLocked();
}

void ConcurrencyGate::releaseLocked()
{
    if (waiters_.empty()) {
        ++available_;
        return;
    }
    waiters_.front()->granted = true;
    waiters_.pop_front();
    // All waiters share wake_, so waking just one could pick a thread whose own flag is still
    // false.
    wake_.notify_all();
}

std::int64_t ConcurrencyGate::available() const
{
    std::lock_guard lock(mutex_);
    return available_;
}

std::size_t ConcurrencyGate::waiting() const
{
    std::lock_guard lock(mutex_);
    return waiters_.size();
}
