// SPDX-License-Identifier: MIT
#pragma once

#include <QFileDialog>
#include <QList>
#include <QUrl>

#include <functional>

// The Open dialog for files and folders together: the widget dialog, as the
// native and portal ones cannot return both. The Open button (and Enter on
// files) takes what is chosen, a folder too; Enter on a typed or selected
// folder goes into it, as in every Linux file dialog.
class OpenFilesDialog final : public QFileDialog {
public:
    explicit OpenFilesDialog(QWidget* parent);

    // What the user chose: empty until accepted.
    const QList<QUrl>& chosen() const { return chosen_; }

    // Shows a window-modal dialog over `window` that deletes itself and
    // reports the choice (empty when cancelled).
    static void present(QWidget* window, std::function<void(const QList<QUrl>&)> done);

protected:
    void accept() override;

private:
    QList<QUrl> chosen_;
};
