// SPDX-License-Identifier: MIT
#include "CachedFill.h"

#include "DevicePixels.h"

#include <QPainter>

#include <cmath>

// Renders the shape at the origin into an image kept between paints and draws that image at the
// rectangle's corner, so moving the rectangle costs no new fill.
CachedFill::CachedFill(std::function<QPainterPath(const QRectF&)> shape, QColor color)
    : shape_(std::move(shape)), color_(color)
{
}

void CachedFill::paint(QPainter& painter, const QRectF& rect)
{
    const double ratio = devicePixelScale(painter);
    const QSize pixels(int(std::ceil(rect.width() * ratio)), int(std::ceil(rect.height() * ratio)));
    if (pixels.isEmpty())
        return;
    // The size alone is not enough: 20 points at ratio 1 and 10 at ratio 2 both need 20 pixels.
    if (image_.size() != pixels || image_.devicePixelRatio() != ratio) {
        image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image_.setDevicePixelRatio(ratio);
        image_.fill(Qt::transparent);
        QPainter fill(&image_);
        fill.setRenderHint(QPainter::Antialiasing, true);
        fill.fillPath(shape_(QRectF(QPointF(0, 0), rect.size())), color_);
    }
    drawImageAtDevicePixels(painter, rect.topLeft(), image_);
}
