// SPDX-License-Identifier: MIT
#pragma once

#include "NumericTextTransition.h"

#include <QLabel>
#include <QPointer>

struct MotionToken;
class QPropertyAnimation;

// A plain-text label for a number that changes: `text` is the new value at
// once (for layout, tests and assistive technology), while the drawing
// rolls the changed characters into place over a motion curve.
class NumericTextLabel final : public QLabel {
    Q_OBJECT
    Q_PROPERTY(double rollProgress READ rollProgress WRITE setRollProgress)

public:
    explicit NumericTextLabel(bool countsDown, QWidget* parent = nullptr);

    // Shows `text`. It rolls in from the shown text when it differs, the
    // label is on screen and `animated` holds; else it shows at once.
    void setNumericText(const QString& text, const MotionToken& motion, bool animated);
    bool isRolling() const { return rollProgress_ < 1; }

    double rollProgress() const { return rollProgress_; }
    void setRollProgress(double progress);

    // While rolling, as wide as what is drawn, so that nothing is cut off and
    // the neighbours move along.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize rolled(QSize size) const;

    NumericTextTransition transition_;
    double rollProgress_ = 1;
    QPointer<QPropertyAnimation> roll_;
};
