// SPDX-License-Identifier: MIT
#include "InstanceChannel.h"

#include "BatchTestSupport.h"
#include "ScratchDir.h"

#include <QFile>
#include <QHostInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>

#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace dorvtest;

// Takes the path's native bytes, which fromStdString reads as UTF-8.
QString text(const std::filesystem::path& path)
{
    return QString::fromStdString(path.native());
}

TEST(InstanceChannel, ArgumentsBecomeAbsoluteLocalFiles)
{
    const QDir launch(QStringLiteral("/home/me/photos"));
    struct Case {
        const char* argument;
        // No value means the argument yields no URL at all.
        std::optional<QString> path;
    };
    // Plain arguments are paths, resolved against `launch` with ".." folded away: "../shots/b.png"
    // from /home/me/photos becomes /home/me/shots/b.png. Even "-h" is a file name here, not an
    // option. File URLs are percent-decoded, so "d%20e" becomes "d e", and their scheme may be in
    // capitals. A host other than localhost, a file URL with a relative path and an empty argument
    // are dropped.
    const Case cases[] = {
        {"a.png", "/home/me/photos/a.png"},
        {"../shots/b.png", "/home/me/shots/b.png"},
        {"/srv/c.png", "/srv/c.png"},
        {"-h", "/home/me/photos/-h"},
        {"file:///srv/d%20e.png", "/srv/d e.png"},
        {"FILE:///srv/f.png", "/srv/f.png"},
        {"file://localhost/srv/g.png", "/srv/g.png"},
        {"file:///srv/../srv/h.png", "/srv/h.png"},
        {"file://elsewhere/srv/i.png", std::nullopt},
        {"file:relative.png", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        // Arguments are passed one at a time, so an empty result can be blamed on this case alone.
        const QList<QUrl> urls = InstanceChannel::urlsFromArguments({QString::fromUtf8(c.argument)}, launch);
        if (c.path)
            EXPECT_EQ(urls, QList<QUrl>{QUrl::fromLocalFile(*c.path)});
        else
            EXPECT_TRUE(urls.isEmpty());
    }
    // The order of the arguments is kept: b.png stays ahead of a.png.
    EXPECT_EQ(InstanceChannel::urlsFromArguments({"b.png", "a.png"}, launch),
              (QList<QUrl>{QUrl::fromLocalFile("/home/me/photos/b.png"), QUrl::fromLocalFile("/home/me/photos/a.png")}));
}

// Each test gets its own scratch folder. Channels built on the same folder share a lock and a
// socket path, which is how two of them in one process can stand for two launches.
class Channels : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        // Created with mode 0700, so only the user can enter the folder that holds the lock and
        // the socket.
        folder = text(dir.path() / "run");
        ::mkdir(folder.toLocal8Bit().constData(), 0700);
    }

    // Forwards from a second channel on another thread, the first's
    // reading running here meanwhile.
    bool forward(const InstanceChannel& second, const QList<QUrl>& urls)
    {
        // The call blocks until it is answered or five seconds pass. Made on this thread it would
        // stall the first channel, whose reading needs this thread's event loop. The references
        // captured stay valid because the result is collected before this function returns.
        auto sent = std::async(std::launch::async, [&] { return second.forward(urls, std::chrono::seconds(5)); });
        // A wait of zero seconds only polls, so events keep being handled between checks.
        spinUntil([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return sent.get();
    }

    // Writes `bytes` on a raw connection, then waits for the first channel
    // to answer or drop it.
    void sendRaw(const QString& socketPath, const QByteArray& bytes, bool closeAfter)
    {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        ASSERT_TRUE(socket.waitForConnected(2000));
        qint64 offset = 0;
        // Sent in pieces of up to 64 KiB, and the loop also ends when the other side hangs up;
        // otherwise an oversized request that is cut off midway would keep the test here. A failed
        // write returns -1 and is counted as 0, so the offset does not move backwards.
        while (offset < bytes.size() && socket.state() == QLocalSocket::ConnectedState) {
            offset += std::max<qint64>(socket.write(bytes.mid(offset, 65536)), 0);
            // The socket's buffer empties while events are handled, so this waits for the piece to
            // leave or the connection to end.
            spinUntil([&] { return socket.bytesToWrite() == 0 || socket.state() != QLocalSocket::ConnectedState; });
        }
        if (closeAfter)
            socket.disconnectFromServer();
        // Without `closeAfter` this side does not hang up, so the end of the connection has to
        // come from the first channel.
        spinUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; });
        drain();
    }

    ScratchDir dir;
    QString folder;
};

