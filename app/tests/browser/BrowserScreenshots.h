// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>

#include <filesystem>

// Writes the file browser's screenshots into `folder`, with its session's
// files in `scratch`; false when a picture could not be written.
bool browserScreenshots(const QDir& folder, const std::filesystem::path& scratch, double scale);
