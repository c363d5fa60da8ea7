// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The desktop's own thumbnails: the shared freedesktop thumbnail cache,
// read and never written. Callable from any thread.
namespace SystemThumbnails {

// "$XDG_CACHE_HOME/thumbnails" (or its default under the home folder).
QString defaultRoot();

// The file's URI as the desktop's thumbnailers name it: "file://" and the
// path's bytes escaped the way GLib escapes paths (";", "[", "]" and every
// byte outside its safe set become "%XX").
QByteArray fileURI(const QString& absolutePath);

// The cached thumbnail of `file` that covers `pixels` on its longest side,
// from the smallest cache size that can, scaled down to fit `pixels`; a
// null image when none is cached, the cached one is stale (its URI,
// modification time or stated size differ from the file's) or it cannot
// be read as PNG.
QImage read(const QString& root, const QString& file, int pixels);

} // namespace SystemThumbnails
