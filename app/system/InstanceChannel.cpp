// SPDX-License-Identifier: MIT
#include "InstanceChannel.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A peer that neither finishes nor goes away is dropped after this long.
constexpr std::chrono::seconds requestTimeout{10};

// An absolute local file URL without a host, cleaned; else none.
std::optional<QUrl> localFile(const QUrl& url)
{
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // Not toLocalFile(), which keeps a host as "//host".
    const QString path = url.path(QUrl::FullyDecoded);
    if (!QDir::isAbsolutePath(path) || path.contains(QChar(0)))
        return std::nullopt;
    return QUrl::fromLocalFile(QDir::cleanPath(path));
}

// The process at the other end of a connected socket runs as this user.
bool peerIsThisUser(qintptr descriptor)
{
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof(peer) &&
           peer.uid == ::geteuid();
}

bool fitsSocketPath(const QString& folder)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(InstanceChannel::socketName));
    return QFile::encodeName(path).size() <= InstanceChannel::maxSocketPathBytes;
}

bool answered(const QLocalSocket* socket)
{
    return socket->property("answered").toBool();
}

} // namespace

InstanceChannel::InstanceChannel(QString folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {}

InstanceChannel::InstanceChannel() : InstanceChannel(userFolder()) {}

InstanceChannel::~InstanceChannel()
{
    // The socket goes before the lock, so no later process finds a lock
    // without a listener behind it.
    delete server_;
}

bool InstanceChannel::isPrivateFolder(const QString& folder)
{
    struct stat info {};
    // Cleaned: a trailing slash would make lstat follow a symlink.
    if (folder.isEmpty() || ::lstat(QFile::encodeName(QDir::cleanPath(folder)).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

QString InstanceChannel::privateFolder(const QString& runtimeFolder, const QString& cacheFolder)
{
    if (QDir::isAbsolutePath(runtimeFolder) && isPrivateFolder(runtimeFolder) && fitsSocketPath(runtimeFolder))
        return QDir::cleanPath(runtimeFolder);
    if (!QDir::isAbsolutePath(cacheFolder))
        return {};
    const QString folder = QDir::cleanPath(QDir(cacheFolder).filePath(QString::fromLatin1(cacheFolderName)));
    if (!fitsSocketPath(folder))
        return {};
    QDir().mkpath(QDir::cleanPath(cacheFolder));
    const QByteArray name = QFile::encodeName(folder);
    // Made here: the umask may have taken some of the owner's bits.
    if (::mkdir(name.constData(), 0700) == 0)
        ::chmod(name.constData(), 0700);
    return isPrivateFolder(folder) ? folder : QString();
}

QString InstanceChannel::userFolder()
{
    // Not Qt's runtime location: without $XDG_RUNTIME_DIR it is a fixed
    // name in the shared temporary folder, and empty when another user
    // took that name first.
    return privateFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"),
                         QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
}

bool InstanceChannel::usable() const
{
    return QDir::isAbsolutePath(folder_) && isPrivateFolder(folder_) && fitsSocketPath(folder_);
}

QString InstanceChannel::lockPath() const
{
    if (!usable())
        return {};
    return QDir::cleanPath(QDir(folder_).filePath(QString::fromLatin1(lockName)));
}

QString InstanceChannel::socketPath() const
{
    if (!usable())
        return {};
    return QDir::cleanPath(QDir(folder_).filePath(QString::fromLatin1(socketName)));
}

QList<QUrl> InstanceChannel::urlsFromArguments(const QStringList& arguments, const QDir& launchFolder)
{
    QList<QUrl> urls;
    for (const QString& argument : arguments) {
        if (argument.isEmpty())
            continue;
        if (argument.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
            if (const std::optional<QUrl> url = localFile(QUrl(argument, QUrl::StrictMode)))
                urls.append(*url);
            continue;
        }
        urls.append(QUrl::fromLocalFile(QDir::cleanPath(launchFolder.absoluteFilePath(argument))));
    }
    return urls;
}

QByteArray InstanceChannel::encodeRequest(const QList<QUrl>& urls)
{
    QByteArray request;
    for (const QUrl& url : urls) {
        // An empty line would end the request early.
        if (!url.isEmpty())
            request += url.toEncoded(QUrl::FullyEncoded) + '\n';
    }
    return request + '\n';
}

bool InstanceChannel::claim()
{
    if (server_)
        return true;
    if (!usable()) {
        // Never a shared or relative name: run alone rather than not at all.
        std::fprintf(stderr, "dorv: no private folder for the instance lock; other launches will not find this one\n");
        return true;
    }
    auto lock = std::make_unique<QLockFile>(lockPath());
    // Only a dead owner makes a lock stale, never its age.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError)
            return false;
        // Nothing to coordinate through: run alone rather than not at all.
        std::fprintf(stderr, "dorv: cannot take the instance lock in %s\n", qPrintable(folder_));
        return true;
    }

    // Holding the lock, a socket left behind is a dead process's.
    QLocalServer::removeServer(socketPath());
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath())) {
        // A lock without a listener would make every later launch wait
        // for nothing; let go of both and run alone.
        std::fprintf(stderr, "dorv: cannot listen for other launches: %s\n", qPrintable(server->errorString()));
        delete server;
        return true;
    }
    lock_ = std::move(lock);
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::acceptConnections);
    return true;
}

