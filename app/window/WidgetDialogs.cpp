// SPDX-License-Identifier: MIT
#include "WidgetDialogs.h"

#include "ExportFolderChooser.h"
#include "PlainLabel.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

// Builds the quit alerts and the folder choosers, and runs them modally. The `make` functions
// return a configured dialog that has not been shown, owned by the caller, so it can be examined
// without blocking. The other functions run such a dialog with `exec` and reduce the outcome to a
// bool or an optional folder. Dismissing a dialog gives the harmless answer: nothing is discarded
// and no folder is returned.
const QString WidgetDialogs::writingMessage = QStringLiteral("Dorv is writing files");
const QString WidgetDialogs::writingInformative = QStringLiteral("Let the current conversion finish before quitting.");
const QString WidgetDialogs::discardMessage = QStringLiteral("Discard this staged session?");
const QString WidgetDialogs::discardInformative =
    QStringLiteral("The list and staged previews are temporary and won't reopen next time. Files already converted "
                   "stay on disk.");
const QString WidgetDialogs::keepOpenTitle = QStringLiteral("Keep Dorv Open");
const QString WidgetDialogs::quitAndDiscardTitle = QStringLiteral("Quit and Discard");
const QString WidgetDialogs::accessMessage =
    QStringLiteral("Dorv needs your permission to save converted files into this folder.");
const QString WidgetDialogs::grantAccessTitle = QStringLiteral("Grant Access");

namespace {

std::unique_ptr<QMessageBox> makeAlert(const QString& message, const QString& informative)
{
    auto alert = std::make_unique<QMessageBox>();
    alert->setWindowTitle(QStringLiteral("Quit Dorv"));
    // Keeps the message box from guessing whether its text is markup.
    alert->setTextFormat(Qt::PlainText);
    alert->setText(message);
    alert->setInformativeText(informative);
    return alert;
}

// The chooser run to its end: the folder chosen, none when cancelled or
// accepted without a selection.
std::optional<QUrl> chosenFolder(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Read after `exec` returns but while the dialog still exists; only the first folder is used.
    const QList<QUrl> chosen = dialog.selectedUrls();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.first();
}

} // namespace

std::unique_ptr<QMessageBox> WidgetDialogs::makeWritingAlert()
{
    auto alert = makeAlert(writingMessage, writingInformative);
    QPushButton* keep = alert->addButton(keepOpenTitle, QMessageBox::AcceptRole);
    alert->setDefaultButton(keep);
    // Return, Escape and the button itself all mean the same here, as this alert offers no way to
    // quit.
    alert->setEscapeButton(keep);
    return alert;
}

std::unique_ptr<QMessageBox> WidgetDialogs::makeDiscardAlert()
{
    auto alert = makeAlert(discardMessage, discardInformative);
    QPushButton* keep = alert->addButton(keepOpenTitle, QMessageBox::RejectRole);
    // `confirmDiscard` recognises this button by its role, so another role here would make it
    // answer false even when this is clicked.
    alert->addButton(quitAndDiscardTitle, QMessageBox::DestructiveRole);
    // Return and Escape both keep the app open.
    alert->setDefaultButton(keep);
    alert->setEscapeButton(keep);
    return alert;
}

void WidgetDialogs::showWritingAlert()
{
    // The result is ignored, since there is only one answer. The temporary pointer keeps the alert
    // alive until `exec` returns.
    makeWritingAlert()->exec();
}

bool WidgetDialogs::confirmDiscard()
{
    const auto alert = makeDiscardAlert();
    alert->exec();
    // By role: desktops that add keyboard accelerators rewrite the texts.
    QAbstractButton* clicked = alert->clickedButton();
    // True only for a click on the destructive button; with no clicked button, or with Keep Open,
    // it is false.
    return clicked && alert->buttonRole(clicked) == QMessageBox::DestructiveRole;
}

std::unique_ptr<QFileDialog> WidgetDialogs::makeAccessDialog(const QUrl& folder)
{
    auto dialog = std::make_unique<QFileDialog>();
    // The native chooser cannot carry the explaining label.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    // Hides files from the listing, while the file mode below makes a directory the thing to be
    // chosen.
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Only the starting point: the user can move elsewhere, so the folder returned may differ from
    // the one asked for.
    dialog->setDirectoryUrl(folder);
    dialog->setLabelText(QFileDialog::Accept, grantAccessTitle);
    dialog->setWindowTitle(QStringLiteral("Grant Access to a Folder"));

    QLabel* message = plainLabel(accessMessage);
    message->setWordWrap(true);
    // Adds the text as a new last row across the full width: in a grid of 4 rows and 3 columns it
    // goes to row 4, counted from 0, and spans 3 columns. The layout then makes the label a child
    // of the dialog, which deletes it.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    return dialog;
}

std::optional<QUrl> WidgetDialogs::chooseFolderAccess(const QUrl& folder)
{
    // The temporary dialog lives to the end of this statement, so the reference stays valid
    // throughout the call.
    return chosenFolder(*makeAccessDialog(folder));
}

std::optional<QUrl> WidgetDialogs::chooseExportFolder()
{
    // Runs without a parent window and shares `chosenFolder`, so cancelling gives `nullopt` here
    // too.
    return chosenFolder(*ExportFolderChooser::makeDialog(nullptr));
}
