// SPDX-License-Identifier: MIT
// Runs with QT_SCALE_FACTOR=2.
#include "BandedPaint.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

// Paints the same drawing twice, once through a single clipped painter and once through
// paintInBands, and demands identical pixels. A case keeps the painter's state apart from the
// drawing, because paintInBands takes a painter that is already set up and receives the drawing as
// a callable. Both runs start from the same canvas, and the noise makes a shifted or repeated row
// show up as a difference. The second test leaves plain images behind: it goes through a partial
// widget repaint and through a QPicture.
QImage noise(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    std::mt19937 random(11);
    for (int y = 0; y < height; ++y) {
        // Both formats used here hold 32 bits per pixel, so a row can be written as QRgb. RGB32
        // gets its alpha byte forced to 255. The other format needs qPremultiply, since a random
        // colour channel may exceed its alpha, which is not a valid premultiplied pixel.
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
            // The clip comes after setUp, so the area is read in the case's own coordinates:
            // scaled by 1.3 and 0.8 it covers x 26 to 728 and y 8 to 536. Intersecting keeps the
            // ring of the region clip case.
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
            // The fill reaches far beyond the widget, so nothing but clipping can keep it inside
            // the repainted region.
            paintInBands(painter, QRectF(rect()),
                         [](QPainter& p) { p.fillRect(QRect(-50, -50, 1000, 1000), Qt::red); });
        }
    } widget;
    widget.resize(300, 400);
    QImage into(QSize(300, 400) * 2, QImage::Format_ARGB32_Premultiplied);
    into.setDevicePixelRatio(2);
    into.fill(Qt::blue);
    // At ratio 2 the region covers device rows 200 to 599 and an 80 x 80 corner. The samples sit
    // on both sides of those edges, such as rows 199 and 200.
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
    // The fill was 200 wide but the area only 100, so x = 50 is painted and x = 150 keeps the
    // background.
    EXPECT_EQ(QColor(replayed.pixel(50, 150)), QColor(Qt::green));
    EXPECT_EQ(QColor(replayed.pixel(150, 150)), QColor(Qt::blue));
}
