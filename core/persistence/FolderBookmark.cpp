// SPDX-License-Identifier: MIT
#include "persistence/FolderBookmark.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace {

struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
};

std::optional<Identity> identityOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return Identity{static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino)};
}

// Device and inode are unsigned 64-bit: kept as decimal text so that JSON's
// doubles never round them.
std::optional<quint64> number(const QJsonValue& value)
{
    bool ok = false;
    const quint64 n = value.toString().toULongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

} // namespace

namespace FolderBookmark {

std::optional<QByteArray> create(const QUrl& folder)
{
    if (!folder.isLocalFile())
        return std::nullopt;
    const QString path = QDir::cleanPath(folder.toLocalFile());
    if (!QDir::isAbsolutePath(path))
        return std::nullopt;
    const auto identity = identityOf(path);
    if (!identity)
        return std::nullopt;
    const QJsonObject object{
        {QStringLiteral("path"), path},
        {QStringLiteral("device"), QString::number(identity->device)},
        {QStringLiteral("inode"), QString::number(identity->inode)},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<Resolution> resolve(const QByteArray& bookmark)
{
    const QJsonDocument document = QJsonDocument::fromJson(bookmark);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QString path = object.value(QStringLiteral("path")).toString();
    const auto device = number(object.value(QStringLiteral("device")));
    const auto inode = number(object.value(QStringLiteral("inode")));
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || !device || !inode)
        return std::nullopt;
    const auto identity = identityOf(path);
    if (!identity)
        return std::nullopt;
    const bool stale = identity->device != *device || identity->inode != *inode;
    return Resolution{QUrl::fromLocalFile(path), stale};
}

} // namespace FolderBookmark
