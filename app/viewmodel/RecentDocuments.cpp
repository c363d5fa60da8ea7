// SPDX-License-Identifier: MIT
#include "RecentDocuments.h"

#include "persistence/UserDefaults.h"

#include <QStringList>

RecentDocuments::RecentDocuments(UserDefaults* defaults) : defaults_(defaults) {}

QList<QUrl> RecentDocuments::urls() const
{
    QList<QUrl> list;
    if (!defaults_)
        return list;
    const std::optional<QVariantList> stored = defaults_->array(QString::fromLatin1(key));
    if (!stored)
        return list;
    for (const QVariant& entry : *stored) {
        const QUrl url(entry.toString(), QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile() && !list.contains(url))
            list.append(url);
        if (list.size() == capacity)
            break;
    }
    return list;
}

void RecentDocuments::note(const QList<QUrl>& urls)
{
    QList<QUrl> list = this->urls();
    bool noted = false;
    for (auto it = urls.crbegin(); it != urls.crend(); ++it) {
        if (!it->isLocalFile() || it->toLocalFile().isEmpty()) // "file:" names no file
            continue;
        list.removeAll(*it);
        list.prepend(*it);
        noted = true;
    }
    if (!noted)
        return;
    if (list.size() > capacity)
        list.resize(capacity);
    store(list);
}

void RecentDocuments::clear()
{
    store({});
}

void RecentDocuments::store(const QList<QUrl>& urls)
{
    if (!defaults_)
        return;
    QVariantList entries;
    for (const QUrl& url : urls)
        entries.append(url.toString(QUrl::FullyEncoded));
    defaults_->setArray(QString::fromLatin1(key), entries);
    defaults_->sync();
}
