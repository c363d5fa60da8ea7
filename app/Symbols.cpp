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

void photo(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    p.drawRoundedRect(QRectF(1.5, 3, 13, 10), 1.8, 1.8);
    QPainterPath hills;
    hills.moveTo(1.8, 11.6);
    hills.lineTo(6, 7.4);
    hills.lineTo(9, 10.4);
    hills.lineTo(10.6, 8.8);
    hills.lineTo(14.2, 12.2);
    p.drawPath(hills);
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    p.drawEllipse(QPointF(10.8, 6), 1.1, 1.1);
}

void dialMedium(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    // The pointer stands halfway, straight up.
    p.drawLine(QPointF(8, 8), QPointF(8, 3.8));
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    for (double angle : {-135.0, -90.0, -45.0, 0.0, 180.0, 45.0, 135.0}) {
        const double r = angle * std::numbers::pi / 180;
        p.drawEllipse(QPointF(8 + 4.9 * std::cos(r), 8 + 4.9 * std::sin(r)), 0.5, 0.5);
    }
    p.drawEllipse(QPointF(8, 8), 1.2, 1.2);
}

const std::map<QString, Drawing>& drawings()
{
    static const std::map<QString, Drawing> table{
        {QStringLiteral("exclamationmark.triangle"), exclamationTriangle},
        {QStringLiteral("clock"), clock},
        {QStringLiteral("circle.dotted"), dottedCircle},
        {QStringLiteral("checkmark.circle"), checkmarkCircle},
        {QStringLiteral("photo"), photo},
        {QStringLiteral("dial.medium"), dialMedium},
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
