// SPDX-License-Identifier: MIT
#include "TerminationSignal.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The handler can reach nothing but a file-scope value; it is set only
// while a TerminationSignal lives.
std::atomic<int> wakeDescriptor{-1};
// A signal handler may use only lock-free atomics; a lock could be held by the very code it
// interrupted.
static_assert(std::atomic<int>::is_always_lock_free);

void wake(int)
{
    // `write` may change errno under the code that the signal interrupted.
    const int saved = errno;
    const int descriptor = wakeDescriptor.load();
    const char byte = 1;
    // A full pipe already holds a wake-up.
    if (descriptor >= 0 && ::write(descriptor, &byte, 1) < 0) {}
    errno = saved;
}

} // namespace

TerminationSignal::TerminationSignal(QObject* parent) : QObject(parent)
{
    // Non-blocking at both ends: the handler cannot hang on a full pipe, and the loop in `drain`
    // ends once the pipe is empty.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("dorv: cannot watch for SIGTERM");
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    // Stored before the handler is installed, so the first signal already finds the pipe.
    wakeDescriptor.store(pipe_[1]);
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignal::drain);

    struct sigaction action {};
    action.sa_handler = wake;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previous_);
}

TerminationSignal::~TerminationSignal()
{
    // Without a pipe no handler was installed, so there is none to put back.
    if (pipe_[0] < 0)
        return;
    ::sigaction(SIGTERM, &previous_, nullptr);
    // Cleared before the pipe closes, as its descriptor number may be reused for another file.
    wakeDescriptor.store(-1);
    delete notifier_;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void TerminationSignal::drain()
{
    char bytes[64];
    bool any = false;
    // Three signals before the event loop runs leave three bytes, read here together and reported
    // by one `received`.
    while (::read(pipe_[0], bytes, sizeof(bytes)) > 0)
        any = true;
    if (any)
        Q_EMIT received();
}
