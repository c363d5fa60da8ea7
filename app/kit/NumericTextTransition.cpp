// SPDX-License-Identifier: MIT
#include "NumericTextTransition.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

// Splits two texts into a shared start, a changed middle and a shared end, then measures and draws
// them from that split. Both width() and draw() blend the middle's width linearly with progress,
// so a label sized by the one fits what the other paints. Right-to-left text gets an empty split,
// which makes the whole text the changing part.
NumericTextTransition::Split NumericTextTransition::split() const
{
    // Right-to-left text does not run in one direction piece by piece.
    if (from.isRightToLeft() || to.isRightToLeft())
        return {};
    const qsizetype shorter = std::min(from.size(), to.size());
    Split split;
    // From "129" to "130" the prefix is 1 and the suffix 0, so "29" rolls out and "30" rolls in.
    while (split.prefix < shorter && from[split.prefix] == to[split.prefix])
        ++split.prefix;
    // Never between the halves of a surrogate pair.
    if (split.prefix > 0 && split.prefix < shorter && from[split.prefix - 1].isHighSurrogate())
        --split.prefix;
    // The suffix may not reach into the prefix. From "11" to "111" the prefix takes 2, which
    // leaves 0 for the suffix, and the middles are empty and "1".
    while (split.suffix < shorter - split.prefix &&
           from[from.size() - 1 - split.suffix] == to[to.size() - 1 - split.suffix])
        ++split.suffix;
    // A suffix that begins with a low surrogate would split a character, so that half goes back to
    // the middle.
    if (split.suffix > 0 && split.suffix < shorter - split.prefix && to[to.size() - split.suffix].isLowSurrogate())
        --split.suffix;
    return split;
}

double NumericTextTransition::width(const QFontMetricsF& metrics, double progress) const
{
    if (progress >= 1 || from == to)
        return metrics.horizontalAdvance(to);
    const auto [prefix, suffix] = split();
    const double oldWidth = metrics.horizontalAdvance(from.mid(prefix, from.size() - prefix - suffix));
    const double newWidth = metrics.horizontalAdvance(to.mid(prefix, to.size() - prefix - suffix));
    return metrics.horizontalAdvance(to.left(prefix)) + metrics.horizontalAdvance(to.right(suffix)) + oldWidth +
           (newWidth - oldWidth) * std::max(0.0, progress);
}

void NumericTextTransition::draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, double progress) const
{
    const int lineFlags = int(Qt::AlignVCenter | Qt::TextSingleLine);
    if (progress >= 1 || from == to) {
        painter.drawText(rect, int(alignment & Qt::AlignHorizontal_Mask) | lineFlags, to);
        return;
    }
    // Progress below 0, as an easing curve may give, counts as 0; otherwise the opacity and the
    // blended width would leave their range.
    const double p = std::max(0.0, progress);
    const auto [prefix, suffix] = split();
    const QString head = to.left(prefix);
    const QString tail = to.right(suffix);
    const QString oldMiddle = from.mid(prefix, from.size() - prefix - suffix);
    const QString newMiddle = to.mid(prefix, to.size() - prefix - suffix);

    const QFontMetricsF metrics(painter.font());
    const double headWidth = metrics.horizontalAdvance(head);
    const double tailWidth = metrics.horizontalAdvance(tail);
    const double oldWidth = metrics.horizontalAdvance(oldMiddle);
    const double newWidth = metrics.horizontalAdvance(newMiddle);
    const double middleWidth = oldWidth + (newWidth - oldWidth) * p;
    const double width = headWidth + middleWidth + tailWidth;
    // Left alignment is the fallback when neither flag below is set.
    double x = rect.left();
    if (alignment & Qt::AlignRight)
        x = rect.right() - width;
    else if (alignment & Qt::AlignHCenter)
        x = rect.center().x() - width / 2;
    const double lineHeight = metrics.height();
    const QRectF line(x, rect.center().y() - lineHeight / 2, width, lineHeight);

    painter.save();
    // The digits roll through a window one line high.
    painter.setClipRect(line.adjusted(-lineHeight, 0, lineHeight, 0), Qt::IntersectClip);
    const int segmentFlags = int(Qt::AlignLeft) | lineFlags | int(Qt::TextDontClip);
    const auto segment = [&](double left, double segmentWidth, double dy) {
        // A segment without text has zero width; the minimum of 1 keeps its rectangle from being
        // empty.
        return QRectF(left, line.top() + dy, std::max(segmentWidth, 1.0), lineHeight);
    };
    painter.drawText(segment(x, headWidth, 0), segmentFlags, head);
    painter.drawText(segment(x + headWidth + middleWidth, tailWidth, 0), segmentFlags, tail);
    // Positive is downwards. Counting down with a line height of 20 and progress 0.25, the old
    // text sits 5 below the line and the new one 15 above it, so they stay one line apart.
    const double direction = countsDown ? 1 : -1;
    const double opacity = painter.opacity();
    // The changing characters stay between the unchanged ones, never over them.
    painter.setClipRect(QRectF(x + headWidth, line.top(), middleWidth, lineHeight), Qt::IntersectClip);
    // Multiplied by the painter's own opacity, so that a label already faded stays so during the
    // roll.
    painter.setOpacity(opacity * (1 - p));
    painter.drawText(segment(x + headWidth, oldWidth, direction * lineHeight * p), segmentFlags, oldMiddle);
    painter.setOpacity(opacity * p);
    painter.drawText(segment(x + headWidth, newWidth, -direction * lineHeight * (1 - p)), segmentFlags, newMiddle);
    painter.restore();
}
