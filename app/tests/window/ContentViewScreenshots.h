// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>

#include <filesystem>

// The main window's states: empty, a drag over it empty and with items,
// staging progress, totals with Convert, a notice, the access banner and
// the overwrite question. False when a picture could not be written.
bool contentViewScreenshots(const QDir& folder, const std::filesystem::path& scratch);
