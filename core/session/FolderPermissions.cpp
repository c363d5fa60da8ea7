// SPDX-License-Identifier: MIT
#include "session/FolderPermissions.h"

#include "install/FilePath.h"

#include <cerrno>

#include <unistd.h>

namespace FolderPermissions {

bool refuseWriting(const QUrl& folder)
{
    const std::filesystem::path path = FilePath::fromURL(folder);
    if (path.empty())
        return false;
    // Making a file takes writing and entering the folder. access() asks as
    // the real user, which is who runs Dorv.
    if (::access(path.c_str(), W_OK | X_OK) == 0)
        return false;
    return errno == EACCES || errno == EPERM || errno == EROFS;
}

} // namespace FolderPermissions
