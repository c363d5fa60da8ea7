// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <Qt>

class QFontMetricsF;
class QPainter;
class QRectF;

// A number text changing from one value to the next. What the two texts
// share at their start and at their end stays put; the changed characters
// between roll vertically, the old ones out and the new ones in, fading as
// they go. Counting up rolls upwards (new digits rise from below), counting
// down rolls downwards.
struct NumericTextTransition {
    QString from;
    QString to;
    bool countsDown = false;

    // Lengths of the unchanged start and end, shared by both texts.
    struct Split {
        qsizetype prefix = 0;
        qsizetype suffix = 0;
        bool operator==(const Split&) const = default;
    };
    Split split() const;

    // The width drawn at eased `progress`: the changed characters' part
    // grows or shrinks from the old text's to the new one's.
    double width(const QFontMetricsF& metrics, double progress) const;

    // Draws on one line in `rect`, placed horizontally by `alignment` and
    // centred vertically, in the painter's font, pen and opacity, at eased
    // `progress` (0 shows `from`, 1 and beyond `to`).
    void draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, double progress) const;

    bool operator==(const NumericTextTransition&) const = default;
};
