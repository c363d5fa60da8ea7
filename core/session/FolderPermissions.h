// SPDX-License-Identifier: MIT
#pragma once

#include <QUrl>

// What the file system itself allows this user in a folder, apart from any
// access the session holds: a grant cannot change a folder's mode or ACL,
// an immutable flag or a read-only mount.
namespace FolderPermissions {

// True when the folder's own permissions refuse this user new files in it.
// False when they allow it, and when the folder cannot be checked (gone, or
// not a local file).
bool refuseWriting(const QUrl& folder);

} // namespace FolderPermissions
