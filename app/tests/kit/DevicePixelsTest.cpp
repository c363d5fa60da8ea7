// SPDX-License-Identifier: MIT
// Runs with QT_SCALE_FACTOR=2.
#include "DevicePixels.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// An image whose pixel ratio is the painter's scale lands one pixel on one
// device pixel, at the device pixel nearest a fractional position, and a
// masked widget's region is kept; any other ratio is drawn at its size.
TEST(DevicePixelsTest, BlitsOnWholeDevicePixelsWithinTheClip)
{
    QImage dot(3, 2, QImage::Format_ARGB32_Premultiplied);
    dot.fill(QColor(0, 0, 255, 128));
    dot.setPixel(0, 0, qRgba(255, 0, 0, 255));
    struct Case {
        double ratio;
        QPointF at;
        std::vector<std::pair<QPoint, QRgb>> pixels;
    };
    const QRgb red = qRgb(255, 0, 0);
    const QRgb blue = qRgb(0, 0, 128);
    const QRgb black = qRgb(0, 0, 0);
    const std::vector<Case> cases{
        // (10.6, 8.4) rounds to device pixel (11, 8).
        {2, QPointF(5.3, 4.2), {{{11, 8}, red}, {{12, 8}, blue}, {{13, 9}, blue}, {{14, 9}, black}, {{11, 10}, black}}},
        // 3 x 2 points: 6 x 4 device pixels from (4, 20).
        {1, QPointF(2, 10), {{{4, 20}, red}, {{5, 21}, red}, {{9, 23}, blue}, {{10, 23}, black}, {{9, 24}, black}}},
    };
    for (const Case& c : cases) {
        dot.setDevicePixelRatio(c.ratio);
        QImage into(40, 40, QImage::Format_ARGB32_Premultiplied);
        into.setDevicePixelRatio(2);
        into.fill(Qt::black);
        {
            QPainter p(&into);
            drawImageAtDevicePixels(p, c.at, dot);
        }
        for (const auto& [pixel, colour] : c.pixels)
            EXPECT_EQ(into.pixel(pixel), colour) << c.ratio << " " << pixel.x() << "," << pixel.y();
    }

    struct Masked final : QWidget {
        QImage image;
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            drawImageAtDevicePixels(painter, QPointF(0, 0), image);
        }
    } widget;
    widget.image = QImage(QSize(100, 100) * 2, QImage::Format_RGB32);
    widget.image.fill(Qt::white);
    widget.image.setDevicePixelRatio(2);
    widget.resize(100, 100);
    widget.setMask(QRegion(0, 0, 20, 100) + QRegion(0, 40, 100, 20));
    QImage shot(QSize(100, 100) * 2, QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(2);
    shot.fill(Qt::black);
    widget.render(&shot, QPoint(), QRegion(), {});
    EXPECT_EQ(shot.pixel(10, 150), qRgb(255, 255, 255));
    EXPECT_EQ(shot.pixel(150, 100), qRgb(255, 255, 255));
    EXPECT_EQ(shot.pixel(150, 10), qRgb(0, 0, 0));
}
