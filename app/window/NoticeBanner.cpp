// SPDX-License-Identifier: MIT
#include "NoticeBanner.h"

#include "DesignTokens.h"
#include "ReduceMotion.h"
#include "WindowPalette.h"

#include <QGraphicsOpacityEffect>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QToolButton>

// Shows a notice in a capsule that slides up from its parent's bottom edge and fades, or only
// fades in place when motion is reduced. The window fills it with show, places it with move and
// toggles it through setVisible, which starts the slide and the fade. moveEvent remembers the
// window's place as the resting point, and arrival shifts the banner from there. Leaving ends in
// finishLeaving, where the widget is really hidden, so until then it still counts as visible.
NoticeBanner::NoticeBanner(const ReduceMotion* reduceMotion, QWidget* parent)
    : QWidget(parent), reduceMotion_(reduceMotion)
{
    QFont callout = font();
    callout.setPointSizeF(callout.pointSizeF() * 0.95);
    setFont(callout);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(14);
    message_ = new QLabel;
    message_->setTextFormat(Qt::PlainText);
    row->addWidget(message_);
    reveal_ = new QToolButton;
    reveal_->setText(QStringLiteral("Reveal"));
    undo_ = new QToolButton;
    undo_->setText(QStringLiteral("Undo"));
    for (QToolButton* button : {reveal_, undo_}) {
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        QPalette accented = button->palette();
        accented.setColor(QPalette::ButtonText, WindowPalette::accent(palette()));
        button->setPalette(accented);
        row->addWidget(button);
    }
    connect(reveal_, &QToolButton::clicked, this, [this] {
        if (notice_)
            Q_EMIT revealClicked(*notice_);
    });
    connect(undo_, &QToolButton::clicked, this, &NoticeBanner::undoClicked);
}

// Fills in the content without making the banner visible; setVisible does that. The notice is kept
// because a later click on Reveal passes it on.
void NoticeBanner::show(const BatchNotice& notice)
{
    notice_ = notice;
    message_->setText(notice.message);
    reveal_->setVisible(!notice.revealURLs.isEmpty());
    undo_->setVisible(notice.undoable);
    adjustSize();
}

QString NoticeBanner::message() const
{
    return message_->text();
}

void NoticeBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a unit of inset keeps the one-unit border inside the widget: a height of 40 gives a
    // capsule 39 high with radius 19.5.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = capsule.height() / 2;
    painter.setPen(QPen(WindowPalette::quaternary(palette()), 1));
    painter.setBrush(WindowPalette::withAlpha(palette().color(QPalette::Window).lighter(104), 0.96));
    painter.drawRoundedRect(capsule, radius, radius);
}

// Looks at the slide alone, so the fade used with reduced motion does not count as moving.
bool NoticeBanner::isMoving() const
{
    return slide_ && slide_->state() == QAbstractAnimation::Running;
}

void NoticeBanner::setVisible(bool visible)
{
    // isHidden tells whether the banner itself was hidden, while isVisible further down also
    // depends on its ancestors.
    const bool hidden = isHidden();
    const bool wasLeaving = leaving_;
    if (visible) {
        leaving_ = false;
        // Comes before the slide is set up: a move made while hidden is delivered as an event
        // during showing, so place_ is up to date when the travel is measured.
        QWidget::setVisible(true);
        if (!hidden && !wasLeaving)
            return;
        // An ancestor is still hidden, so nobody would see the motion; the banner goes straight to
        // its resting state.
        if (!isVisible()) {
            stopMotion();
            return;
        }
        // With motion reduced it only fades, in place.
        const bool reduced = reducesMotion();
        if (reduced)
            stopMotion();
        // Only a fresh entrance starts from the edge and from opacity 0. With full motion, a
        // banner called back while leaving goes on from where it is.
        if (hidden) {
            setArrival(reduced ? 1 : 0);
            QGraphicsOpacityEffect* effect = new QGraphicsOpacityEffect(this);
            effect->setOpacity(0);
            setGraphicsEffect(effect);
        }
        if (!reduced) {
            if (slide_)
                slide_->stop();
            slide_ = Animation::animate(this, "arrival", 1.0, Animation::bannerSpring(), false);
        }
        fadeTo(1, reduced);
        return;
    }
    // A second request to hide lets the departure under way finish.
    if (wasLeaving)
        return;
    if (hidden) {
        QWidget::setVisible(false);
        return;
    }
    if (!isVisible()) {
        stopMotion();
        QWidget::setVisible(false);
        return;
    }
    // Set before the motion starts, so that a request to show during it is taken as a return.
    leaving_ = true;
    if (slide_)
        slide_->stop();
    if (reducesMotion()) {
        fadeTo(0, true);
        // Connected after fadeTo, which replaces fade_ with a new animation.
        connect(fade_, &QAbstractAnimation::finished, this, &NoticeBanner::finishLeaving);
        return;
    }
    slide_ = Animation::animate(this, "arrival", 0.0, Animation::bannerSpring(), false);
    connect(slide_, &QAbstractAnimation::finished, this, &NoticeBanner::finishLeaving);
    fadeTo(0, false);
}