TEST_F(Channels, SecondHandsItsFilesToTheFirst)
{
    InstanceChannel first(folder);
    ASSERT_TRUE(first.claim());
    // The spy has to be connected before anything is forwarded, since it records only signals
    // emitted after its creation.
    QSignalSpy received(&first, &InstanceChannel::received);

    InstanceChannel second(folder);
    EXPECT_FALSE(second.claim()) << "the lock is held";
    // The space and the '#' are characters that a URL has to escape; comparing the lists below
    // shows that they survive the trip.
    const QList<QUrl> urls = InstanceChannel::urlsFromArguments({"b.png", "sub/a b#1.png", "/srv/c.png"},
                                                                QDir(text(dir.path())));
    ASSERT_TRUE(forward(second, urls));
    // Checked without further waiting, so the signal has to be emitted by the time `forward`
    // reports success.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.at(0).at(0).value<QList<QUrl>>(), urls);

    // A launch without files still reaches the first, which comes forward.
    ASSERT_TRUE(forward(second, {}));
    ASSERT_EQ(received.size(), 2);
    EXPECT_TRUE(received.at(1).at(0).value<QList<QUrl>>().isEmpty());

    // The socket is the user's alone.
    struct stat info {};
    ASSERT_EQ(::stat(first.socketPath().toLocal8Bit().constData(), &info), 0);
    // The mask 077 picks the permissions of group and others: 0600 leaves 0, while 0644 would
    // leave 044 and fail.
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST_F(Channels, BadOrOversizedRequestsAreDropped)
{
    InstanceChannel first(folder);
    ASSERT_TRUE(first.claim());
    QSignalSpy received(&first, &InstanceChannel::received);

    struct Case {
        const char* name;
        QByteArray bytes;
        bool closeAfter;
        // No value means that no signal may come. An empty list means that the signal does come,
        // but without files.
        std::optional<QList<QUrl>> delivered;
    };
    // A blank line ends a request. The first two cases have one, so they are delivered with their
    // unusable lines left out, even when nothing remains. The unclosed one hangs up after a single
    // line break and is dropped whole, although its line is valid. The garbage needs its explicit
    // length of 20, because it contains a null byte at which a plain C string would end.
    const Case cases[] = {
        {"only absolute local files kept",
         "https://example.com/a.png\nrelative.png\nfile://elsewhere/b.png\nfile:c.png\nfile:///srv/ok.png\n\n", false,
         QList<QUrl>{QUrl::fromLocalFile("/srv/ok.png")}},
        {"garbage", QByteArray("\x01\xff\xfe%%%\x7f\nfile:///\x00x\n\n", 20), false, QList<QUrl>{}},
        {"unclosed", "file:///srv/ok.png\n", true, std::nullopt},
        {"oversized", QByteArray(InstanceChannel::maxRequestBytes + 1, 'a'), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The spy accumulates, so it is emptied to count this case's signals alone. The same first
        // channel serves every case, so a bad request must not spoil the next one.
        received.clear();
        sendRaw(first.socketPath(), c.bytes, c.closeAfter);
        if (c.delivered) {
            ASSERT_EQ(received.size(), 1);
            EXPECT_EQ(received.at(0).at(0).value<QList<QUrl>>(), *c.delivered);
        } else {
            EXPECT_EQ(received.size(), 0);
        }
    }
    // Still listening after all that.
    InstanceChannel second(folder);
    EXPECT_TRUE(forward(second, {QUrl::fromLocalFile("/srv/z.png")}));
    // The oversized case, the last in the loop, left the spy empty, so this one signal belongs to
    // the request just forwarded.
    EXPECT_EQ(received.size(), 1);
}

TEST_F(Channels, DeadOwnersLockIsTakenOver)
{
    // A lock and a socket file left by a process that has exited.
    QProcess gone;
    // A short real process supplies an id that was in use and no longer is. The id is read while
    // it runs, because QProcess reports 0 afterwards, and waiting for its end also reaps it, so no
    // zombie keeps the id alive.
    gone.start(QStringLiteral("/bin/sleep"), {QStringLiteral("0.1")});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    InstanceChannel first(folder);
    {
        // The lock holds the owner's id, a program name and the host on separate lines. The host
        // is this machine's, since a process id means something only where it was issued. Leaving
        // the block closes both files, so their contents are on disk before the claim.
        QFile lock(first.lockPath());
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(pid) + "\ndorv\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        // A plain file now occupies the socket's path. Binding to an existing path fails on Unix,
        // so the claim has to clear it first; the forward below shows that the new owner is
        // listening.
        QFile socket(first.socketPath());
        ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(first.claim());
    QSignalSpy received(&first, &InstanceChannel::received);
    InstanceChannel second(folder);
    // The lock taken over counts as held again, so a second claim is refused.
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(forward(second, {QUrl::fromLocalFile("/srv/a.png")}));
    EXPECT_EQ(received.size(), 1);
}

TEST_F(Channels, LockIsFreeOnceTheFirstIsGone)
{
    {
        // The scope destroys the owner, and with it the claim, before the next channel tries.
        InstanceChannel first(folder);
        ASSERT_TRUE(first.claim());
    }
    InstanceChannel next(folder);
    EXPECT_TRUE(next.claim());
    // This folder is not created, so there is no socket to reach and `forward` has to return
    // false.
    InstanceChannel nobody(text(dir.path() / "empty"));
    EXPECT_FALSE(nobody.forward({}, std::chrono::milliseconds(200))) << "no one listening";
}

// Two launches of the real program in a private home: the second hands its
// file over and exits; the first stages it in its one session folder.
TEST(InstanceEndToEnd, SecondLaunchForwardsAndExits)
{
    ScratchDir dir;
    for (const char* sub : {"home", "config", "data", "cache", "state", "tmp", "images"})
        std::filesystem::create_directories(dir / sub);
    ::mkdir((dir / "run").c_str(), 0700);
    DorvTestFixtures::writePNGWithAlpha(dir / "images" / "a.png", 8, 6);

    // Starts from the real environment and points every folder the program might use into the
    // scratch folder, so neither the user's settings nor a running copy is involved. Both launches
    // get the same XDG_RUNTIME_DIR, which is where they meet.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", text(dir / "home"));
    environment.insert("XDG_CONFIG_HOME", text(dir / "config"));
    environment.insert("XDG_DATA_HOME", text(dir / "data"));
    environment.insert("XDG_CACHE_HOME", text(dir / "cache"));
    environment.insert("XDG_STATE_HOME", text(dir / "state"));
    environment.insert("XDG_RUNTIME_DIR", text(dir / "run"));
    environment.insert("TMPDIR", text(dir / "tmp"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("DBUS_SESSION_BUS_ADDRESS");

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(DORV_PROGRAM), {});
    ASSERT_TRUE(first.waitForStarted());
    // The second launch waits for the first one's socket; started earlier, it might find nobody
    // listening.
    ASSERT_TRUE(spinUntil([&] { return std::filesystem::exists(dir / "run" / InstanceChannel::socketName); }));

    QProcess second;
    second.setProcessEnvironment(environment);
    // The relative "a.png" is valid only from this folder, where the first process was not
    // started, so the second has to make the path absolute before handing it over.
    second.setWorkingDirectory(text(dir / "images"));
    second.start(QStringLiteral(DORV_PROGRAM), {QStringLiteral("a.png")});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    // The staging root carries the effective user id: for user 1000 it is DorvStaging-1000.
    const auto root = dir / "tmp" / ("DorvStaging-" + std::to_string(::geteuid()));
    // With the error code, a root that does not exist yet gives an empty list instead of an
    // exception, so this can be polled from the start.
    auto sessions = [&] {
        std::vector<std::filesystem::path> found;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(root, ignored))
            if (entry.is_directory())
                found.push_back(entry.path());
        return found;
    };
    // Requires exactly one session folder with a non-empty .avif file in it. An empty file does
    // not count, as it may still be being written.
    auto staged = [&] {
        const auto found = sessions();
        if (found.size() != 1)
            return false;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(found.front(), ignored))
            if (entry.path().extension() == ".avif" && entry.file_size(ignored) > 0)
                return true;
        return false;
    };
    EXPECT_TRUE(spinUntil(staged)) << "the image is staged by the first";
    // Counted again after staging: a second folder would mean that the other launch had started a
    // session of its own.
    EXPECT_EQ(sessions().size(), 1u);
    EXPECT_EQ(first.state(), QProcess::Running);

    // The first program runs until it is stopped. Waiting for its end makes sure it is gone before
    // `dir` goes out of scope.
    first.kill();
    first.waitForFinished();
}

} // namespace
