// SPDX-License-Identifier: MIT
#include "InstanceChannel.h"

#include "BatchTestSupport.h"
#include "ScratchDir.h"

#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>

#include <cstring>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace dorvtest;

// The native bytes are read as UTF-8, so a path with other letters in it compares equal to the
// QString made from the same name.
QString text(const std::filesystem::path& path)
{
    return QString::fromStdString(path.native());
}

// Each row pairs one argument with the local path expected, or with nullopt when no URL may come
// of it. Plain names are resolved against the launch folder: "../shots/b.png" from /home/me/photos
// gives /home/me/shots/b.png. A leading dash makes no option, so "-h" is a file name here. File
// URLs must be absolute and name no host but localhost.
TEST(InstanceChannel, ArgumentsBecomeAbsoluteLocalFiles)
{
    const QDir launch(QStringLiteral("/home/me/photos"));
    struct Case {
        const char* argument;
        std::optional<QString> path;
    };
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
        const QList<QUrl> urls = InstanceChannel::urlsFromArguments({QString::fromUtf8(c.argument)}, launch);
        // A refused argument leaves the list empty; it does not leave an invalid URL in it.
        if (c.path)
            EXPECT_EQ(urls, QList<QUrl>{QUrl::fromLocalFile(*c.path)});
        else
            EXPECT_TRUE(urls.isEmpty());
    }
    // The order given on the command line is kept: b.png stays ahead of a.png, so nothing sorts
    // the list.
    EXPECT_EQ(
        InstanceChannel::urlsFromArguments({"b.png", "a.png"}, launch),
        (QList<QUrl>{QUrl::fromLocalFile("/home/me/photos/b.png"), QUrl::fromLocalFile("/home/me/photos/a.png")}));
}

// Gives each test its own scratch folder for the lock and socket, so tests do not meet each
// other's channels. The channel that claims lives on the test's thread and hears its sockets only
// while that thread runs its event loop. The helpers below therefore wait by spinning rather than
// by blocking.
class Channels : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        // The mode matters as much as the folder: one that is open to others gives a channel no
        // paths at all, as a later test checks.
        folder = text(dir.path() / "run");
        ::mkdir(folder.toLocal8Bit().constData(), 0700);
    }

    // Forwards from a second channel on another thread, the first's
    // reading running here meanwhile.
    bool forward(const InstanceChannel& second, const QList<QUrl>& urls)
    {
        // forward() blocks until it is done, so it runs on a worker while this thread keeps
        // serving the first channel. Capturing by reference is fine because get() below waits for
        // the worker before the references end.
        auto sent = std::async(std::launch::async, [&] { return second.forward(urls, std::chrono::seconds(5)); });
        // A wait of zero seconds only asks whether the result is there. A real wait here would
        // stop the loop that the first channel needs in order to read.
        spinUntil([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return sent.get();
    }

    // Writes `bytes` on a raw connection, then waits for the first channel
    // to answer or drop it.
    void sendRaw(const QString& socketPath, const QByteArray& bytes, bool closeAfter)
    {
        // An ASSERT that fails in this helper leaves the helper only, and the calling test goes
        // on. It also obliges the helper to return void.
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        ASSERT_TRUE(socket.waitForConnected(2000));
        qint64 offset = 0;
        // The state is checked on each round because the first may drop the connection midway, as
        // it does with a request that is too long. What is left of the bytes is then not sent.
        while (offset < bytes.size() && socket.state() == QLocalSocket::ConnectedState) {
            // Pieces of 64 KiB keep the socket's own buffer small. A failed write returns -1,
            // which max() turns into no progress, so the offset never moves backwards.
            offset += std::max<qint64>(socket.write(bytes.mid(offset, 65536)), 0);
            // Waits for the piece to go out or for the connection to end; waiting for the bytes
            // alone could last until the timeout once the peer has hung up.
            spinUntil([&] { return socket.bytesToWrite() == 0 || socket.state() != QLocalSocket::ConnectedState; });
        }
        // Closing from this side lets a test end a request before its closing blank line.
        // Otherwise it is up to the first to close.
        if (closeAfter)
            socket.disconnectFromServer();
        // With closeAfter false this is reached only through the first's own hang-up, which shows
        // that it has finished with the request.
        spinUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; });
        // Callers count signals next, and a count of zero means little while events are still
        // waiting.
        drain();
    }

    // Kept beside the folder so that tests can make siblings of "run" in the same scratch folder.
    ScratchDir dir;
    QString folder;
};

