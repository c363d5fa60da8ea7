// SPDX-License-Identifier: MIT
#include "FileManagerReveal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>

// Asks the file manager over D-Bus to select files, and falls back to opening their folders.
// `reveal` drops what is not local, then sends one asynchronous call or, without a bus, goes
// straight to `openFolders`, which also takes over when the call fails. Each path ends in
// `finished`.
FileManagerReveal::FileManagerReveal(QObject* parent) : FileManagerReveal(QDBusConnection::sessionBus(), parent) {}

FileManagerReveal::FileManagerReveal(QDBusConnection bus, QObject* parent, OpenFolder openFolder)
    : QObject(parent), bus_(std::move(bus)), openFolder_(std::move(openFolder))
{
    if (!openFolder_)
        openFolder_ = [](const QUrl& folder) { return QDesktopServices::openUrl(folder); };
}

QString FileManagerReveal::notShownMessage(qsizetype count)
{
    return count == 1 ? QStringLiteral("No file manager could show the file.")
                      : QStringLiteral("No file manager could show the files.");
}

QList<QUrl> FileManagerReveal::folders(const QList<QUrl>& urls)
{
    QList<QUrl> folders;
    for (const QUrl& url : urls) {
        // /a/x.png and /a/y.png both give /a, which is listed once.
        const QUrl folder = QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absolutePath());
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

void FileManagerReveal::reveal(const QList<QUrl>& urls)
{
    QList<QUrl> files;
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            files.append(url);
    }
    // Neither signal comes in this case, so a caller must not wait for `finished`.
    if (files.isEmpty())
        return;
    if (!bus_.isConnected()) {
        // Here the signals are emitted before `reveal` returns; connect to them first.
        openFolders(files);
        return;
    }
    QStringList uris;
    for (const QUrl& file : files)
        uris.append(QString::fromLatin1(file.toEncoded(QUrl::FullyEncoded)));
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                       QString::fromLatin1(service), QStringLiteral("ShowItems"));
    call << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    // `files` is captured by copy, as the caller's list may be gone when the reply comes. The
    // watcher is a child of this object, so destroying it first means no signal.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, files](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        if (answered->isError())
            openFolders(files);
        else
            Q_EMIT finished();
    });
}

void FileManagerReveal::openFolders(const QList<QUrl>& urls)
{
    bool opened = false;
    // The call stands left of `||`, so an earlier success does not skip the folders after it. One
    // opened out of two is enough to keep `notShown` quiet.
    for (const QUrl& folder : folders(urls))
        opened = openFolder_(folder) || opened;
    if (!opened)
        Q_EMIT notShown(urls);
    Q_EMIT finished();
}
