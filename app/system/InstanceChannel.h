// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>
#include <QList>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>

class QLocalServer;
class QLocalSocket;

// One Dorv per user. The first process takes a lock file and listens on a
// local socket, both in a folder private to the user; a later process finds
// the lock held and hands its files to the first through the socket. Each
// end refuses a peer of another user. Without a private folder there is no
// channel: each process runs alone.
//
// A request is the file URLs, one encoded URL a line, closed by an empty
// line. The first process reads requests asynchronously, drops one that
// grows past `maxRequestBytes` or ends unclosed, keeps only absolute local
// file URLs and reports each request, also an empty one, by `received`.
// A request handed whole to the socket counts as delivered: the first
// process reads it when it gets to it, however busy it is now.
class InstanceChannel final : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 maxRequestBytes = 4 * 1024 * 1024;
    static constexpr char lockName[] = "dorv.lock";
    static constexpr char socketName[] = "dorv.socket";
    // The folder made under the cache folder when there is no runtime one.
    static constexpr char cacheFolderName[] = "dorv";
    // A Unix socket's path, without its terminating NUL.
    static constexpr qsizetype maxSocketPathBytes = 107;

    // In `folder`: no channel unless it is absolute and private.
    explicit InstanceChannel(QString folder, QObject* parent = nullptr);
    // In `userFolder()`.
    InstanceChannel();
    ~InstanceChannel() override;

    // A real folder (no symlink) of this user's, mode 0700.
    static bool isPrivateFolder(const QString& folder);
    // `runtimeFolder` when it is private, else `cacheFolder`'s own folder
    // for Dorv, made private if missing; empty when neither will do or
    // the socket's path would be too long.
    static QString privateFolder(const QString& runtimeFolder, const QString& cacheFolder);
    // $XDG_RUNTIME_DIR, else under $XDG_CACHE_HOME (or ~/.cache).
    static QString userFolder();

    // The files named by the command-line arguments that QApplication left
    // (without the program's name): each is a `file:` URI or a path taken
    // relative to `launchFolder`; no options. Others' hosts are refused.
    static QList<QUrl> urlsFromArguments(const QStringList& arguments, const QDir& launchFolder);

    // Takes the lock (over one left by a process that died) and listens.
    // False only when another live process holds it; no channel, or a
    // folder that takes no lock or socket, leaves this process alone,
    // unreachable by later launches.
    bool claim();
    // Sends `urls` to the process holding the lock, retrying while it is
    // still starting; blocks until sent or `timeout` passed. True once the
    // whole request is in the socket; false when nothing was delivered (no
    // listener, one of another user, or the request not sent in time).
    bool forward(const QList<QUrl>& urls, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // The encoded request for `urls`, as `forward` sends it.
    static QByteArray encodeRequest(const QList<QUrl>& urls);

    // Absolute paths in the folder; empty when there is no channel.
    QString lockPath() const;
    QString socketPath() const;

Q_SIGNALS:
    void received(const QList<QUrl>& urls);

private:
    // The folder is private and the socket's path fits.
    bool usable() const;
    void acceptConnections();
    void read(QLocalSocket* socket);

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};
