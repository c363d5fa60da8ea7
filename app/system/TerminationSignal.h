// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <signal.h>

class QSocketNotifier;

// SIGTERM (a logout, a service manager) as a signal on the thread that made
// this: the handler only writes a byte to a pipe, whose other end a notifier
// watches. One at a time per process; the handler before it comes back when
// it goes.
class TerminationSignal final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;

Q_SIGNALS:
    // One or more SIGTERMs arrived since the last time.
    void received();

private:
    void drain();

    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previous_ {};
};