TEST_F(Channels, SecondHandsItsFilesToTheFirst)
{
    InstanceChannel first(folder);
    ASSERT_TRUE(first.claim());
    QSignalSpy received(&first, &InstanceChannel::received);

    // Built on the same folder, so both channels work out the same lock and socket paths. Failing
    // to claim is the normal state of a later launch, which forwards instead.
    InstanceChannel second(folder);
    EXPECT_FALSE(second.claim()) << "the lock is held";
    // The space and the # test the encoding: a # left bare in a URL would begin a fragment and cut
    // the file name short. Relative names are resolved before sending, since the first may run in
    // another folder.
    const QList<QUrl> urls =
        InstanceChannel::urlsFromArguments({"b.png", "sub/a b#1.png", "/srv/c.png"}, QDir(text(dir.path())));
    ASSERT_TRUE(forward(second, urls));
    ASSERT_TRUE(spinUntil([&] { return received.size() == 1; }));
    // The signal's first argument is the list of files, compared whole so that order counts too.
    EXPECT_EQ(received.at(0).at(0).value<QList<QUrl>>(), urls);

    // A launch without files still reaches the first, which comes forward.
    ASSERT_TRUE(forward(second, {}));
    // An empty list is still a signal; the count goes from one to two although no file came with
    // it.
    ASSERT_TRUE(spinUntil([&] { return received.size() == 2; }));
    EXPECT_TRUE(received.at(1).at(0).value<QList<QUrl>>().isEmpty());

    // The socket is the user's alone.
    struct stat info {};
    ASSERT_EQ(::stat(first.socketPath().toLocal8Bit().constData(), &info), 0);
    // The mask 077 picks the group's and others' bits, so a mode of 0600 or 0700 passes and 0660
    // does not.
    EXPECT_EQ(info.st_mode & 077, 0u);
}

// A request is a list of URLs, one to a line, closed by an empty line. Bad lines are left out one
// by one, while a request that is never closed or is too long is dropped whole.
TEST_F(Channels, BadOrOversizedRequestsAreDropped)
{
    InstanceChannel first(folder);
    ASSERT_TRUE(first.claim());
    QSignalSpy received(&first, &InstanceChannel::received);

    struct Case {
        const char* name;
        QByteArray bytes;
        bool closeAfter;
        // An empty list and nullopt differ: the first expects one signal that carries no files,
        // the second expects no signal. Garbage that is properly closed still counts as a launch
        // without files.
        std::optional<QList<QUrl>> delivered;
    };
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
        // Starts each count afresh, so that a size of one or zero speaks of this row alone.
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
    // Forwarding needs no claim beforehand. The last row delivered nothing, so a single signal can
    // only come from this request.
    EXPECT_TRUE(forward(second, {QUrl::fromLocalFile("/srv/z.png")}));
    EXPECT_TRUE(spinUntil([&] { return received.size() == 1; }));
}

