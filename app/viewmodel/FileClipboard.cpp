// SPDX-License-Identifier: MIT
#include "FileClipboard.h"

#include <QMimeData>
#include <QStringList>
#include <QSysInfo>

#include <cctype>

namespace FileClipboard {

namespace {

QList<QUrl> localFiles(const QList<QUrl>& urls)
{
    QList<QUrl> files;
    for (const QUrl& url : urls) {
        if (url.isValid() && url.isLocalFile())
            files.append(url);
    }
    return files;
}

// Printable ASCII with every "%" starting an escape: the form a URI list
// carries (other bytes, also those of non-UTF-8 names, are escaped).
bool isWellFormed(const QByteArray& line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte <= 0x20 || byte >= 0x7f)
            return false;
        if (byte == '%' && (i + 2 >= line.size() || !std::isxdigit(static_cast<unsigned char>(line[i + 1])) ||
                            !std::isxdigit(static_cast<unsigned char>(line[i + 2]))))
            return false;
    }
    return true;
}

QList<QUrl> encodedLines(const QList<QByteArray>& lines)
{
    QList<QUrl> urls;
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#') || !isWellFormed(line))
            continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            urls.append(url);
    }
    return urls;
}

// "copy" or "cut" on the first line, one URL per following line.
QList<QUrl> gnomeURLs(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty())
        lines.removeFirst();
    return encodedLines(lines);
}

QList<QUrl> listed(const QMimeData* data)
{
    if (data->hasFormat(QStringLiteral("text/uri-list")))
        return uriList(data->data(QStringLiteral("text/uri-list")));
    return data->urls();
}

} // namespace

QList<QUrl> uriList(const QByteArray& bytes)
{
    return encodedLines(bytes.split('\n'));
}

QList<QUrl> localized(const QList<QUrl>& urls)
{
    const QString machine = QSysInfo::machineHostName();
    QList<QUrl> kept;
    for (QUrl url : urls) {
        if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0) {
            const QString host = url.host();
            const bool here = host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
                              (!machine.isEmpty() && host.compare(machine, Qt::CaseInsensitive) == 0);
            if (!here)
                continue;
            url.setHost(QString());
        }
        kept.append(url);
    }
    return kept;
}

QList<QUrl> dropped(const QMimeData* data)
{
    if (!data)
        return {};
    return localized(listed(data));
}

QList<QUrl> read(const QMimeData* data)
{
    if (!data)
        return {};
    QList<QUrl> files = localFiles(localized(listed(data)));
    if (files.isEmpty() && data->hasFormat(QLatin1String(gnomeCopiedFiles)))
        files = localFiles(localized(gnomeURLs(data->data(QLatin1String(gnomeCopiedFiles)))));
    return files;
}

std::unique_ptr<QMimeData> mimeData(const QList<QUrl>& urls)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    QByteArray gnome("copy");
    for (const QUrl& url : urls)
        gnome += '\n' + url.toEncoded();
    data->setData(QLatin1String(gnomeCopiedFiles), gnome);
    return data;
}

} // namespace FileClipboard