void InstanceChannel::acceptConnections()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        QTimer::singleShot(requestTimeout, socket, [this, socket] {
            // After a stall of this thread a whole request may still wait
            // unread behind this timer: take it before giving up.
            while (!answered(socket) && socket->waitForReadyRead(0))
                read(socket);
            if (!answered(socket))
                socket->abort();
        });
        read(socket);
    }
}

void InstanceChannel::read(QLocalSocket* socket)
{
    if (!socket->isOpen() || answered(socket))
        return;
    QByteArray buffer = socket->property("request").toByteArray() + socket->readAll();
    if (buffer.size() > maxRequestBytes) {
        socket->setProperty("request", QByteArray());
        socket->abort();
        return;
    }
    const qsizetype end = buffer.startsWith('\n') ? 0 : buffer.indexOf("\n\n");
    if (end < 0) {
        socket->setProperty("request", buffer);
        return;
    }
    socket->setProperty("request", QByteArray());
    // One request per connection; whatever follows it is not read.
    socket->setProperty("answered", true);
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    QList<QUrl> urls;
    for (const QByteArray& line : buffer.left(end).split('\n')) {
        if (const std::optional<QUrl> url = localFile(QUrl::fromEncoded(line, QUrl::StrictMode)))
            urls.append(*url);
    }
    socket->disconnectFromServer();
    Q_EMIT received(urls);
}

bool InstanceChannel::forward(const QList<QUrl>& urls, std::chrono::milliseconds timeout) const
{
    const QByteArray request = encodeRequest(urls);
    // The first process would drop it.
    if (request.size() > maxRequestBytes || !usable())
        return false;
    const QDeadlineTimer deadline(timeout);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (!socket.waitForConnected(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
            // The first process holds the lock but may not listen yet.
            QThread::msleep(50);
            continue;
        }
        if (!peerIsThisUser(socket.socketDescriptor())) {
            std::fprintf(stderr, "dorv: the instance socket %s belongs to another user\n", qPrintable(socketPath()));
            return false;
        }
        // Counted as the socket takes them: a write buffer dropped with a
        // broken connection also leaves nothing to write.
        qint64 sent = 0;
        connect(&socket, &QLocalSocket::bytesWritten, &socket, [&sent](qint64 bytes) { sent += bytes; });
        socket.write(request);
        while (sent < request.size() && socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired())
            socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 1)));
        // Short of the whole request the first process sees one that
        // never ends, which it drops.
        return sent == request.size();
    }
    return false;
}
