// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>

#include <filesystem>

// The menu bar's menus and the format and quality pull-downs, open, over
// a session with two images in `scratch`. False when a picture could not
// be written.
bool shellScreenshots(const QDir& folder, const std::filesystem::path& scratch);
