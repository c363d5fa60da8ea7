// SPDX-License-Identifier: MIT
#include "Symbols.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <utility>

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

void questionmarkCircle(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    QPainterPath hook;
    hook.moveTo(6, 6.4);
    hook.cubicTo(6, 3.8, 10.2, 3.8, 10.2, 6.3);
    hook.cubicTo(10.2, 8, 8, 8.1, 8, 9.6);
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    p.drawEllipse(QPointF(8, 11.9), pen.widthF() * 0.6, pen.widthF() * 0.6);
}

// An open hand, palm forward: four fingers, a thumb and the palm.
void handRaised(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    for (const auto& [x, top] : {std::pair{5.6, 4.2}, std::pair{7.6, 2.6}, std::pair{9.6, 3.0}, std::pair{11.5, 4.6}})
        p.drawLine(QPointF(x, 9), QPointF(x, top));
    QPainterPath palm;
    palm.moveTo(5.6, 9);
    palm.lineTo(5.6, 10.6);
    palm.cubicTo(5.6, 13, 7, 14.6, 9.2, 14.6);
    palm.cubicTo(11.2, 14.6, 12.2, 13.2, 12.6, 11.6);
    palm.lineTo(13.9, 8.4);
    palm.moveTo(11.5, 9);
    palm.lineTo(11.5, 10.6);
    palm.lineTo(12.6, 8.6);
    palm.cubicTo(13, 7.8, 13.9, 7.8, 13.9, 8.4);
    p.drawPath(palm);
}

void envelope(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    p.drawRoundedRect(QRectF(1.8, 3.6, 12.4, 8.8), 1.2, 1.2);
    QPainterPath flap;
    flap.moveTo(2.2, 4.2);
    flap.lineTo(8, 8.8);
    flap.lineTo(13.8, 4.2);
    p.drawPath(flap);
}

const std::map<QString, Drawing>& drawings()
{
    static const std::map<QString, Drawing> table{
        {QStringLiteral("exclamationmark.triangle"), exclamationTriangle},
        {QStringLiteral("clock"), clock},
        {QStringLiteral("circle.dotted"), dottedCircle},
        {QStringLiteral("checkmark.circle"), checkmarkCircle},
        {QStringLiteral("questionmark.circle"), questionmarkCircle},
        {QStringLiteral("hand.raised"), handRaised},
        {QStringLiteral("envelope"), envelope},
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
