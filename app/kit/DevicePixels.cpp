// SPDX-License-Identifier: MIT
#include "DevicePixels.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

double devicePixelScale(const QPainter& painter)
{
    const QTransform device = painter.deviceTransform();
    if (device.type() <= QTransform::TxScale && device.m11() > 0 && qFuzzyCompare(device.m11(), device.m22()))
        return device.m11();
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

void drawImageAtDevicePixels(QPainter& painter, const QPointF& topLeft, const QImage& image)
{
    const QTransform device = painter.deviceTransform();
    const double ratio = image.devicePixelRatio();
    const QRectF pixels(QPointF(0, 0), QSizeF(image.size()));
    if (device.type() > QTransform::TxScale || !qFuzzyCompare(device.m11(), ratio) ||
        !qFuzzyCompare(device.m22(), ratio)) {
        painter.drawImage(QRectF(topLeft, pixels.size() / ratio), image, pixels);
        return;
    }
    const QPointF at = device.map(topLeft);
    painter.save();
    // The world transform that leaves only a whole-pixel translation
    // between the image and the device.
    painter.setWorldTransform(QTransform::fromTranslate(std::round(at.x()), std::round(at.y())) * device.inverted() *
                              painter.worldTransform());
    // Clipped to the image itself: under a masked widget's region clip,
    // what is left is then a rectangle.
    painter.setClipRect(pixels, Qt::IntersectClip);
    painter.drawImage(pixels, image, pixels);
    painter.restore();
}