void NoticeBanner::fadeTo(double opacity, bool reduced)
{
    // With motion reduced a plain fade, without the spring.
    static const MotionToken plainFade{QEasingCurve(QEasingCurve::InOutQuad), 200};
    // Starts from whatever fade shows now, the window's own included.
    auto* current = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    auto* effect = new QGraphicsOpacityEffect(this);
    // The opacity is copied before setGraphicsEffect, which deletes the old effect. A banner faded
    // to 0.4 and called back continues from 0.4.
    effect->setOpacity(current ? current->opacity() : 1.0);
    setGraphicsEffect(effect);
    if (fade_) {
        // Disconnected before stopping, so the old fade's end handler cannot remove the effect
        // just installed or hide the banner.
        fade_->disconnect(this);
        fade_->stop();
    }
    fade_ = Animation::animate(effect, "opacity", opacity, reduced ? plainFade : Animation::bannerSpring(), false);
    // Once opaque, the effect is dropped and the banner paints directly again. A fade to 0 keeps
    // its effect until finishLeaving clears it.
    if (opacity >= 1)
        connect(fade_, &QAbstractAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
}

// Brings the banner to rest at once: no animation, no effect, in its place. Its handlers are cut
// off first, so stopping cannot trigger finishLeaving.
void NoticeBanner::stopMotion()
{
    for (QPropertyAnimation* animation : {slide_.data(), fade_.data()}) {
        if (animation) {
            animation->disconnect(this);
            animation->stop();
        }
    }
    leaving_ = false;
    setGraphicsEffect(nullptr);
    setArrival(1);
}

void NoticeBanner::finishLeaving()
{
    stopMotion();
    // Calls the base class, since the override would start another departure.
    QWidget::setVisible(false);
}

void NoticeBanner::setArrival(double arrival)
{
    arrival_ = arrival;
    moveToArrival();
}

void NoticeBanner::moveToArrival()
{
    // From the place the window gave down to its bottom edge.
    const int travel = parentWidget() ? std::max(0, parentWidget()->height() - place_.y()) : height();
    // With a parent 600 high and a place at y = 500 the travel is 100: arrival 0 puts the top at
    // 600, 0.25 at 575 and 1 at 500.
    const QPoint target = place_ + QPoint(0, int(std::lround((1 - arrival_) * travel)));
    if (pos() == target)
        return;
    // Marks the move as the banner's own, so that moveEvent does not take a point on the way for
    // the resting place.
    placing_ = true;
    move(target);
    placing_ = false;
}

void NoticeBanner::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (placing_)
        return;
    // The window placed it: that is where it rests.
    place_ = pos();
    // Placed anew in mid-slide, for instance after a resize, it goes back to its share of the new
    // travel.
    if (arrival_ < 1)
        moveToArrival();
}

void NoticeBanner::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void NoticeBanner::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void NoticeBanner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Ends the hover when the banner is hidden under the pointer; setHovered ignores the call if a
    // leave event came first.
    setHovered(false);
}

void NoticeBanner::setHovered(bool hovered)
{
    if (hovered_ == hovered)
        return;
    // Stored before the signal, so receivers that ask isHovered get the new value.
    hovered_ = hovered;
    Q_EMIT hoveredChanged(hovered);
}

bool NoticeBanner::reducesMotion() const
{
    return reduceMotion_ && reduceMotion_->isOn();
}
