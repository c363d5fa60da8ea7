// SPDX-License-Identifier: MIT
#pragma once

#include "session/SecurityScopedAccess.h"

#include <QHash>
#include <QSet>
#include <QUrl>

// A security-scoped access provider that counts starts and ends per URL and
// refuses the URLs it is told to.
class CountingAccess final : public SecurityScopedAccess {
public:
    bool startAccessing(const QUrl& url) override
    {
        if (refused.contains(url))
            return false;
        ++starts[url];
        return true;
    }
    void stopAccessing(const QUrl& url) override { ++stops[url]; }

    // URLs whose access is held now.
    qint64 held() const
    {
        qint64 total = 0;
        for (auto it = starts.cbegin(); it != starts.cend(); ++it)
            total += it.value() - stops.value(it.key());
        return total;
    }

    QSet<QUrl> refused;
    QHash<QUrl, qint64> starts;
    QHash<QUrl, qint64> stops;
};
