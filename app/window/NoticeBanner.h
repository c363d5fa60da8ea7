// SPDX-License-Identifier: MIT
#pragma once

#include "model/BatchNotice.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class ReduceMotion;
class QPropertyAnimation;
class QToolButton;

// The capsule at the bottom of the main window with the latest notice: its
// message (plain text), "Reveal" when it names files and "Undo" when it
// offers it. Shows what it is given; the window decides when. It comes and
// goes moving from the window's bottom edge and fading, unless the window
// reduces motion: then it is shown and hidden at once.
class NoticeBanner final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double arrival READ arrival WRITE setArrival)

public:
    // `reduceMotion` may be null (full motion) and outlives the banner.
    explicit NoticeBanner(const ReduceMotion* reduceMotion, QWidget* parent = nullptr);

    const std::optional<BatchNotice>& notice() const { return notice_; }
    void show(const BatchNotice& notice);
    QString message() const;
    QToolButton* revealButton() const { return reveal_; }
    QToolButton* undoButton() const { return undo_; }

    // Hiding lets it leave first; showing again on its way out brings it back.
    void setVisible(bool visible) override;
    // On its way in or out.
    bool isMoving() const;
    bool isLeaving() const { return leaving_; }

    // Whether the pointer is over it.
    bool isHovered() const { return hovered_; }

    // 0 at the window's bottom edge, 1 in its place.
    double arrival() const { return arrival_; }
    void setArrival(double arrival);

Q_SIGNALS:
    void revealClicked(const BatchNotice& notice);
    void undoClicked();
    void hoveredChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void moveToArrival();
    void fadeTo(double opacity, bool reduced);
    void stopMotion();
    void finishLeaving();
    void setHovered(bool hovered);
    bool reducesMotion() const;

    const ReduceMotion* reduceMotion_;
    double arrival_ = 1;
    QPoint place_;
    bool placing_ = false;
    bool leaving_ = false;
    bool hovered_ = false;
    QPointer<QPropertyAnimation> slide_;
    QPointer<QPropertyAnimation> fade_;
    std::optional<BatchNotice> notice_;
    QLabel* message_;
    QToolButton* reveal_;
    QToolButton* undo_;
};
