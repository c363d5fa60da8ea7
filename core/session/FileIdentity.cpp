// SPDX-License-Identifier: MIT
#include "session/FileIdentity.h"

#include "install/FilePath.h"

#include <sys/stat.h>

// Identifies a file by device and inode when `stat` succeeds, and otherwise by its normalized
// path, or by the URL's text when there is no path.
FileIdentity FileIdentity::of(const QUrl& url)
{
    const std::filesystem::path path = FilePath::fromURL(url);
    struct stat info {};
    if (!path.empty() && ::stat(path.c_str(), &info) == 0)
        return {Resource{QString::number(static_cast<quint64>(info.st_dev)) + QLatin1Char(':') +
                         QString::number(static_cast<quint64>(info.st_ino))}};
    const std::filesystem::path clean = path.empty() ? path : std::filesystem::absolute(path).lexically_normal();
    return {Path{clean.empty() ? url.toString() : QString::fromStdString(clean.native())}};
}

size_t qHash(const FileIdentity& identity, size_t seed)
{
    const auto& text = std::visit([](const auto& key) -> const QString& { return key.text; }, identity.key);
    // The index goes into the hash because a Resource and a Path with the same text are not equal.
    return qHashMulti(seed, identity.key.index(), text);
}
