// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QMessageBox;

// An invisible widget that restyles the main window it sits in: its
// toolbars stay where they are (no moving, floating or hiding menu). The
// window manager keeps drawing the title, and the window's flags are left
// as they were. Configures once the event loop runs, and again whenever it
// moves to another window.
class WindowChrome final : public QWidget {
    Q_OBJECT

public:
    explicit WindowChrome(QWidget* parent = nullptr);

    // Does nothing unless `view` sits in a main window; applying it again
    // changes nothing further.
    static void configure(QWidget* view);

    // Widens a message box so that window managers, which elide a title
    // wider than its window, show the title whole.
    static void makeRoomForTitle(QMessageBox& box);
    // The width that leaves room for `title` beside the window's buttons.
    static int widthForTitle(const QString& title, const QFont& font);

protected:
    bool event(QEvent* event) override;
};
