// SPDX-License-Identifier: MIT
#include "install/FileFingerprint.h"

#include <sys/stat.h>

// Takes five values from a single lstat, so they describe one moment: a file swapped for another
// tends to show in the inode, a rewritten one in size or time.
std::optional<FileFingerprint> FileFingerprint::of(const std::filesystem::path& url) {
    if (url.empty()) return std::nullopt;
    struct stat st {};
    if (::lstat(url.c_str(), &st) != 0) return std::nullopt;
    return FileFingerprint{
        static_cast<std::uint64_t>(st.st_dev),
        static_cast<std::uint64_t>(st.st_ino),
        static_cast<std::int64_t>(st.st_size),
        static_cast<std::int64_t>(st.st_mtim.tv_sec),
        static_cast<std::int64_t>(st.st_mtim.tv_nsec),
    };
}
