// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>

// The mark on every file Dorv writes alongside the originals or into a folder,
// so that a later folder import skips Dorv's own outputs. Linux allows user
// attributes only in the "user." namespace.
namespace OutputTag {

inline constexpr const char* attributeName = "user.io.norrup.dorv.output";

// Sets the attribute to the one byte "1" (following a symbolic link, replacing
// any value). Failures, such as a file system without user attributes, are
// ignored: the file simply stays untagged.
void tag(const std::filesystem::path& file);

// Removes the attribute; failures are ignored.
void untag(const std::filesystem::path& file);

// True when the attribute is present with any value, also an empty one; every
// failure (no attribute, no file, no permission) answers false.
bool isTagged(const std::filesystem::path& file);

} // namespace OutputTag
