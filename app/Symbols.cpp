// SPDX-License-Identifier: MIT
#include "Symbols.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>

namespace {

// Drawings on a 16 x 16 grid; `pen` has the stroke width for that grid.
using Drawing = std::function<void(QPainter&, const QPen& pen)>;

// Relies on the empty brush set by draw() to keep the triangle hollow; the brush is set only
// afterwards, for the dot.
void exclamationTriangle(QPainter& p, const QPen& pen)
{
    QPainterPath triangle;
    triangle.moveTo(8, 1.8);
    triangle.lineTo(14.8, 14);
    triangle.lineTo(1.2, 14);
    triangle.closeSubpath();
    QPen outline(pen);
    outline.setJoinStyle(Qt::RoundJoin);
    p.setPen(outline);
    p.drawPath(triangle);
    p.drawLine(QPointF(8, 6.2), QPointF(8, 9.6));
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    p.drawEllipse(QPointF(8, 11.8), pen.widthF() * 0.7, pen.widthF() * 0.7);
}

void clock(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    p.drawLine(QPointF(8, 8), QPointF(8, 4));
    // The hands point to twelve and about four: y grows downwards, so this end lies right of and
    // below the centre.
    p.drawLine(QPointF(8, 8), QPointF(10.8, 9.6));
}

void dottedCircle(QPainter& p, const QPen& pen)
{
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    constexpr int dots = 12;
    for (int i = 0; i < dots; ++i) {
        // Steps of 30 degrees: dot 0 is at the right, and dot 3, at 90 degrees, is at the bottom
        // (8, 14.5).
        const double angle = 2 * std::numbers::pi * i / dots;
        p.drawEllipse(QPointF(8 + 6.5 * std::cos(angle), 8 + 6.5 * std::sin(angle)), 0.75, 0.75);
    }
}

void checkmarkCircle(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    QPainterPath check;
    check.moveTo(5, 8.3);
    check.lineTo(7.2, 10.5);
    check.lineTo(11, 5.8);
    // QPainter would fill even an open path, so the check mark also needs the empty brush.
    p.drawPath(check);
}

// Filled shapes with their inner marks cut out, so the row shows through.
void fillCutOut(QPainter& p, const QPen& pen, const QPainterPath& shape, const QPainterPath& mark)
{
    // Turns the mark's line into an area as wide as the pen, which can then be subtracted from the
    // shape. Painting the mark on top would need the background's colour.
    QPainterPathStroker stroker;
    stroker.setWidth(pen.widthF());
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    p.drawPath(shape.subtracted(stroker.createStroke(mark)));
}

void exclamationTriangleFill(QPainter& p, const QPen& pen)
{
    QPainterPath triangle;
    triangle.moveTo(8, 1.2);
    triangle.lineTo(15.2, 14.4);
    triangle.lineTo(0.8, 14.4);
    triangle.closeSubpath();
    QPainterPath mark;
    mark.moveTo(8, 5.8);
    mark.lineTo(8, 9.4);
    mark.moveTo(8, 11.9);
    // The two round caps turn this very short segment into a dot about as wide as the pen.
    mark.lineTo(8, 11.95);
    fillCutOut(p, pen, triangle, mark);
}

void checkmarkCircleFill(QPainter& p, const QPen& pen)
{
    QPainterPath circle;
    // Radius 7.2 matches the outer edge of the outlined circle: 6.5 plus half of the 1.4 stroke.
    circle.addEllipse(QPointF(8, 8), 7.2, 7.2);
    QPainterPath check;
    check.moveTo(4.8, 8.3);
    check.lineTo(7.1, 10.6);
    check.lineTo(11.2, 5.6);
    fillCutOut(p, pen, circle, check);
}

void arrowRight(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    p.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
    QPainterPath head;
    head.moveTo(9, 3.5);
    head.lineTo(13.5, 8);
    head.lineTo(9, 12.5);
    p.drawPath(head);
}

void photo(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    p.drawRoundedRect(QRectF(1.5, 3, 13, 10), 1.8, 1.8);
    QPainterPath hills;
    hills.moveTo(2, 12);
    hills.lineTo(6, 7.5);
    hills.lineTo(9, 10.5);
    hills.lineTo(11, 8.5);
    hills.lineTo(14, 11.5);
    p.drawPath(hills);
    p.drawEllipse(QPointF(10.8, 5.9), 1.1, 1.1);
}

void cameraAperture(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    // Six blades: each a chord from the rim towards the centre.
    for (int i = 0; i < 6; ++i) {
        const double a = i * std::numbers::pi / 3;
        // The inner end is turned about 112 degrees on from the rim point (60 degrees plus 0.9
        // radians), so the blades pass beside the centre and leave it open. Blade 0 runs from
        // (14.5, 8) to about (7.0, 10.4).
        const double b = a + std::numbers::pi / 3 + 0.9;
        p.drawLine(QPointF(8 + 6.5 * std::cos(a), 8 + 6.5 * std::sin(a)),
                   QPointF(8 + 2.6 * std::cos(b), 8 + 2.6 * std::sin(b)));
    }
}

void squareLayers(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    QPainterPath top;
    top.moveTo(8, 1.8);
    top.lineTo(14.2, 5);
    top.lineTo(8, 8.2);
    top.lineTo(1.8, 5);
    top.closeSubpath();
    p.drawPath(top);
    // Only the lower edges of the two sheets beneath are drawn, as if the sheet above covered the
    // rest. They repeat the top sheet's slope, 3.2 down to the middle, at steps of 3.
    for (const double y : {8.0, 11.0}) {
        QPainterPath layer;
        layer.moveTo(1.8, y);
        layer.lineTo(8, y + 3.2);
        layer.lineTo(14.2, y);
        p.drawPath(layer);
    }
}

void film(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    p.drawRoundedRect(QRectF(2, 1.5, 12, 13), 1.5, 1.5);
    p.drawLine(QPointF(4.8, 1.5), QPointF(4.8, 14.5));
    p.drawLine(QPointF(11.2, 1.5), QPointF(11.2, 14.5));
    p.drawLine(QPointF(4.8, 8), QPointF(11.2, 8));
    // The ticks split each side strip into four cells, like the holes along a film.
    for (const double y : {4.0, 8.0, 12.0}) {
        p.drawLine(QPointF(2, y), QPointF(4.8, y));
        p.drawLine(QPointF(11.2, y), QPointF(14, y));
    }
}

void questionmarkSquareDashed(QPainter& p, const QPen& pen)
{
    QPen dashed(pen);
    // Dash lengths count in pen widths: 1.6 x 1.4 is 2.24 grid units. Round caps lengthen each
    // dash by 1.4 and shorten the gap to 0.84.
    dashed.setDashPattern({1.6, 1.6});
    p.setPen(dashed);
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2.5, 2.5);
    // Back to the solid pen, or the question mark would be dashed too.
    p.setPen(pen);
    QPainterPath mark;
    mark.moveTo(6, 6.3);
    mark.cubicTo(6, 4.2, 10, 4.2, 10, 6.3);
    mark.cubicTo(10, 7.8, 8, 7.9, 8, 9.6);
    p.drawPath(mark);
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    p.drawEllipse(QPointF(8, 11.8), pen.widthF() * 0.6, pen.widthF() * 0.6);
}

