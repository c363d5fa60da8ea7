// SPDX-License-Identifier: MIT
#pragma once

#include <QUrl>

#include <memory>

// Starting and ending access to a file or folder the user chose. Linux has no
// sandbox that lends access per URL, so the system provider only checks that
// the item can be read (a folder also entered); the session still pairs every
// start with an end, so a provider that counts can hold it to that.
class SecurityScopedAccess {
public:
    virtual ~SecurityScopedAccess() = default;

    // True when access to `url` is held afterwards; then `stopAccessing` must
    // follow once.
    virtual bool startAccessing(const QUrl& url) = 0;
    virtual void stopAccessing(const QUrl& url) = 0;

    // The provider of this platform, shared by the process.
    static std::shared_ptr<SecurityScopedAccess> system();
};
