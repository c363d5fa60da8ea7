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

// The local files `data` refers to, in order; other URLs are dropped. The
// URI list is read first, the GNOME form when it names no local file.
QList<QUrl> read(const QMimeData* data);

// Both forms for `urls`, as a copy (not a cut).
std::unique_ptr<QMimeData> mimeData(const QList<QUrl>& urls);

} // namespace FileClipboard
