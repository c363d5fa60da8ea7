// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>

#include <filesystem>

// Draws the Settings window on each pane, with a preset and with a folder
// destination, into `folder`; `scratch` holds the session's files.
bool saveSettingsScreenshots(const QDir& folder, const std::filesystem::path& scratch);
