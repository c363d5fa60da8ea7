// SPDX-License-Identifier: MIT
#include "model/CompareGeometry.h"

#include <algorithm>
#include <cmath>

// Converts between image pixels and view points for a zoomed, panned image. Zoom divided by the
// display scale gives points per pixel, from which the drawn size, its centred rectangle and the
// pan limits follow. Callers hold the zoom and offset and pass them in.
CompareGeometry::CompareGeometry(QSizeF viewport, QSizeF imagePixels, double displayScale)
    : viewport(viewport), imagePixels(imagePixels), displayScale(std::max(displayScale, 1.0))
{
}

double CompareGeometry::clampZoom(double zoom)
{
    // In this order, so that NaN ends at the lower bound (std::clamp would
    // pass it through).
    return std::min(zoomRange.upperBound, std::max(zoomRange.lowerBound, zoom));
}

double CompareGeometry::pointsPerPixel(double zoom) const
{
    return zoom / displayScale;
}

double CompareGeometry::fitZoom() const
{
    // An 800 by 600 point view at scale 2 with a 4000 by 2000 image gives 0.2 and 0.3 points per
    // pixel; the smaller, times 2, is a zoom of 0.4. Empty image sides count as 1 to avoid
    // dividing by zero.
    const double across = viewport.width() / std::max(imagePixels.width(), 1.0);
    const double down = viewport.height() / std::max(imagePixels.height(), 1.0);
    return clampZoom(std::min(1.0, std::min(across, down) * displayScale));
}

QSizeF CompareGeometry::displayedSize(double zoom) const
{
    return QSizeF(imagePixels.width() * zoom / displayScale, imagePixels.height() * zoom / displayScale);
}

QRectF CompareGeometry::imageRect(double zoom, QSizeF offset) const
{
    const QSizeF size = displayedSize(zoom);
    return QRectF(QPointF(viewport.width() * 0.5 + offset.width() - size.width() * 0.5,
                          viewport.height() * 0.5 + offset.height() - size.height() * 0.5),
                  size);
}

namespace {

double halfOverflow(double drawn, double view)
{
    const double half = std::max(0.0, (drawn - view) * 0.5);
    return std::isnan(half) ? 0.0 : half;
}

} // namespace

QSizeF CompareGeometry::clampOffset(QSizeF offset, double zoom) const
{
    const QSizeF size = displayedSize(zoom);
    const double mx = halfOverflow(size.width(), viewport.width());
    const double my = halfOverflow(size.height(), viewport.height());
    // An image 1000 points wide in an 800 point view may shift 100 either way, so 150 becomes 100.
    // Without overflow the limit is 0, which centres the image.
    return QSizeF(std::min(mx, std::max(-mx, offset.width())), std::min(my, std::max(-my, offset.height())));
}

QSizeF CompareGeometry::zoomAround(double oldZoom, double newZoom, QSizeF offset, QPointF anchor) const
{
    const double ax = anchor.x() - viewport.width() * 0.5;
    const double ay = anchor.y() - viewport.height() * 0.5;
    // The tiny lower bound keeps an old zoom of 0 from dividing by zero.
    const double ratio = newZoom / std::max(oldZoom, 0x1p-52);
    // With the anchor 100 right of centre, an offset of 20 and zoom going from 1 to 2, the new
    // offset is 100 - 80 * 2 = -60, before clamping.
    const QSizeF moved(ax - (ax - offset.width()) * ratio, ay - (ay - offset.height()) * ratio);
    return clampOffset(moved, newZoom);
}

QPointF CompareGeometry::imagePixel(QPointF point, double zoom, QSizeF offset) const
{
    const QRectF rect = imageRect(zoom, offset);
    const double k = zoom / displayScale;
    return QPointF((point.x() - rect.left()) / k, (point.y() - rect.top()) / k);
}

bool CompareGeometry::operator==(const CompareGeometry& other) const
{
    return viewport.width() == other.viewport.width() && viewport.height() == other.viewport.height() &&
           imagePixels.width() == other.imagePixels.width() && imagePixels.height() == other.imagePixels.height() &&
           displayScale == other.displayScale;
}
