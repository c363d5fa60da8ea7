// SPDX-License-Identifier: MIT
#pragma once

#include <QUrl>

#include <optional>

// The modal questions the view model asks the user. The app uses
// WidgetDialogs; tests answer them without a window.
class ViewModelDialogs {
public:
    virtual ~ViewModelDialogs() = default;

    // "Dorv is writing files": informs, offers only "Keep Dorv Open".
    virtual void showWritingAlert() = 0;
    // "Discard this staged session?": true only when "Quit and Discard"
    // ended it.
    virtual bool confirmDiscard() = 0;
    // A folder chooser opened in `folder` asking for access to it; the
    // chosen folder, or none when cancelled.
    virtual std::optional<QUrl> chooseFolderAccess(const QUrl& folder) = 0;
    // The export folder chooser of the Settings window; the chosen folder,
    // or none when cancelled.
    virtual std::optional<QUrl> chooseExportFolder() = 0;
};