// A crash leaves both files behind, and a later launch must still become the first. The test uses
// a real process that has ended, so the id in the lock was once valid and no longer belongs to a
// running owner.
TEST_F(Channels, DeadOwnersLockIsTakenOver)
{
    // A lock and a socket file left by a process that has exited.
    QProcess gone;
    gone.start(QStringLiteral("/bin/sleep"), {QStringLiteral("0.1")});
    ASSERT_TRUE(gone.waitForStarted());
    // Read while the process runs, since QProcess reports 0 once it has finished.
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    // Built before the files are written only to learn their paths; claim() is what deals with
    // them.
    InstanceChannel first(folder);
    {
        // The inner block closes both files, and so flushes them, before the claim reads the lock.
        QFile lock(first.lockPath());
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        // Process id, program name and host name, one to a line. The host name has to be this
        // machine's, because a process id says nothing about processes elsewhere.
        lock.write(QByteArray::number(pid) + "\ndorv\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        // A plain file stands in the socket's place. Binding to a name that exists fails, so the
        // claim has to clear it away before it can listen.
        QFile socket(first.socketPath());
        ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(first.claim());
    QSignalSpy received(&first, &InstanceChannel::received);
    InstanceChannel second(folder);
    EXPECT_FALSE(second.claim());
    // Holding the lock is not enough: this shows that the socket was replaced as well and takes
    // connections.
    EXPECT_TRUE(forward(second, {QUrl::fromLocalFile("/srv/a.png")}));
    EXPECT_TRUE(spinUntil([&] { return received.size() == 1; }));
}

TEST_F(Channels, LockIsFreeOnceTheFirstIsGone)
{
    {
        // The block ends the first channel's life, and its destructor has to give up the lock for
        // the next claim to succeed.
        InstanceChannel first(folder);
        ASSERT_TRUE(first.claim());
    }
    InstanceChannel next(folder);
    EXPECT_TRUE(next.claim());
    ::mkdir((dir.path() / "empty").c_str(), 0700);
    // The folder is private and exists but has no socket in it, so forwarding reports failure
    // instead of claiming delivery.
    InstanceChannel nobody(text(dir.path() / "empty"));
    EXPECT_FALSE(nobody.forward({}, std::chrono::milliseconds(200))) << "no one listening";
}

// Another user, for the tests that need one (they run as root).
constexpr uid_t otherUser = 65534;

// Only root may give folders away with chown or take on another user's id, and the tests that need
// either are skipped otherwise.
bool canActAsAnotherUser()
{
    return ::geteuid() == 0;
}

// The folder the channel lands in, from the runtime and cache folders the
// environment names. Where the runtime folder will not do, a channel made
// directly in it is none at all: nothing made there, nothing relative.
TEST_F(Channels, FolderIsPrivateToTheUserOrThereIsNone)
{
    if (!canActAsAnotherUser())
        GTEST_SKIP() << "needs root to make folders of another user";
    namespace fs = std::filesystem;
    // On Linux a socket address has room for 108 bytes of path, so a single name of 110 letters
    // overflows it wherever the folder lies.
    const std::string longName(110, 'l');
    struct Case {
        const char* name;
        std::function<void(const fs::path& root)> arrange;
        // Together with the cache folder this is what the environment would name. An empty string
        // stands for a variable that is not set, and "~rel" for a relative path, which at() below
        // turns into plain "run".
        std::string runtime; // relative to the case's root unless empty or "~rel"
        std::string cache;
        std::optional<std::string> chosen; // relative to the root; none: no channel
    };
    // Makes a function that prepares one folder later, when its row is run and its root is known.
    // The capture copies the pointer, not the letters, so the name must outlive the table;
    // longName does, being declared before it.
    auto folderOf = [](const char* name, mode_t mode, uid_t owner) {
        return [=](const fs::path& root) {
            // Makes missing parents too, so "cache/dorv" brings "cache" with it. Only the last
            // folder gets the mode and the owner, and the explicit chmod overrides whatever the
            // umask left.
            fs::create_directories(root / name);
            ::chmod((root / name).c_str(), mode);
            // Owner and group change together; the mode set just before stays as it was.
            ASSERT_EQ(::chown((root / name).c_str(), owner, owner), 0);
        };
    };
    const uid_t me = ::geteuid();
    const Case cases[] = {
        {"private runtime folder", folderOf("run", 0700, me), "run", "cache", "run"},
        {"no runtime folder", [](const fs::path&) {}, "", "cache", "cache/dorv"},
        {"runtime folder that is not there", [](const fs::path&) {}, "run", "cache", "cache/dorv"},
        {"relative runtime folder", [](const fs::path&) {}, "~rel", "cache", "cache/dorv"},
        {"runtime folder of another user", folderOf("run", 0700, otherUser), "run", "cache", "cache/dorv"},
        {"runtime folder open to others", folderOf("run", 0755, me), "run", "cache", "cache/dorv"},
        {"runtime folder through a symlink",
         [&](const fs::path& root) {
             // The target would pass on its own, being private and the user's, so the link is the
             // only reason left to refuse it.
             folderOf("real", 0700, me)(root);
             fs::create_directory_symlink(root / "real", root / "run");
         },
         "run", "cache", "cache/dorv"},
        {"runtime folder through a symlink, named with a slash",
         [&](const fs::path& root) {
             // With a slash at the end, lstat follows the link and reports the folder behind it. A
             // check that passed the name on unchanged would miss the link.
             folderOf("real", 0700, me)(root);
             fs::create_directory_symlink(root / "real", root / "run");
         },
         "run/", "cache", "cache/dorv"},
        {"runtime folder too long for a socket", folderOf(longName.c_str(), 0700, me), longName, "cache", "cache/dorv"},
        {"earlier cache folder kept", folderOf("cache/dorv", 0700, me), "", "cache", "cache/dorv"},
        {"cache folder of another user", folderOf("cache/dorv", 0700, otherUser), "", "cache", std::nullopt},
        {"cache folder open to others", folderOf("cache/dorv", 0755, me), "", "cache", std::nullopt},
        {"cache folder through a symlink",
         [&](const fs::path& root) {
             folderOf("real", 0700, me)(root);
             // The parent has to exist before the link can be made in it; only "dorv" itself is
             // the link here.
             fs::create_directories(root / "cache");
             fs::create_directory_symlink(root / "real", root / "cache" / "dorv");
         },
         "", "cache", std::nullopt},
        {"no cache folder", [](const fs::path&) {}, "", "", std::nullopt},
        {"cache folder too long for a socket", [](const fs::path&) {}, "", longName, std::nullopt},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has its own numbered root, so folders, links and owners from one row cannot
        // affect the next.
        const fs::path root = dir.path() / ("case" + std::to_string(index++));
        fs::create_directories(root);
        c.arrange(root);
        // Turns a row's short name into what the environment would hold: nothing, a relative path,
        // or an absolute path below this row's root. Joining keeps the slash of "run/", which that
        // row depends on.
        auto at = [&](const std::string& name) {
            if (name.empty())
                return QString();
            if (name == "~rel")
                return QStringLiteral("run");
            return text(root / name);
        };
        const QString chosen = InstanceChannel::privateFolder(at(c.runtime), at(c.cache));
        if (!c.chosen) {
            EXPECT_TRUE(chosen.isEmpty()) << chosen.toStdString();
            // Says something mainly for the row with the long cache name: the length has to be
            // checked before the folder is made, not after.
            EXPECT_FALSE(fs::exists(root / longName / "dorv")) << "nothing made for a name too long";
        } else {
            ASSERT_EQ(chosen, text(root / *c.chosen));
            struct stat info {};
            // lstat looks at the name itself, so a link chosen by mistake would show up as a link
            // and fail the next check.
            ASSERT_EQ(::lstat(chosen.toLocal8Bit().constData(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(info.st_uid, me);
            // Compares the full permission bits, so a folder the user could not enter would fail
            // just as one open to others does.
            EXPECT_EQ(info.st_mode & 0777, 0700u);
            const InstanceChannel channel(chosen);
            for (const QString& path : {channel.lockPath(), channel.socketPath()}) {
                EXPECT_TRUE(QDir::isAbsolutePath(path)) << path.toStdString();
                // Both files lie directly in the chosen folder, not in one below it.
                EXPECT_EQ(QFileInfo(path).absolutePath(), chosen);
            }
        }

        // A channel made straight in a runtime folder that will not do.
        if (c.chosen != c.runtime && !c.runtime.empty()) {
            // Reached when the row names a runtime folder that was not chosen. A row with no
            // channel at all counts too, as an empty optional equals no string.
            const QString runtime = at(c.runtime);
            InstanceChannel refused(runtime);
            EXPECT_TRUE(refused.lockPath().isEmpty());
            EXPECT_TRUE(refused.socketPath().isEmpty());
            // Without a usable folder a claim still succeeds, so the program starts, though it
            // cannot be found by later launches.
            EXPECT_TRUE(refused.claim()) << "runs alone";
            EXPECT_FALSE(refused.forward({QUrl::fromLocalFile("/srv/a.png")}));
            // A relative runtime folder is looked up from the working folder here, as the channel
            // itself would have done.
            for (const char* name : {InstanceChannel::lockName, InstanceChannel::socketName})
                EXPECT_FALSE(QFileInfo::exists(QDir(runtime).filePath(QString::fromLatin1(name)))) << name;
            // An empty folder joined to the lock's name would give a bare relative name, which
            // would land where the test runs.
            EXPECT_FALSE(fs::exists(InstanceChannel::lockName)) << "nothing in the working folder";
        }
    }
}

// Lets another user reach the socket in a private folder, for as long as
// it lives: search on the folder and on each ancestor that lacks it.
class ReachableByOthers {
public:
    explicit ReachableByOthers(const std::filesystem::path& socket)
    {
        // Climbs from the socket's folder up to, but not including, the root. A single ancestor
        // without search permission is enough to keep another user out.
        for (auto folder = socket.parent_path(); folder != folder.root_path(); folder = folder.parent_path()) {
            struct stat info {};
            if (::stat(folder.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) != 0)
                continue;
            // The old mode is noted before it is changed: 0700 is kept for later and the folder
            // becomes 0701, which lets others pass through but not list it.
            changed_.emplace_back(folder, info.st_mode & 07777);
            ::chmod(folder.c_str(), (info.st_mode & 07777) | S_IXOTH);
        }
        ::chmod(socket.c_str(), 0777);
    }
    // Puts back the folders' modes. The socket is not on the list and keeps its opened mode.
    ~ReachableByOthers()
    {
        for (const auto& [folder, mode] : changed_)
            ::chmod(folder.c_str(), mode);
    }

private:
    // Holds only the folders that were changed, each with its former mode, including the set-id
    // and sticky bits.
    std::vector<std::pair<std::filesystem::path, mode_t>> changed_;
};

sockaddr_un socketAddress(const QString& path)
{
    sockaddr_un address{};
    // The address starts out as zeros and at most all but one byte of the path is copied, so the
    // name always ends in a zero. A longer path is cut short.
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), std::min<size_t>(name.size(), sizeof(address.sun_path) - 1));
    return address;
}

// True when there is something to read or the other end has closed; false on a timeout or an
// error. It bounds a wait that a plain read would leave open.
bool readable(int descriptor, int milliseconds)
{
    pollfd poll{descriptor, POLLIN, 0};
    return ::poll(&poll, 1, milliseconds) == 1;
}

// Checks both directions: a launch must not give its files to another user's listener, and the
// first must not take files from another user's launch. Each half forks a child that gives up root
// and plays the other user.
TEST_F(Channels, PeersOfAnotherUserAreRefused)
{
    if (!canActAsAnotherUser())
        GTEST_SKIP() << "needs root to act as another user";
    const QList<QUrl> urls{QUrl::fromLocalFile("/srv/a.png")};

    // A listener of another user's at the socket's path gets nothing.
    {
        InstanceChannel second(folder);
        const sockaddr_un address = socketAddress(second.socketPath());
        // One pipe tells the parent that the child is listening, the other brings back how many
        // bytes the child received.
        int ready[2], result[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(result), 0);
        // The child uses system calls only and leaves through _exit, so it runs neither the test
        // framework's nor Qt's clean-up. The address was worked out before the fork for the same
        // reason.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Bound by root in the private folder, listening as the other
            // user: the credentials a client sees are the listener's.
            const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
            // The group is changed before the user, since a process that has given up root may no
            // longer change its group.
            if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
                ::setgid(otherUser) != 0 || ::setuid(otherUser) != 0 || ::listen(listener, 1) != 0)
                ::_exit(1);
            // Sent only after listen() has succeeded, so the parent does not try to connect too
            // early.
            if (::write(ready[1], "r", 1) != 1)
                ::_exit(1);
            const int peer = ::accept(listener, nullptr, nullptr);
            ssize_t total = 0, bytes = 0;
            char buffer[256];
            // Counts until the connection closes. A total of zero then means that the launch
            // connected, looked at its peer and hung up.
            while ((bytes = ::read(peer, buffer, sizeof(buffer))) > 0)
                total += bytes;
            ::_exit(::write(result[1], &total, sizeof(total)) == sizeof(total) ? 0 : 1);
        }
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other user's listener is up";
        // Called straight on this thread: the listener is another process, so no loop has to run
        // here meanwhile.
        EXPECT_FALSE(second.forward(urls, std::chrono::seconds(5)));
        // Starts at -1 so that a missing report is not taken for a report of zero bytes.
        ssize_t total = -1;
        // If the launch never connected, the child would sit in accept() and the waitpid below
        // would not return, hence the limit and the kill.
        if (readable(result[0], 20000))
            EXPECT_EQ(::read(result[0], &total, sizeof(total)), ssize_t(sizeof(total)));
        else
            ::kill(child, SIGKILL);
        EXPECT_EQ(total, 0) << "connected, then sent nothing";
        ::waitpid(child, nullptr, 0);
        for (int descriptor : {ready[0], ready[1], result[0], result[1]})
            ::close(descriptor);
        // The child's exit closes its socket but leaves the name in the folder.
        QFile::remove(second.socketPath());
    }

    // A client of another user's is dropped unheard.
    InstanceChannel first(folder);
    ASSERT_TRUE(first.claim());
    QSignalSpy received(&first, &InstanceChannel::received);
    {
        // Taken first: the folder opened to others is no channel's.
        const sockaddr_un address = socketAddress(first.socketPath());
        // Lives until the child has been waited for, as the child has to reach the socket through
        // these folders.
        const ReachableByOthers reachable(first.socketPath().toStdString());
        // Encoded in advance, so the child has a well-formed request to write and does no more
        // than send it. Only the sender's identity can then be the reason for dropping it.
        const QByteArray request = InstanceChannel::encodeRequest(urls);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            // The identity is changed before connecting, because the kernel records a client's
            // credentials at the moment it connects.
            if (::setgid(otherUser) != 0 || ::setuid(otherUser) != 0 ||
                ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
                ::_exit(1);
            // The exit codes differ, so the status printed on failure tells a connection that was
            // refused from a request that could not be written.
            if (::write(socket, request.constData(), size_t(request.size())) != request.size())
                ::_exit(2);
            // Until the first drops the connection.
            char byte = 0;
            while (::read(socket, &byte, 1) > 0) {}
            ::_exit(0);
        }
        int status = -1;
        // Polls for the child with WNOHANG, because the child waits for the first to hang up and
        // the first runs on this thread. A blocking wait would hold up both.
        ASSERT_TRUE(spinUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "connected and sent, status " << status;
    }
    drain();
    EXPECT_EQ(received.size(), 0);
    // The user's own launch still gets through.
    InstanceChannel second(folder);
    // Shows that the refusal concerned that one connection and left the listener working.
    EXPECT_TRUE(forward(second, urls));
    EXPECT_TRUE(spinUntil([&] { return received.size() == 1; }));
}

// The first stalls (its thread does not run its loop) while later launches
// forward: a request that fits in the socket is delivered and said to be;
// one that cannot be sent whole in time is said not to be, and the first
// never takes it.
TEST_F(Channels, ForwardSaysDeliveredExactlyWhenTheFirstWillGetIt)
{
    InstanceChannel first(folder);
    ASSERT_TRUE(first.claim());
    QSignalSpy received(&first, &InstanceChannel::received);
    InstanceChannel second(folder);

    const QList<QUrl> small{QUrl::fromLocalFile("/srv/a.png")};
    // Called directly and not through the fixture's helper, so the first's loop stands still. The
    // kernel completes the connection and holds the small request in the socket's buffer until the
    // first reads it.
    EXPECT_TRUE(second.forward(small, std::chrono::seconds(5)));
    // Far more than a socket's buffer, within what the first accepts.
    QList<QUrl> many;
    // Each URL is about 79 characters long, so the list comes to some 2.4 million, which no
    // ordinary socket buffer takes while nobody reads.
    for (int i = 0; i < 30000; ++i)
        many.append(QUrl::fromLocalFile(QStringLiteral("/srv/photos/%1-%2.png").arg(i).arg(QString(50, u'x'))));
    // Were the request over the limit, the failure below might be about its size and not about the
    // time running out.
    ASSERT_LT(InstanceChannel::encodeRequest(many).size(), InstanceChannel::maxRequestBytes);
    EXPECT_FALSE(second.forward(many, std::chrono::milliseconds(300)));
    const QList<QUrl> last{QUrl::fromLocalFile("/srv/z.png")};
    // The request that was cut off before must not spoil the channel for the launch after it.
    EXPECT_TRUE(second.forward(last, std::chrono::seconds(5)));

    // The first catches up: connections in order, so once the last is in,
    // the cut one has been read to its end.
    ASSERT_TRUE(spinUntil([&] { return received.size() >= 2 && first.findChildren<QLocalSocket*>().isEmpty(); }));
    drain();
    // Exactly two: a third would mean that the cut request had been taken, although its sender was
    // told that it was not delivered.
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received.at(0).at(0).value<QList<QUrl>>(), small);
    EXPECT_EQ(received.at(1).at(0).value<QList<QUrl>>(), last);
}

// Two launches of the real program in a private home: the second hands its
// file over and exits; the first stages it in its one session folder. With
// a runtime folder and without one (then in a private one in the cache).
// SIGTERM then ends the first as Quit does: no question about the staged
// file, and the lock and socket are cleared away.
TEST(InstanceEndToEnd, SecondLaunchForwardsAndExits)
{
    for (const bool runtimeFolder : {true, false}) {
        SCOPED_TRACE(runtimeFolder ? "runtime folder" : "no runtime folder");
        // Each pass has fresh folders, so the second cannot find a socket, lock or staged file
        // from the first.
        ScratchDir dir;
        for (const char* sub : {"home", "config", "data", "cache", "state", "tmp", "images", "work"})
            std::filesystem::create_directories(dir / sub);
        ::mkdir((dir / "run").c_str(), 0700);
        DorvTestFixtures::writePNGWithAlpha(dir / "images" / "a.png", 8, 6);

        // Points the program's folders into the scratch folder, which keeps it away from the
        // user's settings and from a copy that is already running.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", text(dir / "home"));
        environment.insert("XDG_CONFIG_HOME", text(dir / "config"));
        environment.insert("XDG_DATA_HOME", text(dir / "data"));
        environment.insert("XDG_CACHE_HOME", text(dir / "cache"));
        environment.insert("XDG_STATE_HOME", text(dir / "state"));
        // Removed and not set to an empty value, as the test's own environment may well carry one.
        if (runtimeFolder)
            environment.insert("XDG_RUNTIME_DIR", text(dir / "run"));
        else
            environment.remove("XDG_RUNTIME_DIR");
        environment.insert("TMPDIR", text(dir / "tmp"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        const auto channelFolder = runtimeFolder ? dir / "run" : dir / "cache" / InstanceChannel::cacheFolderName;

        QProcess first;
        first.setProcessEnvironment(environment);
        first.setWorkingDirectory(text(dir / "work"));
        first.start(QStringLiteral(DORV_PROGRAM), {});
        ASSERT_TRUE(first.waitForStarted());
        // The socket marks the point from which the first can be reached. A second launch started
        // earlier might win the lock itself.
        ASSERT_TRUE(spinUntil([&] { return std::filesystem::exists(channelFolder / InstanceChannel::socketName); }));

        QProcess second;
        second.setProcessEnvironment(environment);
        // The two programs run in different folders, and a.png exists only in this one. The first
        // can find the file only if the second sent an absolute path.
        second.setWorkingDirectory(text(dir / "images"));
        second.start(QStringLiteral(DORV_PROGRAM), {QStringLiteral("a.png")});
        ASSERT_TRUE(second.waitForFinished(20000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

        const auto root = dir / "tmp" / ("DorvStaging-" + std::to_string(::geteuid()));
        // The error_code keeps a missing staging folder from throwing: the loop is then empty and
        // so is the result, which is what the wait below expects early on.
        auto sessions = [&] {
            std::vector<std::filesystem::path> found;
            std::error_code ignored;
            for (const auto& entry : std::filesystem::directory_iterator(root, ignored))
                if (entry.is_directory())
                    found.push_back(entry.path());
            return found;
        };
        // True once there is exactly one session folder with an .avif file in it that is larger
        // than zero, so a file that was only just created does not count.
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
        // Counted again after the wait: a second launch that had staged the file itself would have
        // a session of its own.
        EXPECT_EQ(sessions().size(), 1u);
        EXPECT_EQ(first.state(), QProcess::Running);

        first.terminate();
        // A first that will not end is killed and waited for, so that no process outlives its
        // folders, and the other pass still runs.
        if (!first.waitForFinished(20000)) {
            ADD_FAILURE() << "SIGTERM did not end the first";
            first.kill();
            first.waitForFinished();
            continue;
        }
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
        // Looked at only after the process has ended, since the clean-up is part of its way out.
        EXPECT_FALSE(std::filesystem::exists(channelFolder / InstanceChannel::socketName));
        EXPECT_FALSE(std::filesystem::exists(channelFolder / InstanceChannel::lockName));
        for (const char* folder : {"work", "images"})
            EXPECT_FALSE(std::filesystem::exists(dir / folder / InstanceChannel::lockName)) << folder;
    }
}

} // namespace
