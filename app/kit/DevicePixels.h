// SPDX-License-Identifier: MIT
#pragma once

#include <QPointF>

class QImage;
class QPainter;

// Device pixels per logical unit as `painter` draws now: the scale of its
// transform when that is unrotated and the same along both axes, else the
// device's pixel ratio.
double devicePixelScale(const QPainter& painter);

// Draws `image` with its top left at `topLeft` (logical coordinates), at
// the size its pixel ratio gives. When that ratio is the painter's scale,
// its pixels land one on one on whole device pixels, the nearest to
// `topLeft`: under a scaling transform Qt's raster engine samples an image
// span by span, on worker threads it waits for, while a whole-pixel
// translation under a rectangular clip is a blit. Otherwise it is drawn
// scaled, the usual way.
void drawImageAtDevicePixels(QPainter& painter, const QPointF& topLeft, const QImage& image);
