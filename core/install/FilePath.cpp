// SPDX-License-Identifier: MIT
#include "install/FilePath.h"

#include <QByteArray>
#include <QString>

namespace FilePath {

std::filesystem::path fromURL(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    // The fully encoded path is plain ASCII, so toLatin1 loses nothing; decoding then yields raw
    // bytes, "%FF" becoming the single byte 0xFF.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return std::filesystem::path(bytes.toStdString());
}

QUrl toURL(const std::filesystem::path& path)
{
    const QByteArray bytes = QByteArray::fromStdString(path.native());
    const QString text = QString::fromUtf8(bytes);
    // Invalid UTF-8 decodes to replacement characters and fails this round trip.
    if (text.toUtf8() == bytes)
        return QUrl::fromLocalFile(text);
    return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"), QUrl::StrictMode);
}

} // namespace FilePath
