// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// Finds the image files that dropped or opened URLs stand for. Runs on the
// import's background task; touches no session state.
//
// Inside folders: names starting with "." are hidden and skipped (folders
// with their contents); symbolic links to folders are not followed, links to
// files are; files carrying the output tag are skipped. Linux has no
// packages (folders the file manager shows as one file), so every other
// folder is walked. A URL given directly is taken whatever its name or tag.
namespace FileDiscovery {

// The image files of `urls`: folders walked, files kept when they are
// images, each file once, sorted by path in natural order.
QList<QUrl> imageURLs(const QList<QUrl>& urls);

// The image files below `folder`, in no particular order; nothing when the
// folder cannot be read.
QList<QUrl> imagesInFolder(const QUrl& folder);

// A regular file (links followed) whose content is an image type.
bool isImageFile(const QUrl& url);

// The file manager's order: case-insensitive, digit runs compared by their
// value ("a2" before "a10" before "b"). Negative, zero or positive.
int naturalCompare(const QString& a, const QString& b);

// The cleaned absolute form of a file URL, without a trailing slash.
QUrl standardized(const QUrl& url);

} // namespace FileDiscovery
