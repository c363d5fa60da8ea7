// SPDX-License-Identifier: MIT
#include "FileClipboard.h"

#include <QMimeData>
#include <QStringList>

namespace FileClipboard {

namespace {

// Keeps the order and any duplicates.
QList<QUrl> localFiles(const QList<QUrl>& urls)
{
    QList<QUrl> files;
    for (const QUrl& url : urls) {
        if (url.isValid() && url.isLocalFile())
            files.append(url);
    }
    return files;
}

// "copy" or "cut" on the first line, one URL per following line.
QList<QUrl> gnomeURLs(const QByteArray& bytes)
{
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QList<QUrl> urls;
    for (qsizetype i = 1; i < lines.size(); ++i)
        urls.append(QUrl(lines[i].trimmed(), QUrl::StrictMode));
    return urls;
}

} // namespace

QList<QUrl> read(const QMimeData* data)
{
    if (!data)
        return {};
    QList<QUrl> files = localFiles(data->urls());
    // The two forms are alternatives and are not merged, so a clipboard that carries both does not
    // yield each file twice.
    if (files.isEmpty() && data->hasFormat(QLatin1String(gnomeCopiedFiles)))
        files = localFiles(gnomeURLs(data->data(QLatin1String(gnomeCopiedFiles))));
    return files;
}

std::unique_ptr<QMimeData> mimeData(const QList<QUrl>& urls)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    QByteArray gnome("copy");
    // The line break goes before each URL, so the text ends without one; an empty list leaves just
    // "copy".
    for (const QUrl& url : urls)
        gnome += '\n' + url.toEncoded();
    data->setData(QLatin1String(gnomeCopiedFiles), gnome);
    return data;
}

} // namespace FileClipboard
