// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <filesystem>
#include <optional>
#include <string_view>

// The staging store: one private folder per user holding one session folder
// per running session. Unlike the shared /tmp of a Linux machine, the root is
// owned by the user with mode 0700, and a session folder stays locked (flock)
// for as long as its process lives, so a purge never removes the folder of
// another running instance, nor anything that belongs to another user.
namespace TempStore {

// $TMPDIR when it is an absolute path, else /tmp.
std::filesystem::path temporaryDirectory();

// The temporary directory + "DorvStaging-" + the effective user id, e.g.
// /tmp/DorvStaging-1000. Computed afresh on every call; never created here.
std::filesystem::path root();

// Creates the root when missing (checking that it is a real directory owned by
// this user and private to it), then a new session folder named by a fresh
// upper-case UUID, and keeps it locked until the process ends. A root that is
// not this user's (someone else made it first in a shared temporary folder)
// is never used: the session folder goes into a private root of this user
// beside it instead, root() + "-" + six unique characters, made once and
// reused by later sessions. Throws std::filesystem::filesystem_error when no
// root or no session folder can be created.
std::filesystem::path makeSessionDirectory();

// Removes the session folders of earlier sessions (those no process holds) in
// the root and in this user's private roots beside it, and the entries "DorvStaging-" + UUID of the temporary directory
// that belong to this user. Never fails; every error is ignored entry by entry.
void purge();

// Why `sessionFolder` must not be used, as a message naming the folder that
// was refused: the session folder itself when it exists, else the folder
// that would hold it. Refused: a symbolic link, not a folder, another user's
// folder, one that others may write to, or a missing one. Absent when the
// folder may be used.
std::optional<QString> refusal(const std::filesystem::path& sessionFolder);

// True for the canonical 36-character hyphenated UUID form, hex digits in
// either letter case.
bool isUUIDText(std::string_view text);

} // namespace TempStore
