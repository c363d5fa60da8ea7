// SPDX-License-Identifier: MIT
#pragma once

#include "model/ClosedRange.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// The zoom and pan arithmetic of the comparison surface. Zoom is device
// pixels per image pixel; view coordinates are points from the view's
// top-left corner, y downwards; a pan offset is the displacement in points
// of the image's centre from the view's centre. Every operation is a pure
// function of the three fields and its arguments.
struct CompareGeometry {
    static constexpr ClosedRange<double> zoomRange{0.05, 32};

    QSizeF viewport;         // points
    QSizeF imagePixels;      // pixels
    double displayScale = 1; // device pixels per point

    CompareGeometry() = default;
    // Stores a display scale below 1 as 1.
    CompareGeometry(QSizeF viewport, QSizeF imagePixels, double displayScale);

    // `zoom` limited to zoomRange; NaN gives its lower bound.
    static double clampZoom(double zoom);
    double pointsPerPixel(double zoom) const;
    // The zoom that shows the whole image, never above 1.
    double fitZoom() const;
    // Size of the drawn image in points.
    QSizeF displayedSize(double zoom) const;
    // The drawn image in view coordinates.
    QRectF imageRect(double zoom, QSizeF offset) const;
    // The nearest offset that keeps the image's edges at or beyond the
    // view's along each axis on which it overflows, and centred otherwise.
    QSizeF clampOffset(QSizeF offset, double zoom) const;
    // The offset after zooming from `oldZoom` to `newZoom` that keeps the
    // image point under `anchor` in place, then clamped.
    QSizeF zoomAround(double oldZoom, double newZoom, QSizeF offset, QPointF anchor) const;
    // The image pixel coordinates under a view point; not limited to the
    // image.
    QPointF imagePixel(QPointF point, double zoom, QSizeF offset) const;

    // Exact: Qt's own comparison of sizes is fuzzy.
    bool operator==(const CompareGeometry& other) const;
};