const std::map<QString, Drawing>& drawings()
{
    // Built once, on first use. Lookup and drawing share this table, so a new symbol needs just
    // its function and an entry here.
    static const std::map<QString, Drawing> table{
        {QStringLiteral("exclamationmark.triangle"), exclamationTriangle},
        {QStringLiteral("clock"), clock},
        {QStringLiteral("circle.dotted"), dottedCircle},
        {QStringLiteral("checkmark.circle"), checkmarkCircle},
        {QStringLiteral("exclamationmark.triangle.fill"), exclamationTriangleFill},
        {QStringLiteral("checkmark.circle.fill"), checkmarkCircleFill},
        {QStringLiteral("arrow.right"), arrowRight},
        {QStringLiteral("photo"), photo},
        {QStringLiteral("camera.aperture"), cameraAperture},
        {QStringLiteral("square.3.layers.3d"), squareLayers},
        {QStringLiteral("film"), film},
        {QStringLiteral("questionmark.square.dashed"), questionmarkSquareDashed},
    };
    return table;
}

} // namespace

namespace Symbols {

bool contains(const QString& name)
{
    return drawings().contains(name);
}

void draw(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color)
{
    const auto found = drawings().find(name);
    // An unknown name or an empty rectangle draws nothing and leaves the painter untouched.
    if (found == drawings().end() || rect.isEmpty())
        return;
    const double side = std::min(rect.width(), rect.height());
    // The drawings change pen and brush freely; the matching restore gives the caller's state
    // back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Centres the largest square that fits. A 24 x 32 rectangle at the origin gives side 24, an
    // offset of (0, 4) and a scale of 1.5.
    painter.translate(rect.center() - QPointF(side / 2, side / 2));
    painter.scale(side / 16, side / 16);
    // Clears a brush left by the caller, which would otherwise fill the outlined symbols.
    painter.setBrush(Qt::NoBrush);
    // The width is in grid units and grows with the scale: 1.4 becomes 2.1 at a side of 24.
    QPen pen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    found->second(painter, pen);
    painter.restore();
}

} // namespace Symbols
