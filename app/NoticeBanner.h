// SPDX-License-Identifier: MIT
#pragma once

#include "model/BatchNotice.h"

#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

// The capsule at the bottom of the main window with the latest notice: its
// message (plain text), "Reveal" when it names files and "Undo" when it
// offers it. Shows what it is given; the window decides when.
class NoticeBanner final : public QWidget {
    Q_OBJECT

public:
    explicit NoticeBanner(QWidget* parent = nullptr);

    const std::optional<BatchNotice>& notice() const { return notice_; }
    void show(const BatchNotice& notice);
    QString message() const;
    QToolButton* revealButton() const { return reveal_; }
    QToolButton* undoButton() const { return undo_; }

Q_SIGNALS:
    void revealClicked(const BatchNotice& notice);
    void undoClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<BatchNotice> notice_;
    QLabel* message_;
    QToolButton* reveal_;
    QToolButton* undo_;
};
