// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QUrl>

#include <optional>

// A persistent reference to a folder: its absolute path with the device and
// inode it had when the bookmark was made. A folder that moved is not
// followed; one that is gone does not resolve.
namespace FolderBookmark {

struct Resolution {
    QUrl url;
    bool isStale = false; // something else now sits at the path: make a fresh bookmark
};

// A bookmark of an existing local file URL; none when it cannot be made.
std::optional<QByteArray> create(const QUrl& folder);

// The bookmarked folder; none when the data is not a bookmark or nothing is
// at its path any more.
std::optional<Resolution> resolve(const QByteArray& bookmark);

} // namespace FolderBookmark
