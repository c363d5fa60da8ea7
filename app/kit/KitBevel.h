// SPDX-License-Identifier: MIT
#pragma once

#include <QPainterPath>
#include <QRectF>

class QPainter;

// A thin light rim for a shape with soft glows towards two opposite
// corners: an inner border, and two blurred, offset strokes, all three
// clipped to the shape so nothing is drawn outside it.
class KitBevel {
public:
    explicit KitBevel(QPainterPath shape) : shape_(std::move(shape)) {}

    // A capsule filling `rect`: round ends along its longer side.
    static QPainterPath capsule(const QRectF& rect);

    // Paints in the painter's coordinates (points); the glows are blurred in
    // device pixels at `devicePixelRatio`.
    void paint(QPainter& painter, double devicePixelRatio) const;

private:
    QPainterPath shape_;
};
