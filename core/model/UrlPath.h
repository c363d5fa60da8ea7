// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUrl>

// Path-component helpers for the file URLs the core passes around. Users are
// only ever shown a last path component, never a whole path.
namespace UrlPath {

// The decoded last component of the URL's path, ignoring trailing slashes
// ("Export" for file:///Volumes/Card/Export/); "/" for the root.
QString lastPathComponent(const QUrl& url);

// The URL of the folder holding the URL's last component (the root for
// the root itself).
QUrl deletingLastPathComponent(const QUrl& url);

} // namespace UrlPath
