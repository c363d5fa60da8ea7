// SPDX-License-Identifier: MIT
#include "WindowSymbols.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <map>

namespace {

using Drawing = std::function<void(QPainter&, const QPen& pen)>;

// Points are on the 16 x 16 grid. The right chevron mirrors the left one about x = 8: the tip at 5
// becomes 16 - 5 = 11 and the back at 10.5 becomes 5.5.
void chevron(QPainter& p, const QPen& pen, bool left)
{
    p.setPen(pen);
    const double tip = left ? 5 : 11;
    const double back = left ? 10.5 : 5.5;
    p.drawPolyline(QPolygonF({QPointF(back, 2.5), QPointF(tip, 8), QPointF(back, 13.5)}));
}

// Each curve rises half way to its control point, so the lid spans y = 4.25 to 11.75 and leaves
// room for the circle, which spans 5.4 to 10.6.
void eye(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    QPainterPath lid;
    lid.moveTo(1, 8);
    lid.quadTo(8, 0.5, 15, 8);
    lid.quadTo(8, 15.5, 1, 8);
    p.drawPath(lid);
    p.drawEllipse(QPointF(8, 8), 2.6, 2.6);
}

void listBullet(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    for (double y : {3.5, 8.0, 12.5})
        p.drawLine(QPointF(5.5, y), QPointF(14.5, y));
    // The dots are filled without an outline, as half the pen's width would otherwise add to their
    // radius. Pen and brush stay changed for the caller.
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    for (double y : {3.5, 8.0, 12.5})
        p.drawEllipse(QPointF(2.2, y), 1.1, 1.1);
}

void grid2x2(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    for (double x : {1.5, 9.0})
        for (double y : {1.5, 9.0})
            p.drawRoundedRect(QRectF(x, y, 5.5, 5.5), 1.2, 1.2);
}

void rectangleStack(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    p.drawRoundedRect(QRectF(1.5, 5.5, 13, 9), 1.6, 1.6);
    p.drawLine(QPointF(3, 3.3), QPointF(13, 3.3));
    p.drawLine(QPointF(4.5, 1.3), QPointF(11.5, 1.3));
}

void arrowDownIntoTray(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    // The outline is open at the top between x = 5 and x = 11, where the arrow passes through.
    p.drawPolyline(QPolygonF({QPointF(5, 6.5), QPointF(1.8, 6.5), QPointF(1.8, 14.5), QPointF(14.2, 14.5),
                              QPointF(14.2, 6.5), QPointF(11, 6.5)}));
    p.drawLine(QPointF(8, 1), QPointF(8, 10.5));
    p.drawPolyline(QPolygonF({QPointF(5.2, 7.8), QPointF(8, 10.6), QPointF(10.8, 7.8)}));
}

void sliders(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    const double knobs[] = {10.5, 5, 9};
    const double rows[] = {3, 8, 13};
    for (int i = 0; i < 3; ++i) {
        p.drawLine(QPointF(1.5, rows[i]), QPointF(14.5, rows[i]));
        // The fill is for the knob alone; restoring gives the painter back the brush it came with.
        p.save();
        p.setBrush(pen.color());
        p.drawEllipse(QPointF(knobs[i], rows[i]), 1.6, 1.6);
        p.restore();
    }
}

void arrowRight(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    p.drawLine(QPointF(2, 8), QPointF(14, 8));
    p.drawPolyline(QPolygonF({QPointF(9.5, 3.5), QPointF(14, 8), QPointF(9.5, 12.5)}));
}

void lockBadge(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    p.drawRoundedRect(QRectF(1.5, 7, 9, 7.5), 1.4, 1.4);
    QPainterPath shackle;
    shackle.moveTo(3.5, 7);
    shackle.lineTo(3.5, 4.8);
    // The arc starts at the left, (3.5, 4.3), and its negative sweep runs clockwise over the top
    // to (8.5, 4.3). arcTo joins the current point to that start with a line, so the left leg has
    // no gap.
    shackle.arcTo(QRectF(3.5, 1.8, 5, 5), 180, -180);
    shackle.lineTo(8.5, 7);
    p.drawPath(shackle);
    // The badge: an exclamation mark beside the lock.
    p.drawLine(QPointF(13.5, 6), QPointF(13.5, 11));
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    // The dot follows the pen: a width of 2 makes it 2.8 across, a little wider than the stroke
    // above it.
    p.drawEllipse(QPointF(13.5, 13.8), pen.widthF() * 0.7, pen.widthF() * 0.7);
}

// Built on the first call and unchanged afterwards; contains() and draw() share it, so a name
// known to one is known to the other.
const std::map<QString, Drawing>& drawings()
{
    static const std::map<QString, Drawing> table{
        {QStringLiteral("chevron.left"), [](QPainter& p, const QPen& pen) { chevron(p, pen, true); }},
        {QStringLiteral("chevron.right"), [](QPainter& p, const QPen& pen) { chevron(p, pen, false); }},
        {QStringLiteral("eye"), eye},
        {QStringLiteral("list.bullet"), listBullet},
        {QStringLiteral("square.grid.2x2"), grid2x2},
        {QStringLiteral("rectangle.stack"), rectangleStack},
        {QStringLiteral("square.and.arrow.down"), arrowDownIntoTray},
        {QStringLiteral("slider.horizontal.3"), sliders},
        {QStringLiteral("arrow.right"), arrowRight},
        {QStringLiteral("lock.badge.exclamationmark"), lockBadge},
    };
    return table;
}

} // namespace

namespace WindowSymbols {

bool contains(const QString& name)
{
    return drawings().contains(name);
}

// Does no scaling of its own: the caller maps the 16 x 16 grid to where the symbol belongs. An
// unknown name leaves the painter untouched, while a drawing may leave its pen and brush set.
bool draw(QPainter& painter, const QString& name, const QPen& pen)
{
    const auto found = drawings().find(name);
    if (found == drawings().end())
        return false;
    found->second(painter, pen);
    return true;
}

} // namespace WindowSymbols
