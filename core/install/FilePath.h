// SPDX-License-Identifier: MIT
#pragma once

#include <QUrl>

#include <filesystem>

// File URLs and file-system paths without losing bytes: a Linux file name is
// any byte string, and one that is not valid UTF-8 survives both ways as
// percent-encoded bytes in the URL. Names that are valid UTF-8 give the same
// URL as QUrl::fromLocalFile.
namespace FilePath {

// The URL's path as the file system's bytes; empty for a URL that is not a
// local file.
std::filesystem::path fromURL(const QUrl& url);

// The file URL of an absolute path.
QUrl toURL(const std::filesystem::path& path);

} // namespace FilePath
