// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

#include <functional>

class QPainter;

// A shape filled once per size and pixel ratio into an image, so repaints
// blit it. Small antialiased fills are costly in Qt's raster engine: it
// hands their spans to worker threads and waits for them.
class CachedFill {
public:
    CachedFill(std::function<QPainterPath(const QRectF&)> shape, QColor color);

    // Fills the shape of `rect` (logical coordinates), made at the
    // painter's device pixel scale.
    void paint(QPainter& painter, const QRectF& rect);

private:
    std::function<QPainterPath(const QRectF&)> shape_;
    QColor color_;
    QImage image_;
};
