// SPDX-License-Identifier: MIT
#include "FileManagerReveal.h"

#include "BatchTestSupport.h"
#include "OpenedURLs.h"
#include "ScratchDir.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

namespace {

using namespace dorvtest;

// The desktop's file manager, as far as revealing goes.
class FakeFileManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One entry for each call, holding all the URIs of that call, so a test can tell one call with
    // two files from two calls.
    QList<QStringList> shown;
public Q_SLOTS:
    // Being a public slot exports it as a D-Bus method, and its name and argument types form the
    // signature callers must match. The second argument, the startup id, is ignored.
    void ShowItems(const QStringList& uris, const QString&) { shown.append(uris); }
};

// A private message bus in the test's folder.
class PrivateBus {
public:
    // Leaves the address empty when the daemon is not found, its configuration cannot be written
    // or it does not start, so users of the bus must check the address first.
    explicit PrivateBus(const std::filesystem::path& folder)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty())
            return;
        const auto socket = folder / "bus";
        const auto config = folder / "bus.conf";
        QFile file(QString::fromStdString(config.native()));
        if (!file.open(QIODevice::WriteOnly))
            return;
        // The policy lets any connection own names and send to any other, which the test needs to
        // play both the service and its client.
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                   "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>session</type>"
                   "<listen>unix:path=" +
                   QByteArray::fromStdString(socket.native()) +
                   "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                   "<allow own=\"*\"/><allow receive_sender=\"*\"/><allow user=\"*\"/></policy></busconfig>\n");
        // Closing flushes the file, which the daemon reads as soon as it starts.
        file.close();
        // Without forking, the daemon stays the direct child of this process, so that the
        // destructor can end it.
        daemon_.start(program,
                      {QStringLiteral("--nofork"), QStringLiteral("--nopidfile"), QStringLiteral("--print-address"),
                       QStringLiteral("--config-file=") + QString::fromStdString(config.native())});
        // The address is printed once the bus accepts connections; the
        // socket's file appears a moment before.
        if (!daemon_.waitForStarted())
            return;
        // Goes on until a whole line is there. It gives up when the daemon exits or prints nothing
        // for ten seconds.
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {}
        const QString printed = QString::fromUtf8(daemon_.readLine()).trimmed();
        // If nothing was printed, the line is empty and so the address stays empty too.
        if (printed.startsWith(QStringLiteral("unix:")))
            address = printed;
    }
    ~PrivateBus()
    {
        // The wait lets the process be gone before its QProcess is destroyed.
        daemon_.kill();
        daemon_.waitForFinished();
    }
    QString address;

private:
    QProcess daemon_;
};

TEST(FileManagerReveal, AsksTheFileManagerElseOpensTheFolders)
{
    application();
    ScratchDir dir;
    // Declared after the folder and so destroyed before it: the bus stops while the folder with
    // its socket still exists.
    PrivateBus bus(dir.path());
    if (bus.address.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    {
        // Two separate connections, so the call travels over the bus as it would between two
        // programs, although both ends are in this process.
        QDBusConnection service = QDBusConnection::connectToBus(bus.address, QStringLiteral("file-manager"));
        QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("dorv"));
        ASSERT_TRUE(service.isConnected() && client.isConnected()) << service.lastError().message().toStdString();
        FakeFileManager fileManager;
        // The object goes up before the name is claimed, so that whoever finds the service also
        // finds the object.
        ASSERT_TRUE(service.registerObject(QString::fromLatin1(FileManagerReveal::path), &fileManager,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService(QString::fromLatin1(FileManagerReveal::service)));

        const QUrl odd = QUrl::fromLocalFile(QStringLiteral("/srv/photos/a b#1%.png"));
        const QUrl plain = QUrl::fromLocalFile(QStringLiteral("/srv/other/c.png"));
        OpenedURLs opened;
        FileManagerReveal reveal(client, nullptr);
        QSignalSpy finished(&reveal, &FileManagerReveal::finished);

        // The web address between the two files must be dropped, as only local files can be shown
        // in a folder.
        reveal.reveal({odd, QUrl(QStringLiteral("https://example.com/x.png")), plain});
        ASSERT_TRUE(spinUntil([&] { return finished.size() == 1; }));
        ASSERT_EQ(fileManager.shown.size(), 1);
        // The URIs are fully encoded: the space becomes %20, the number sign %23 and the percent
        // sign %25. Left bare, the number sign would begin a fragment and cut the path short.
        EXPECT_EQ(fileManager.shown.at(0),
                  (QStringList{"file:///srv/photos/a%20b%231%25.png", "file:///srv/other/c.png"}));
        EXPECT_TRUE(opened.urls.isEmpty());

        // The service gone: each folder once, in order.
        ASSERT_TRUE(service.unregisterService(QString::fromLatin1(FileManagerReveal::service)));
        // Two of the three files share a folder, so three files make two folders.
        reveal.reveal({odd, QUrl::fromLocalFile(QStringLiteral("/srv/photos/d.png")), plain});
        ASSERT_TRUE(spinUntil([&] { return finished.size() == 2; }));
        EXPECT_EQ(fileManager.shown.size(), 1);
        EXPECT_EQ(opened.urls, (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/srv/photos")),
                                            QUrl::fromLocalFile(QStringLiteral("/srv/other"))}));

        reveal.reveal({});
        // Gives a signal or call that should not have been sent the time to arrive before the
        // count is checked.
        drain();
        EXPECT_EQ(finished.size(), 2) << "nothing to reveal asks nothing";
    }
    // Closed once no copy of the connections is left.
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
    QDBusConnection::disconnectFromBus(QStringLiteral("dorv"));
}

// Without the service and without anything that opens folders, the user is
// told; one folder that opens is enough.
TEST(FileManagerReveal, SaysSoWhenNothingCouldShowTheFiles)
{
    application();
    const QList<QUrl> files{QUrl::fromLocalFile(QStringLiteral("/srv/a/x.png")),
                            QUrl::fromLocalFile(QStringLiteral("/srv/b/y.png"))};
    for (const bool firstOpens : {false, true}) {
        SCOPED_TRACE(firstOpens);
        QList<QUrl> asked;
        // No open connection has this name, so the service cannot be reached and each reveal falls
        // back to the folders. The function takes the place of opening them and reports whether
        // that worked.
        FileManagerReveal reveal(QDBusConnection(QStringLiteral("none")), nullptr, [&](const QUrl& folder) {
            asked.append(folder);
            // In the second round the first folder opens and the other is refused.
            return firstOpens && asked.size() == 1;
        });
        QSignalSpy notShown(&reveal, &FileManagerReveal::notShown);
        QSignalSpy finished(&reveal, &FileManagerReveal::finished);
        reveal.reveal(files);
        // Both folders are tried in both rounds, even after the first has opened. Nothing is
        // waited for, as on this path the signals arrive before reveal returns.
        EXPECT_EQ(asked.size(), 2);
        EXPECT_EQ(finished.size(), 1);
        ASSERT_EQ(notShown.size(), firstOpens ? 0 : 1);
        if (!firstOpens) {
            // The signal carries the files that were asked for, not the folders that failed to
            // open.
            EXPECT_EQ(notShown.at(0).at(0).value<QList<QUrl>>(), files);
        }
    }
    EXPECT_EQ(FileManagerReveal::notShownMessage(1), "No file manager could show the file.");
    EXPECT_EQ(FileManagerReveal::notShownMessage(2), "No file manager could show the files.");
}

} // namespace

#include "FileManagerRevealTest.moc"
