// SPDX-License-Identifier: MIT
#include "SystemThumbnails.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The cache's folders by the side of the square their thumbnails fit.
constexpr std::array<std::pair<int, const char*>, 4> cacheSizes{{
    {128, "normal"},
    {256, "large"},
    {512, "x-large"},
    {1024, "xx-large"},
}};

// A thumbnail is a few hundred kilobytes at most; anything that claims
// more is not one.
constexpr int allocationLimitMB = 64;

// GLib's safe set for paths: letters, digits and !$&'()*+,-./:=@_~.
bool safeInPath(unsigned char byte)
{
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9'))
        return true;
    // The slash is in the set, so a path keeps its separators; the percent sign is not and becomes
    // "%25".
    return QByteArrayView("!$&'()*+,-./:=@_~").contains(char(byte));
}

} // namespace

namespace SystemThumbnails {

QString defaultRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/thumbnails");
}

QByteArray fileURI(const QString& absolutePath)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray uri("file://");
    for (const char c : QFile::encodeName(absolutePath)) {
        // Unsigned, as a negative char would give a negative index into hex: byte 0xC3 becomes
        // "%C3".
        const auto byte = static_cast<unsigned char>(c);
        if (safeInPath(byte)) {
            uri.append(c);
        } else {
            uri.append('%');
            uri.append(hex[byte >> 4]);
            uri.append(hex[byte & 0xf]);
        }
    }
    return uri;
}

QImage read(const QString& root, const QString& file, int pixels)
{
    const QFileInfo info(file);
    if (!info.isFile() || pixels < 1)
        return {};
    // The cache names a thumbnail by the MD5 of its file's URI, so one differing byte, even the
    // case of a hex digit, misses the entry.
    const QByteArray uri = fileURI(info.absoluteFilePath());
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) + QStringLiteral(".png");
    // Whole seconds, to match the unit of the MTime text.
    const qint64 modified = info.lastModified().toSecsSinceEpoch();

    for (const auto& [side, folder] : cacheSizes) {
        // For 300 pixels the search starts at the 512 folder; above 1024 no folder is left and the
        // result is null.
        if (side < pixels)
            continue;
        QImageReader reader(QDir(root).filePath(QString::fromLatin1(folder) + QLatin1Char('/') + name),
                            QByteArrayLiteral("png"));
        reader.setDecideFormatFromContent(false);
        reader.setAllocationLimit(allocationLimitMB);
        QImage image = reader.read();
        if (image.isNull())
            continue;
        if (image.text(QStringLiteral("Thumb::URI")).toUtf8() != uri)
            continue;
        bool ok = false;
        // A missing or malformed text converts to 0; ok keeps it from matching a file dated at the
        // epoch.
        if (image.text(QStringLiteral("Thumb::MTime")).toLongLong(&ok) != modified || !ok)
            continue;
        const QString size = image.text(QStringLiteral("Thumb::Size"));
        if (!size.isEmpty() && size.toLongLong() != info.size())
            continue;
        // A small source leaves a small thumbnail even in a large folder. Past this check, scaling
        // shrinks or keeps the size: 512 x 256 for 300 pixels becomes 300 x 150.
        if (std::max(image.width(), image.height()) < pixels)
            continue;
        return image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return {};
}

} // namespace SystemThumbnails
