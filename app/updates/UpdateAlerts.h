// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QUrl>
#include <QVersionNumber>

#include <functional>
#include <memory>

class QMessageBox;

// The updater's windows: a progress window while a requested check runs,
// then its outcome. Never blocks: every window is opened with open() and
// deletes itself when closed. At most one is open; a new one replaces it.
class UpdateAlerts final : public QObject {
    Q_OBJECT

public:
    static const QString checkingText;
    static const QString cancelTitle;
    static const QString openDownloadPageTitle;
    static const QString laterTitle;
    static const QString failureText;

    explicit UpdateAlerts(QObject* parent = nullptr);
    ~UpdateAlerts() override;

    // "Checking for updates…"; `cancel` runs when the user cancels it, not
    // when closeChecking() closes it.
    void showChecking(std::function<void()> cancel);
    void closeChecking();
    void showAvailable(const QVersionNumber& available, const QVersionNumber& current, const QUrl& downloadPage);
    void showUpToDate(const QVersionNumber& current);
    void showFailure(const QString& reason);

    // The window on screen, if any.
    QDialog* current() const { return current_; }

    // The unshown windows, as the calls above open them.
    static std::unique_ptr<QProgressDialog> makeChecking();
    // "Open Download Page" opens `downloadPage` in the browser; nothing else
    // does.
    static std::unique_ptr<QMessageBox> makeAvailable(const QVersionNumber& available, const QVersionNumber& current,
                                                      const QUrl& downloadPage);
    static std::unique_ptr<QMessageBox> makeUpToDate(const QVersionNumber& current);
    static std::unique_ptr<QMessageBox> makeFailure(const QString& reason);

private:
    void present(QDialog* dialog);
    void closeCurrent();

    QPointer<QDialog> current_;
    QPointer<QProgressDialog> checking_;
};
