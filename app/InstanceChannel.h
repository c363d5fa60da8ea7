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
// local socket, both in the user's runtime folder; a later process finds
// the lock held and hands its files to the first through the socket.
//
// A request is the file URLs, one encoded URL a line, closed by an empty
// line. The first process reads requests asynchronously, drops one that
// grows past `maxRequestBytes` or ends unclosed, keeps only absolute local
// file URLs and reports each request, also an empty one, by `received`.
class InstanceChannel final : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 maxRequestBytes = 4 * 1024 * 1024;
    static constexpr char lockName[] = "dorv.lock";
    static constexpr char socketName[] = "dorv.socket";

    // In `folder`, which must be private to the user.
    explicit InstanceChannel(QString folder, QObject* parent = nullptr);
    // The user's runtime folder.
    InstanceChannel();
    ~InstanceChannel() override;

    // The user's runtime folder ($XDG_RUNTIME_DIR; Qt makes a private one
    // in the temporary folder when it is unset).
    static QString runtimeFolder();

    // The files named by the command-line arguments that QApplication left
    // (without the program's name): each is a `file:` URI or a path taken
    // relative to `launchFolder`; no options. Others' hosts are refused.
    static QList<QUrl> urlsFromArguments(const QStringList& arguments, const QDir& launchFolder);

    // Takes the lock (over one left by a process that died) and listens.
    // False only when another live process holds it; a folder that takes
    // no lock leaves this process alone, unreachable by later launches.
    bool claim();
    // Sends `urls` to the process holding the lock, retrying while it is
    // still starting; blocks until sent or `timeout` passed. False when
    // nothing could be delivered.
    bool forward(const QList<QUrl>& urls, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // The encoded request for `urls`, as `forward` sends it.
    static QByteArray encodeRequest(const QList<QUrl>& urls);

    QString lockPath() const;
    QString socketPath() const;

Q_SIGNALS:
    void received(const QList<QUrl>& urls);

private:
    void acceptConnections();
    void read(QLocalSocket* socket);

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};
