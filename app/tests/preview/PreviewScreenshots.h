// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>

#include <filesystem>

// Writes the comparison preview's states into `folder`; its photographs go
// under `scratch`. False when a state could not be reached or written.
bool savePreviewScreenshots(const QDir& folder, const std::filesystem::path& scratch);
