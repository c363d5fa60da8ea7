// SPDX-License-Identifier: MIT
#pragma once

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

// The export-folder importer of the Settings window: a chooser of one
// folder, window-modal and never blocking.
namespace ExportFolderChooser {

// Runs once when the chooser closes: the chosen folder, or none.
using Done = std::function<void(std::optional<QUrl>)>;

// The unshown chooser over `window`: folders only, one at a time.
std::unique_ptr<QFileDialog> makeDialog(QWidget* window);

// Opens the chooser over `window` and returns at once. An accepted
// chooser without a selection counts as cancelled.
void present(QWidget* window, Done done);

} // namespace ExportFolderChooser
