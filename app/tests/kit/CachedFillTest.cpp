// SPDX-License-Identifier: MIT
// Runs with QT_SCALE_FACTOR=2.
#include "CachedFill.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

// The cached shape is the shape the painter would have filled.
TEST(CachedFillTest, DrawsTheFilledShapeAndFollowsItsSize)
{
    const auto capsule = [](const QRectF& r) {
        QPainterPath path;
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        return path;
    };
    CachedFill fill(capsule, QColor(0, 0, 0, 140));
    // One CachedFill serves both sizes, so the second pass fails if the shape made for 60 x 20 is
    // used again for 80 x 25.
    for (const QSizeF size : {QSizeF(60, 20), QSizeF(80, 25)}) {
        QImage expected(200, 100, QImage::Format_ARGB32_Premultiplied);
        expected.setDevicePixelRatio(2);
        expected.fill(Qt::white);
        // Copied before anything is painted, so both images start white with the same pixel ratio.
        QImage cached = expected;
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(capsule(QRectF(QPointF(10, 5), size)), QColor(0, 0, 0, 140));
        }
        {
            QPainter p(&cached);
            fill.paint(p, QRectF(QPointF(10, 5), size));
        }
        // Comparing red is enough: black over white changes the three channels alike, here from
        // 255 to about 115 inside the shape. One level of difference is allowed for rounding.
        int worst = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                worst = std::max(worst, std::abs(qRed(expected.pixel(x, y)) - qRed(cached.pixel(x, y))));
        EXPECT_LE(worst, 1) << size.width();
    }
}
