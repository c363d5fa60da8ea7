// SPDX-License-Identifier: MIT
#include "NumericTextLabel.h"

#include "DesignTokens.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <QPropertyAnimation>

// Hands a new value to QLabel at once and keeps the old and new texts in the transition, whose
// progress an animation then moves from 0 to 1 through the rollProgress property. Each step asks
// for a new layout and a repaint. Below 1, size hints and painting come from the transition; from
// 1 on, QLabel does both again.
NumericTextLabel::NumericTextLabel(bool countsDown, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    transition_.countsDown = countsDown;
}

void NumericTextLabel::setNumericText(const QString& value, const MotionToken& motion, bool animated)
{
    if (value == text())
        return;
    // Read before setText() replaces it, as the roll starts from this text.
    const QString shown = text();
    setText(value);
    // An earlier roll left running would go on writing its own progress over the one set below.
    if (roll_)
        roll_->stop();
    if (!animated || !isVisible() || shown.isEmpty()) {
        setRollProgress(1);
        return;
    }
    transition_.from = shown;
    transition_.to = value;
    setRollProgress(0);
    roll_ = Animation::animate(this, "rollProgress", 1.0, motion, false);
}

void NumericTextLabel::setRollProgress(double progress)
{
    rollProgress_ = progress;
    updateGeometry();
    update();
}

QSize NumericTextLabel::rolled(QSize size) const
{
    if (!isRolling())
        return size;
    const QFontMetricsF metrics(font());
    // The base hint already counts the new text, so only the difference is added. Old text 30 wide
    // and new text 20 wide give 5 extra halfway; a growing text gives a negative value.
    const double extra = transition_.width(metrics, rollProgress_) - metrics.horizontalAdvance(text());
    return QSize(size.width() + int(std::ceil(extra)), size.height());
}

QSize NumericTextLabel::sizeHint() const
{
    return rolled(QLabel::sizeHint());
}

QSize NumericTextLabel::minimumSizeHint() const
{
    return rolled(QLabel::minimumSizeHint());
}

void NumericTextLabel::paintEvent(QPaintEvent* event)
{
    if (!isRolling()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    transition_.draw(painter, contentsRect(), alignment(), rollProgress_);
}
