// SPDX-License-Identifier: MIT
#include "SettingsView.h"

// Turns panes into texts and back. The reverse lookup compares with these same texts,
// case-sensitively, so a new pane needs a case here and an entry in allPanes().
QString SettingsView::rawValue(Pane pane)
{
    switch (pane) {
    case Pane::general:
        return QStringLiteral("general");
    case Pane::presets:
        return QStringLiteral("presets");
    case Pane::files:
        return QStringLiteral("files");
    case Pane::updates:
        return QStringLiteral("updates");
    }
    return {};
}

std::optional<SettingsView::Pane> SettingsView::paneFromRawValue(const QString& raw)
{
    for (Pane pane : allPanes()) {
        if (rawValue(pane) == raw)
            return pane;
    }
    return std::nullopt;
}
