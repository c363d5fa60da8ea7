// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <array>
#include <optional>

// The Settings window. Its panes are named here so the view model can hold
// the requested one before the window exists.
class SettingsView {
public:
    // Tab order; the raw value is the case name.
    enum class Pane { general, presets, files, updates };

    static constexpr std::array<Pane, 4> allPanes() { return {Pane::general, Pane::presets, Pane::files, Pane::updates}; }
    static QString rawValue(Pane pane);
    // None for a text that names no pane.
    static std::optional<Pane> paneFromRawValue(const QString& raw);
};
