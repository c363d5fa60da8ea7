// SPDX-License-Identifier: MIT
#include "SessionBusAddress.h"

#include "BatchTestSupport.h"
#include "ScratchDir.h"

#include <QFile>
#include <QLocalServer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace dorvtest;

QString text(const std::filesystem::path& path)
{
    return QString::fromStdString(path.native());
}

// libdbus autolaunches when it has neither an address nor the user's bus
// socket in the runtime folder; that is when Dorv turns it off.
TEST(SessionBusAddress, OffOnlyWhereLibdbusWouldAutolaunch)
{
    application();
    ScratchDir dir;
    const auto run = dir / "run";
    std::filesystem::create_directories(run);
    struct Case {
        const char* name;
        QByteArray address;
        // The rows share the one path run/bus and run in order, so each arranges it starting from
        // what the row before left there.
        std::function<void()> arrange; // of run/bus
        bool autolaunch;
    };
    // Declared outside the table because the socket has to go on listening after a row's arrange
    // step returns, until the check is made.
    QLocalServer bus;
    const Case cases[] = {
        {"an address", "unix:path=/nowhere", [] {}, false},
        {"no address, no bus", "", [] {}, true},
        {"the user's bus socket", "",
         [&] {
             QLocalServer::removeServer(text(run / "bus"));
             ASSERT_TRUE(bus.listen(text(run / "bus")));
         },
         false},
        {"a plain file for a bus", "",
         [&] {
             // Closing the server takes its socket file away, which leaves the name free for a
             // plain file. Existing is not enough for a bus; it must be a socket.
             bus.close();
             writeFile(run / "bus", "x");
         },
         true},
        {"another user's socket", "",
         [&] {
             // Listening fails on a name that is taken, so the plain file goes first.
             std::filesystem::remove(run / "bus");
             ASSERT_TRUE(bus.listen(text(run / "bus")));
             // Only root can give the socket away. For anyone else it stays the user's own, and
             // the row then expects false, like the earlier socket row.
             if (::geteuid() == 0) {
                 ASSERT_EQ(::lchown((run / "bus").c_str(), 65534, 65534), 0);
             }
         },
         ::geteuid() == 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(SessionBusAddress::wouldAutolaunch(c.address, text(run)), c.autolaunch);
    }
    EXPECT_TRUE(SessionBusAddress::wouldAutolaunch("", QString())) << "no runtime folder";
}

TEST(SessionBusAddress, PreventingSetsTheDisabledAddress)
{
    ScratchDir dir;
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The scratch folder has no bus socket in it, so with the address unset as well both
    // conditions for turning autolaunch off are met.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(text(dir.path())));
    SessionBusAddress::preventAutolaunch();
    EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), SessionBusAddress::disabled);
    // A given address is left alone.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere");
    SessionBusAddress::preventAutolaunch();
    EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/nowhere");
    // Puts back the process-wide environment that later tests share. The checks above do not leave
    // the test when they fail, so this is reached either way. A null value means the variable was
    // not set, which is not the same as being set to nothing.
    for (const auto& [name, value] : {std::pair{"DBUS_SESSION_BUS_ADDRESS", address}, {"XDG_RUNTIME_DIR", runtime}}) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

} // namespace
