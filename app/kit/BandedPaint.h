// SPDX-License-Identifier: MIT
#pragma once

#include <QRectF>

#include <functional>

class QPainter;

// Runs `draw` once per horizontal band of `area` (the painter's logical
// coordinates), bands side by side on worker threads, each with a painter of
// its own on those rows of the device and the same transform, clip, opacity
// and composition mode. Qt's raster engine copies an image on one thread
// while it spreads fills over several, so a screenful of pixels copied in
// one piece costs several fills.
//
// Falls back to one call on `painter`, clipped to `area`, unless the painter
// draws straight into an image through an unrotated transform and has no
// clip of its own (a clip path, turned into a region, would move edge
// pixels), or when `area` is too small to be worth splitting. `draw` must only
// read shared state: bands run at the same time.
void paintInBands(QPainter& painter, const QRectF& area, const std::function<void(QPainter&)>& draw);
