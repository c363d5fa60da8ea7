// SPDX-License-Identifier: MIT
#include "AboutBox.h"

#include <QMessageBox>

namespace AboutBox {

// Builds the About box: make() puts the output of text(), which asks for the diagnostics anew on
// each call, into a message box that the caller has to open.
QString text(const HelpView::Environment& environment)
{
    return QStringLiteral("Converts and optimises still and animated images in batches.\n\n") +
           HelpView::diagnosticsText(environment.diagnostics()) + QStringLiteral("\n\nSupport: ") +
           environment.supportEmail;
}

QMessageBox* make(const HelpView::Environment& environment, QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(title);
    box->setIcon(QMessageBox::Information);
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Dorv"));
    // Filled once here, so an open box keeps the diagnostics read at this moment.
    box->setInformativeText(text(environment));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setStandardButtons(QMessageBox::Close);
    return box;
}

} // namespace AboutBox
