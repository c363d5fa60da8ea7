// SPDX-License-Identifier: MIT
#include "persistence/FolderBookmark.h"

#include "install/FilePath.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>

#include <sys/stat.h>

namespace {

struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
};

std::optional<Identity> identityOf(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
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

// An absolute, lexically normal path without a trailing separator; empty
// for anything else.
std::filesystem::path normalFolderPath(const QUrl& url)
{
    std::filesystem::path path = FilePath::fromURL(url).lexically_normal();
    if (!path.is_absolute())
        return {};
    if (!path.has_filename() && path != path.root_path())
        path = path.parent_path();
    return path;
}

} // namespace

namespace FolderBookmark {

std::optional<QByteArray> create(const QUrl& folder)
{
    const std::filesystem::path path = normalFolderPath(folder);
    if (path.empty())
        return std::nullopt;
    const auto identity = identityOf(path);
    if (!identity)
        return std::nullopt;
    // The path travels as an encoded file URL, so that a name which is not
    // UTF-8 keeps its bytes.
    const QJsonObject object{
        {QStringLiteral("url"), FilePath::toURL(path).toString(QUrl::FullyEncoded)},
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
    const QUrl url = QUrl::fromEncoded(object.value(QStringLiteral("url")).toString().toLatin1(), QUrl::StrictMode);
    const auto device = number(object.value(QStringLiteral("device")));
    const auto inode = number(object.value(QStringLiteral("inode")));
    const std::filesystem::path path = normalFolderPath(url);
    if (path.empty() || !device || !inode)
        return std::nullopt;
    const auto identity = identityOf(path);
    if (!identity)
        return std::nullopt;
    const bool stale = identity->device != *device || identity->inode != *inode;
    return Resolution{FilePath::toURL(path), stale};
}

} // namespace FolderBookmark
