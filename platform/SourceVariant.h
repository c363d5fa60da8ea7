// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace DorvPlatform {

// After a file failed to decode: the name of its kind ("JPEG", "TIFF") when
// its headers show a variant that the libraries here do not read (a 12-bit
// or lossless JPEG; an old-style JPEG, subsampled YCbCr, tiled planar or
// 12-bit TIFF, or one whose compression libtiff lacks). Absent when they do
// not, which includes every damaged file of a variant that is read, and for
// the other kinds. Reads the headers it needs through the file, never the
// whole file.
std::optional<std::string> unreadableVariant(const std::filesystem::path& file);

} // namespace DorvPlatform
