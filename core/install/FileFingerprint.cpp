// SPDX-License-Identifier: MIT
#include "install/FileFingerprint.h"

#include <sys/stat.h>

namespace {

FileFingerprint fromStatus(const struct stat& st)
{
    return FileFingerprint{
        static_cast<std::uint64_t>(st.st_dev),         static_cast<std::uint64_t>(st.st_ino),
        static_cast<std::int64_t>(st.st_size),         static_cast<std::int64_t>(st.st_mtim.tv_sec),
        static_cast<std::int64_t>(st.st_mtim.tv_nsec),
    };
}

} // namespace

std::optional<FileFingerprint> FileFingerprint::of(const std::filesystem::path& url)
{
    if (url.empty())
        return std::nullopt;
    struct stat st {};
    if (::lstat(url.c_str(), &st) != 0)
        return std::nullopt;
    return fromStatus(st);
}

std::optional<FileFingerprint> FileFingerprint::ofTarget(const std::filesystem::path& url)
{
    if (url.empty())
        return std::nullopt;
    struct stat st {};
    if (::stat(url.c_str(), &st) != 0)
        return std::nullopt;
    return fromStatus(st);
}
