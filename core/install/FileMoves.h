// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include <sys/types.h>
#include <unistd.h>

namespace FileMoves {

// Writes bytes to an open file as ::write does; tests pass one that stops a
// copy midway.
using Write = ssize_t (*)(int fd, const void* buffer, size_t size);

// Moves `from` to `to` unless something already exists at `to` (then
// std::errc::file_exists). Within one file system this is renameat2 with
// RENAME_NOREPLACE (or a hard link where that is not supported). Across file
// systems the bytes go to a hidden temporary beside `to`, tagged as Dorv's,
// synced and given `from`'s access (owning group, ACL, permission bits) and
// output tag, and only then moved to `to` without replacing; `from` is
// removed last. While the temporary exists a record naming it lies beside
// `from` (in the session's staging folder), so that removeLeftTemporaries
// can clean up after a process that died midway.
std::error_code moveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                              Write write = ::write);

// Puts `replacement` in place of the existing `original` in one rename, so a
// reader sees either the old file or the new one, never a partial one. The
// new file takes the original's owning group, access ACL, permission bits
// and user attributes. Across file systems the bytes are first copied to a
// hidden temporary beside the original, recorded as for moveNoReplace.
std::error_code replace(const std::filesystem::path& original, const std::filesystem::path& replacement,
                        Write write = ::write);

// Gives `file` the owning group and access ACL of `reference`, its permission
// bits never beyond its own, so the file is never open to anyone the reference
// is not. The owner always keeps read and write. When the group or the ACL
// cannot be carried (or `reference` cannot be read), only the owner keeps any
// access.
void narrowPermissions(const std::filesystem::path& file, const std::filesystem::path& reference);

// Removes one file (not a folder).
std::error_code remove(const std::filesystem::path& file);

// The exclusive copy behind a cross-file-system move where the target's file
// system has neither RENAME_NOREPLACE nor hard links: creates `to` with
// O_EXCL, copies every byte of `from`, gives it `from`'s access and syncs; on
// any failure `to` is removed again. `from` is left as it is.
std::error_code copyExclusive(const std::filesystem::path& from, const std::filesystem::path& to,
                              Write write = ::write);

// True for the name of a temporary made by moveNoReplace or replace:
// "." + the final name + ".dorv-" + 32 lower-case hex digits.
bool isTemporaryName(std::string_view name);

// Reads the records of temporaries in `sessionFolder` (one whose process has
// ended) and removes each temporary they name that still has a temporary's
// name and the output tag (where its file system takes attributes) and is a
// regular file of this user; anything else is left alone. The records themselves are removed. Never fails.
void removeLeftTemporaries(const std::filesystem::path& sessionFolder);

} // namespace FileMoves
