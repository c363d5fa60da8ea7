// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <system_error>

namespace FileMoves {

// Moves `from` to `to` unless something already exists at `to` (then
// std::errc::file_exists). Within one file system this is renameat2 with
// RENAME_NOREPLACE (or a hard link where that is not supported); across file
// systems `to` is created exclusively, filled and only then is `from`
// removed, and a failed copy leaves nothing at `to`.
std::error_code moveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Puts `replacement` in place of the existing `original` in one rename, so a
// reader sees either the old file or the new one, never a partial one. The
// new file takes the original's permission bits. Across file systems the
// bytes are first copied to a hidden exclusive file beside the original.
std::error_code replace(const std::filesystem::path& original, const std::filesystem::path& replacement);

// Clears every permission bit of `file` that `reference` does not have, so
// the file is never readable or writable by more people than the reference.
// Nothing happens when either cannot be read.
void narrowPermissions(const std::filesystem::path& file, const std::filesystem::path& reference);

// Removes one file (not a folder).
std::error_code remove(const std::filesystem::path& file);

// The exclusive copy behind the cross-file-system move: creates `to` with
// O_EXCL with `from`'s permission bits (the umask still applies), copies
// every byte of `from` and syncs; on any failure `to` is removed again.
// `from` is left as it is.
std::error_code copyExclusive(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace FileMoves
