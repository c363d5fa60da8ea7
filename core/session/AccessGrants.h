// SPDX-License-Identifier: MIT
#pragma once

#include "session/SecurityScopedAccess.h"

#include <QSet>
#include <QUrl>

#include <memory>

// The folders the session keeps open for its whole life: folders the user
// granted and the export folder. Access an import opens for its own roots is
// held by the import, not here. Main thread only.
class AccessGrants {
public:
    explicit AccessGrants(std::shared_ptr<SecurityScopedAccess> access = SecurityScopedAccess::system());
    ~AccessGrants();
    AccessGrants(const AccessGrants&) = delete;
    AccessGrants& operator=(const AccessGrants&) = delete;

    // True when access to `url` is held afterwards. A URL already open is not
    // started again; one whose access cannot start is not kept, so a later
    // call tries again.
    bool open(const QUrl& url);
    // Ends access to every opened URL.
    void closeAll();

    bool isOpen(const QUrl& url) const { return opened_.contains(url); }
    const QSet<QUrl>& opened() const { return opened_; }

private:
    std::shared_ptr<SecurityScopedAccess> access_;
    QSet<QUrl> opened_;
};
