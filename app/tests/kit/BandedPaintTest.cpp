// SPDX-License-Identifier: MIT
// Runs with QT_SCALE_FACTOR=2.
#include "BandedPaint.h"
#include "CachedFill.h"
#include "DevicePixels.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

QImage noise(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    std::mt19937 random(11);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = format == QImage::Format_RGB32 ? (random() | 0xff000000u) : qPremultiply(QRgb(random()));
    }
    return image;
}

QImage canvas()
{
    QImage image(600, 700, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(10, 20, 30));
    return image;
}

struct Case {
    const char* name;
    std::function<void(QPainter&)> setUp;
    std::function<void(QPainter&)> draw;
};

} // namespace

// Each band paints its rows as one painter would have painted them all.
TEST(BandedPaintTest, BandsPaintWhatOnePainterWould)
{
    const QImage opaque = noise(500, 650, QImage::Format_RGB32);
    const QImage translucent = noise(500, 650, QImage::Format_ARGB32_Premultiplied);
    const QRectF area(20, 10, 540, 660);
    const std::vector<Case> cases{
        {"copy", [](QPainter& p) { p.translate(30, 15); }, [&](QPainter& p) { p.drawImage(QPoint(0, 0), opaque); }},
        {"blend at half opacity",
         [](QPainter& p) {
             p.translate(-7, 3);
             p.setOpacity(0.5);
         },
         [&](QPainter& p) { p.drawImage(QPoint(40, 20), translucent); }},
        {"region clip",
         [](QPainter& p) {
             QPainterPath ring;
             ring.addEllipse(QRectF(50, 40, 400, 500));
             p.setClipPath(ring);
         },
         [&](QPainter& p) {
             p.fillRect(QRect(0, 0, 600, 700), Qt::red);
             p.drawImage(QPoint(10, 10), opaque);
         }},
        {"smooth scaling",
         [](QPainter& p) {
             p.scale(1.3, 0.8);
             p.setRenderHint(QPainter::SmoothPixmapTransform);
         },
         [&](QPainter& p) { p.drawImage(QRectF(3.5, 7.25, 400, 700), translucent); }},
        {"source composition", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Source); },
         [&](QPainter& p) { p.drawImage(QPoint(-100, -50), translucent); }},
    };
    for (const Case& c : cases) {
        QImage expected = canvas();
        {
            QPainter p(&expected);
            c.setUp(p);
            p.setClipRect(area, Qt::IntersectClip);
            c.draw(p);
        }
        QImage banded = canvas();
        {
            QPainter p(&banded);
            c.setUp(p);
            paintInBands(p, area, c.draw);
        }
        EXPECT_EQ(banded, expected) << c.name;
    }
}

// A repaint of part of a widget touches only that part, and a device that
// is not an image is painted the usual way.
TEST(BandedPaintTest, KeepsToTheRepaintedRegionAndOtherDevices)
{
    struct Red final : QWidget {
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            paintInBands(painter, QRectF(rect()),
                         [](QPainter& p) { p.fillRect(QRect(-50, -50, 1000, 1000), Qt::red); });
        }
    } widget;
    widget.resize(300, 400);
    QImage into(QSize(300, 400) * 2, QImage::Format_ARGB32_Premultiplied);
    into.setDevicePixelRatio(2);
    into.fill(Qt::blue);
    widget.render(&into, QPoint(), QRegion(QRect(0, 100, 300, 200)) + QRect(0, 0, 40, 40));
    const auto at = [&](int x, int y) { return QColor(into.pixel(x, y)); };
    EXPECT_EQ(at(10, 10), QColor(Qt::red));
    EXPECT_EQ(at(100, 10), QColor(Qt::blue));
    EXPECT_EQ(at(300, 199), QColor(Qt::blue));
    EXPECT_EQ(at(300, 200), QColor(Qt::red));
    EXPECT_EQ(at(599, 599), QColor(Qt::red));
    EXPECT_EQ(at(300, 600), QColor(Qt::blue));

    QPicture picture;
    {
        QPainter p(&picture);
        paintInBands(p, QRectF(0, 0, 100, 300), [](QPainter& b) { b.fillRect(QRect(0, 0, 200, 400), Qt::green); });
    }
    QImage replayed(200, 400, QImage::Format_ARGB32_Premultiplied);
    replayed.fill(Qt::blue);
    QPainter(&replayed).drawPicture(0, 0, picture);
    EXPECT_EQ(QColor(replayed.pixel(50, 150)), QColor(Qt::green));
    EXPECT_EQ(QColor(replayed.pixel(150, 150)), QColor(Qt::blue));
}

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

// The cached shape is the shape the painter would have filled.
TEST(CachedFillTest, DrawsTheFilledShapeAndFollowsItsSize)
{
    const auto capsule = [](const QRectF& r) {
        QPainterPath path;
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        return path;
    };
    CachedFill fill(capsule, QColor(0, 0, 0, 140));
    for (const QSizeF size : {QSizeF(60, 20), QSizeF(80, 25)}) {
        QImage expected(200, 100, QImage::Format_ARGB32_Premultiplied);
        expected.setDevicePixelRatio(2);
        expected.fill(Qt::white);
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
        int worst = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                worst = std::max(worst, std::abs(qRed(expected.pixel(x, y)) - qRed(cached.pixel(x, y))));
        EXPECT_LE(worst, 1) << size.width();
    }
}
