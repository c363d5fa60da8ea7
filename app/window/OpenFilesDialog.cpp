// SPDX-License-Identifier: MIT
#include "OpenFilesDialog.h"

#include <QFileInfo>
#include <QLineEdit>

OpenFilesDialog::OpenFilesDialog(QWidget* parent) : QFileDialog(parent)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    setNameFilters({QStringLiteral("Images (*.jpg *.jpeg *.png *.apng *.gif *.webp *.avif *.heic *.heif *.tif "
                                   "*.tiff *.bmp *.ico *.tga *.jp2 *.j2k *.pbm *.pgm *.ppm *.pnm *.pam *.psd *.dng "
                                   "*.cr2 *.cr3 *.nef *.arw *.raf *.orf *.rw2)"),
                    QStringLiteral("All files (*)")});
    setWindowModality(Qt::WindowModal);
}

void OpenFilesDialog::present(QWidget* window, std::function<void(const QList<QUrl>&)> done)
{
    auto* dialog = new OpenFilesDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        done(result == QDialog::Accepted ? dialog->chosen() : QList<QUrl>{});
    });
    dialog->open();
}

void OpenFilesDialog::accept()
{
    const QList<QUrl> selected = selectedUrls();
    const bool oneFolder = selected.size() == 1 && QFileInfo(selected.front().toLocalFile()).isDir();
    // Enter in the name field reaches here as the field's returnPressed;
    // Enter in the file list enters folders before it gets here.
    const bool enterInNameField = sender() && sender() == findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (selected.isEmpty() || (enterInNameField && oneFolder)) {
        // The widget dialog's own accept goes into a folder.
        QFileDialog::accept();
        return;
    }
    chosen_ = selected;
    done(QDialog::Accepted);
}
