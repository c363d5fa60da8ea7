// SPDX-License-Identifier: MIT
#include "model/UrlPath.h"

namespace {

// Splits a URL's path into its last component and the folder above it, first dropping trailing
// slashes so that a folder URL behaves the same with or without one.
QString withoutTrailingSlashes(QString path)
{
    // The size test keeps the root "/" from becoming empty.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

namespace UrlPath {

QString lastPathComponent(const QUrl& url)
{
    const QString path = withoutTrailingSlashes(url.path());
    if (path == QLatin1String("/"))
        return path;
    // Without a slash lastIndexOf() gives -1, so the whole path is returned.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QUrl deletingLastPathComponent(const QUrl& url)
{
    const QString path = withoutTrailingSlashes(url.path());
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    QUrl parent = url;
    parent.setQuery(QString());
    parent.setFragment(QString());
    // Index 0 means an entry directly below the root, or the root itself: "/a.png" gives "/".
    // Index -1 is a bare relative name, whose parent path is empty.
    if (slash <= 0)
        parent.setPath(slash == 0 ? QStringLiteral("/") : QString());
    else
        parent.setPath(path.left(slash));
    return parent;
}

} // namespace UrlPath
