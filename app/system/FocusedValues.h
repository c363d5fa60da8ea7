// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class BatchViewModel;

// The values the key window publishes for the menu commands. The main
// window publishes its view model as `browser`; it reads as that view model
// only while the main window is the key window, and as none while another
// window (Settings, help, an alert) or none is. A menu popped up over a
// window leaves that window key.
class FocusedValues final : public QObject {
    Q_OBJECT

public:
    explicit FocusedValues(QObject* parent = nullptr);

    BatchViewModel* browser() const;
    // The active window, or the one under the open popup.
    QWidget* keyWindow() const;
    // `window` publishes `browser`; a later call replaces both.
    void publishBrowser(QWidget* window, BatchViewModel* browser);

Q_SIGNALS:
    // The active window changed, or a value was published.
    void changed();

private:
    void followActiveWindow();

    QPointer<QWidget> keyWindow_;
    QPointer<QWidget> browserWindow_;
    QPointer<BatchViewModel> browser_;
};
