// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QMimeData>
#include <QUrl>

#include <memory>

// File references on the clipboard, in the two forms file managers use:
// "text/uri-list" and GNOME's "x-special/gnome-copied-files".
namespace FileClipboard {

inline constexpr char gnomeCopiedFiles[] = "x-special/gnome-copied-files";

// The URLs of a "text/uri-list", in order: comment and blank lines and
// malformed entries left out.
QList<QUrl> uriList(const QByteArray& bytes);

// File URLs naming this machine ("localhost", its host name) lose the
// host; file URLs of other hosts are left out, since only local paths are
// read; other URLs stay as they are.
QList<QUrl> localized(const QList<QUrl>& urls);

// What a drop delivers: its URI list under the rules above, web and other
// URLs included (the session skips them).
QList<QUrl> dropped(const QMimeData* data);

// The local files `data` refers to, in order; other URLs are dropped. The
// URI list is read first, the GNOME form ("copy" or "cut", then one URL a
// line) when it names no local file. A cut is read like a copy: the files
// are imported, never moved.
QList<QUrl> read(const QMimeData* data);

// Both forms for `urls`, as a copy (not a cut).
std::unique_ptr<QMimeData> mimeData(const QList<QUrl>& urls);

} // namespace FileClipboard
