// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

// What undo compares to tell whether an installed file was changed since,
// and what Convert compares to tell whether a source changed since staging.
struct FileFingerprint {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t fileSize = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    // One lstat of the path: a symbolic link is fingerprinted itself, never
    // followed. Empty for an empty path or when lstat fails.
    static std::optional<FileFingerprint> of(const std::filesystem::path& url);

    // One stat of the path, following links: the file a reader of the path
    // gets, as a source is read. Empty for an empty path or when stat fails.
    static std::optional<FileFingerprint> ofTarget(const std::filesystem::path& url);

    friend bool operator==(const FileFingerprint&, const FileFingerprint&) = default;
};
