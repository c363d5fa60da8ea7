// SPDX-License-Identifier: MIT
#include "session/SecurityScopedAccess.h"

#include "install/FilePath.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Answers access requests by checking permissions with `stat` and `access`; nothing is held open,
// so ending access has nothing to undo.
class ReadabilityCheck final : public SecurityScopedAccess {
public:
    bool startAccessing(const QUrl& url) override
    {
        const std::filesystem::path path = FilePath::fromURL(url);
        if (path.empty())
            return false;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            return false;
        // Listing a folder needs R_OK and reaching its files needs X_OK, so a folder with only one
        // of them is refused.
        const int mode = S_ISDIR(info.st_mode) ? (R_OK | X_OK) : R_OK;
        return ::access(path.c_str(), mode) == 0;
    }

    void stopAccessing(const QUrl&) override {}
};

} // namespace

std::shared_ptr<SecurityScopedAccess> SecurityScopedAccess::system()
{
    static const std::shared_ptr<SecurityScopedAccess> provider = std::make_shared<ReadabilityCheck>();
    return provider;
}
