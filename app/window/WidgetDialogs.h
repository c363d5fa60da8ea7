// SPDX-License-Identifier: MIT
#pragma once

#include "ViewModelDialogs.h"

#include <memory>

class QFileDialog;
class QMessageBox;

// The view model's questions as QMessageBox alerts and QFileDialogs.
class WidgetDialogs final : public ViewModelDialogs {
public:
    static const QString writingMessage;
    static const QString writingInformative;
    static const QString discardMessage;
    static const QString discardInformative;
    static const QString keepOpenTitle;
    static const QString quitAndDiscardTitle;
    static const QString accessMessage;
    static const QString grantAccessTitle;

    void showWritingAlert() override;
    bool confirmDiscard() override;
    std::optional<QUrl> chooseFolderAccess(const QUrl& folder) override;
    std::optional<QUrl> chooseExportFolder() override;

    // The unshown alerts and chooser, as the calls above run them.
    static std::unique_ptr<QMessageBox> makeWritingAlert();
    // The alert; "Quit and Discard" is its one destructive button.
    static std::unique_ptr<QMessageBox> makeDiscardAlert();
    static std::unique_ptr<QFileDialog> makeAccessDialog(const QUrl& folder);
};
