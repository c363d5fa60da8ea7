// SPDX-License-Identifier: MIT
#include "ExportFolderChooser.h"

#include <QFileDialog>

namespace ExportFolderChooser {

// Builds a dialog that picks one folder and shows it without blocking. present() takes the dialog
// over from makeDialog(), reads the choice when it closes and hands it to the callback.
std::unique_ptr<QFileDialog> makeDialog(QWidget* window)
{
    auto dialog = std::make_unique<QFileDialog>(window);
    dialog->setWindowTitle(QStringLiteral("Choose a Folder for Converted Files"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowModality(Qt::WindowModal);
    return dialog;
}

void present(QWidget* window, Done done)
{
    // From here no smart pointer owns the dialog; the finished handler deletes it, whether it was
    // accepted or cancelled.
    QFileDialog* dialog = makeDialog(window).release();
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const QList<QUrl> chosen = result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>();
        dialog->deleteLater();
        done(chosen.isEmpty() ? std::nullopt : std::optional<QUrl>(chosen.first()));
    });
    dialog->open();
}

} // namespace ExportFolderChooser
