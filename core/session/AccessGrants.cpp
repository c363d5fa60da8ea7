// SPDX-License-Identifier: MIT
#include "session/AccessGrants.h"

// Remembers which URLs had their access started, so that each successful start is matched by one
// stop, at the latest when the object is destroyed.
AccessGrants::AccessGrants(std::shared_ptr<SecurityScopedAccess> access) : access_(std::move(access)) {}

AccessGrants::~AccessGrants()
{
    closeAll();
}

bool AccessGrants::open(const QUrl& url)
{
    if (opened_.contains(url))
        return true;
    if (!access_->startAccessing(url))
        return false;
    opened_.insert(url);
    return true;
}

void AccessGrants::closeAll()
{
    for (const QUrl& url : std::as_const(opened_))
        access_->stopAccessing(url);
    opened_.clear();
}
