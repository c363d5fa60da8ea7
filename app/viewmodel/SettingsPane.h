// SPDX-License-Identifier: MIT
#pragma once

// The panes of the Settings window in tab order; the raw value is the case
// name. The view model records which one is asked for, the window shows it.
enum class SettingsPane { general, presets, files, updates };
