// SPDX-License-Identifier: MIT
#include "UpdateAlerts.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

// Builds the update windows and shows them one at a time. The make functions return unopened
// windows that the caller owns; the show functions release them to present(), which closes the
// window on screen, marks the new one to delete itself when closed and opens it without blocking.
// current_ and checking_ are QPointers, so they turn null by themselves once their window is
// deleted.
const QString UpdateAlerts::checkingText = QStringLiteral("Checking for updates…");
const QString UpdateAlerts::cancelTitle = QStringLiteral("Cancel");
const QString UpdateAlerts::openDownloadPageTitle = QStringLiteral("Open Download Page");
const QString UpdateAlerts::laterTitle = QStringLiteral("Later");
const QString UpdateAlerts::failureText = QStringLiteral("Couldn't check for updates.");

namespace {

std::unique_ptr<QMessageBox> messageBox(QMessageBox::Icon icon, const QString& text)
{
    auto box = std::make_unique<QMessageBox>();
    box->setIcon(icon);
    box->setWindowTitle(QStringLiteral("Software Update"));
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    return box;
}

// Set after the informative text, which makes the label.
void plainInformative(QMessageBox& box)
{
    // Found by the object name Qt gives the label internally. Without such a label, as when no
    // informative text was set, nothing happens.
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
}

} // namespace

UpdateAlerts::UpdateAlerts(QObject* parent) : QObject(parent) {}

UpdateAlerts::~UpdateAlerts()
{
    // The windows are created without a parent, so an open one would otherwise outlive this
    // object.
    closeCurrent();
}

std::unique_ptr<QProgressDialog> UpdateAlerts::makeChecking()
{
    // Equal bounds of 0 give a busy bar instead of a percentage, since the length of a check is
    // not known.
    auto dialog = std::make_unique<QProgressDialog>(checkingText, cancelTitle, 0, 0);
    dialog->setWindowTitle(QStringLiteral("Software Update"));
    dialog->setMinimumDuration(0);
    // Leaves closing to closeChecking() instead of to the progress value.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumWidth(320);
    return dialog;
}

std::unique_ptr<QMessageBox> UpdateAlerts::makeAvailable(const QVersionNumber& available, const QVersionNumber& current,
                                                         const QUrl& downloadPage)
{
    auto box =
        messageBox(QMessageBox::Information,
                   QStringLiteral("Dorv %1 is available; you have %2.").arg(available.toString(), current.toString()));
    // Where the button leads, read before it is clicked. In ASCII form, so
    // that a look-alike name shows as the different host it is.
    box->setInformativeText(QStringLiteral("The download page is on %1.").arg(downloadPage.host(QUrl::EncodeUnicode)));
    plainInformative(*box);
    QPushButton* open = box->addButton(openDownloadPageTitle, QMessageBox::AcceptRole);
    box->addButton(laterTitle, QMessageBox::RejectRole);
    box->setDefaultButton(open);
    // The address is captured by value, because the click comes long after this function's
    // reference has ended.
    QObject::connect(open, &QPushButton::clicked, box.get(),
                     [downloadPage] { QDesktopServices::openUrl(downloadPage); });
    return box;
}

std::unique_ptr<QMessageBox> UpdateAlerts::makeUpToDate(const QVersionNumber& current)
{
    auto box = messageBox(QMessageBox::Information, QStringLiteral("Dorv %1 is up to date.").arg(current.toString()));
    box->setStandardButtons(QMessageBox::Ok);
    return box;
}

std::unique_ptr<QMessageBox> UpdateAlerts::makeFailure(const QString& reason)
{
    auto box = messageBox(QMessageBox::Warning, failureText);
    // One line, whatever the network layer said.
    box->setInformativeText(reason.simplified());
    // The reason may quote the server.
    plainInformative(*box);
    box->setStandardButtons(QMessageBox::Ok);
    return box;
}

void UpdateAlerts::showChecking(std::function<void()> cancel)
{
    std::unique_ptr<QProgressDialog> dialog = makeChecking();
    QProgressDialog* raw = dialog.release();
    // Having this as the receiver lets closeChecking() remove the handler with a single
    // disconnect(this).
    connect(raw, &QProgressDialog::canceled, this, [cancel = std::move(cancel)] { cancel(); });
    checking_ = raw;
    present(raw);
}

// A QProgressDialog emits canceled() when it is closed, so the handler has to be removed before
// close(); otherwise the normal end of a check would run the cancel callback.
void UpdateAlerts::closeChecking()
{
    if (!checking_)
        return;
    // Closing is not cancelling.
    checking_->disconnect(this);
    // Cleared by hand, because the deletion that follows close() is deferred and the QPointer
    // would still be set.
    if (current_ == checking_)
        current_ = nullptr;
    checking_->close();
    checking_ = nullptr;
}

void UpdateAlerts::showAvailable(const QVersionNumber& available, const QVersionNumber& current,
                                 const QUrl& downloadPage)
{
    present(makeAvailable(available, current, downloadPage).release());
}

void UpdateAlerts::showUpToDate(const QVersionNumber& current)
{
    present(makeUpToDate(current).release());
}

void UpdateAlerts::showFailure(const QString& reason)
{
    present(makeFailure(reason).release());
}

void UpdateAlerts::present(QDialog* dialog)
{
    if (current_ != dialog)
        closeCurrent();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    current_ = dialog;
    dialog->open();
}

void UpdateAlerts::closeCurrent()
{
    // Both pointers may be null and so compare equal; closeChecking() then returns at once. After
    // it has closed the progress window, current_ is null and the block below is skipped.
    if (current_ == checking_)
        closeChecking();
    if (current_) {
        current_->close();
        current_ = nullptr;
    }
}
