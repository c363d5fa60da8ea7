// SPDX-License-Identifier: MIT
#include "AppDelegate.h"
#include "BatchViewModel.h"
#include "DorvApp.h"
#include "InstanceChannel.h"
#include "SessionBusAddress.h"
#include "TerminationSignal.h"
#include "persistence/UserDefaults.h"
#include "session/FreedMemory.h"
#include "session/SessionExit.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Before anything allocates much: staging's freed buffers go back to
    // the system instead of staying with the allocator.
    FreedMemory::returnPromptly();
    // Before the application, whose platform parts may use the bus.
    SessionBusAddress::preventAutolaunch();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dorv"));
    // No display name: the window system would add it to every title.
    QApplication::setDesktopFileName(QStringLiteral("dorv"));

    // What QApplication left of the command line: files to open, no options.
    const QList<QUrl> urls = InstanceChannel::urlsFromArguments(QApplication::arguments().mid(1), QDir::current());

    // A later launch hands its files to the running Dorv before it makes a
    // session folder, reads the settings or shows a window.
    InstanceChannel channel;
    if (!channel.claim()) {
        if (channel.forward(urls))
            return 0;
        // The other process may have quit meanwhile.
        if (!channel.claim()) {
            // Not forwarded means not sent whole: the other drops what it got.
            std::fprintf(stderr, "dorv: another Dorv is running but did not answer; nothing was handed to it\n");
            return 1;
        }
    }

    // A logout or a service manager ends Dorv as Quit does; one that comes
    // while the app is being made waits for the event loop.
    TerminationSignal termination;
    // The view model lives inside the application object's lifetime.
    DorvApp app;
    QObject::connect(&channel, &InstanceChannel::received, &app, &DorvApp::openURLs);
    QObject::connect(&termination, &TerminationSignal::received, &app, &DorvApp::quitAfterWriting);
    app.openURLs(urls);
    app.delegate().applicationDidFinishLaunching();
    const int status = QApplication::exec();
    // Written now, as a process stuck in an encoder ends without destructors.
    app.viewModel().settings().sync();
    SessionExit::finish(app.viewModel().batch(), SessionExit::stagingBound, status);
    return status;
}
