// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>

#include <thread>

namespace dorvtest {

// The one application object of a test program, made on first use.
inline QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "dorv-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return *instance;
}

// Runs the main thread's events until `done` holds.
template <class Predicate> void spinUntil(Predicate done)
{
    app();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::yield();
    }
}

} // namespace dorvtest
