// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

// What undo compares to tell whether an installed file was changed since.
struct FileFingerprint {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t fileSize = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    // One lstat of the path: a symbolic link is fingerprinted itself, never
    // followed. Empty for an empty path or when lstat fails.
    static std::optional<FileFingerprint> of(const std::filesystem::path& url);

    friend bool operator==(const FileFingerprint&, const FileFingerprint&) = default;
};
