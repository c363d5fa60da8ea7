// SPDX-License-Identifier: MIT
#include "InstanceChannel.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

constexpr char acknowledgement[] = "ok\n";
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

} // namespace

InstanceChannel::InstanceChannel(QString folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {}

InstanceChannel::InstanceChannel() : InstanceChannel(runtimeFolder()) {}

InstanceChannel::~InstanceChannel()
{
    // The socket goes before the lock, so no later process finds a lock
    // without a listener behind it.
    delete server_;
}

QString InstanceChannel::runtimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString InstanceChannel::lockPath() const
{
    return QDir(folder_).filePath(QString::fromLatin1(lockName));
}

QString InstanceChannel::socketPath() const
{
    return QDir(folder_).filePath(QString::fromLatin1(socketName));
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
    QDir().mkpath(folder_);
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
    lock_ = std::move(lock);

    // Holding the lock, a socket left behind is a dead process's.
    QLocalServer::removeServer(socketPath());
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath()))
        std::fprintf(stderr, "dorv: cannot listen for other launches: %s\n", qPrintable(server_->errorString()));
    connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::acceptConnections);
    return true;
}

void InstanceChannel::acceptConnections()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        QTimer::singleShot(requestTimeout, socket, [socket] { socket->abort(); });
        read(socket);
    }
}

void InstanceChannel::read(QLocalSocket* socket)
{
    if (!socket->isOpen())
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
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    QList<QUrl> urls;
    for (const QByteArray& line : buffer.left(end).split('\n')) {
        if (const std::optional<QUrl> url = localFile(QUrl::fromEncoded(line, QUrl::StrictMode)))
            urls.append(*url);
    }
    socket->write(acknowledgement);
    socket->disconnectFromServer();
    Q_EMIT received(urls);
}

bool InstanceChannel::forward(const QList<QUrl>& urls, std::chrono::milliseconds timeout) const
{
    const QByteArray request = encodeRequest(urls);
    const QDeadlineTimer deadline(timeout);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (!socket.waitForConnected(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
            // The first process holds the lock but may not listen yet.
            QThread::msleep(50);
            continue;
        }
        socket.write(request);
        while (socket.bytesToWrite() > 0 && !deadline.hasExpired())
            socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 1)));
        QByteArray answer;
        while (answer.size() < qsizetype(sizeof(acknowledgement) - 1) && !deadline.hasExpired()) {
            if (!socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))))
                break;
            answer += socket.readAll();
        }
        return answer.startsWith(acknowledgement);
    }
    return false;
}
