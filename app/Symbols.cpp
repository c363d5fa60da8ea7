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
    p.drawLine(QPointF(8, 8), QPointF(10.8, 9.6));
}

void dottedCircle(QPainter& p, const QPen& pen)
{
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    constexpr int dots = 12;
    for (int i = 0; i < dots; ++i) {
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
    p.drawPath(check);
}

void magnifyingGlass(QPainter& p, const QPen& pen, bool plus)
{
    p.setPen(pen);
    p.drawEllipse(QPointF(6.8, 6.8), 4.8, 4.8);
    p.drawLine(QPointF(10.3, 10.3), QPointF(14.5, 14.5));
    p.drawLine(QPointF(4.6, 6.8), QPointF(9, 6.8));
    if (plus)
        p.drawLine(QPointF(6.8, 4.6), QPointF(6.8, 9));
}

void polyline(QPainter& p, const QPen& pen, std::initializer_list<QPointF> points)
{
    p.setPen(pen);
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    p.drawPath(path);
}

void xmark(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
}

void slashedChevrons(QPainter& p, const QPen& pen)
{
    polyline(p, pen, {{4.5, 4.5}, {1.5, 8}, {4.5, 11.5}});
    polyline(p, pen, {{11.5, 4.5}, {14.5, 8}, {11.5, 11.5}});
    polyline(p, pen, {{9.3, 3}, {6.7, 13}});
}

const std::map<QString, Drawing>& drawings()
{
    static const std::map<QString, Drawing> table{
        {QStringLiteral("exclamationmark.triangle"), exclamationTriangle},
        {QStringLiteral("clock"), clock},
        {QStringLiteral("circle.dotted"), dottedCircle},
        {QStringLiteral("checkmark.circle"), checkmarkCircle},
        {QStringLiteral("minus.magnifyingglass"), [](QPainter& p, const QPen& pen) { magnifyingGlass(p, pen, false); }},
        {QStringLiteral("plus.magnifyingglass"), [](QPainter& p, const QPen& pen) { magnifyingGlass(p, pen, true); }},
        {QStringLiteral("xmark"), xmark},
        {QStringLiteral("chevron.left"), [](QPainter& p, const QPen& pen) { polyline(p, pen, {{10, 3}, {5, 8}, {10, 13}}); }},
        {QStringLiteral("chevron.right"), [](QPainter& p, const QPen& pen) { polyline(p, pen, {{6, 3}, {11, 8}, {6, 13}}); }},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), slashedChevrons},
        {QStringLiteral("checkmark"), [](QPainter& p, const QPen& pen) { polyline(p, pen, {{3, 8.5}, {6.5, 12}, {13, 4.5}}); }},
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
    if (found == drawings().end() || rect.isEmpty())
        return;
    const double side = std::min(rect.width(), rect.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(rect.center() - QPointF(side / 2, side / 2));
    painter.scale(side / 16, side / 16);
    painter.setBrush(Qt::NoBrush);
    QPen pen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    found->second(painter, pen);
    painter.restore();
}

} // namespace Symbols
