// SPDX-License-Identifier: MIT
#include "model/CompareGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

void expectSize(QSizeF actual, double width, double height)
{
    EXPECT_DOUBLE_EQ(actual.width(), width);
    EXPECT_DOUBLE_EQ(actual.height(), height);
}

TEST(CompareGeometry, FitZoom)
{
    const struct {
        QSizeF view, image;
        double scale, fit;
    } cases[] = {
        {{800, 600}, {4000, 3000}, 2, 0.4},   {{2000, 2000}, {100, 100}, 1, 1}, // never enlarges
        {{100, 100}, {10000, 10}, 1, 0.05},                                     // clamped up
        {{800, 600}, {0, 0}, 1, 1},                                             // an empty image divides by 1
        {{0, 0}, {4000, 3000}, 1, 0.05},                                        // an empty view
        {{800, 600}, {4000, 3000}, 0.5, 0.2},                                   // the scale is raised to 1
    };
    for (const auto& c : cases) {
        const CompareGeometry g(c.view, c.image, c.scale);
        EXPECT_DOUBLE_EQ(g.fitZoom(), c.fit) << c.image.width() << " in " << c.view.width();
    }
}

TEST(CompareGeometry, ClampZoomAndScale)
{
    EXPECT_EQ(CompareGeometry::clampZoom(0.01), 0.05);
    EXPECT_EQ(CompareGeometry::clampZoom(100), 32);
    EXPECT_EQ(CompareGeometry::clampZoom(2), 2);
    EXPECT_EQ(CompareGeometry::clampZoom(std::numeric_limits<double>::quiet_NaN()), 0.05);

    CompareGeometry g({10, 10}, {10, 10}, 0.5);
    EXPECT_EQ(g.displayScale, 1);
    g.displayScale = 0.5; // a later assignment is stored as given
    EXPECT_EQ(g.displayScale, 0.5);
    EXPECT_DOUBLE_EQ(CompareGeometry({10, 10}, {10, 10}, 2).pointsPerPixel(1), 0.5);
}

// A 4000 x 3000 photo in an 800 x 600 view on a 2x screen.
TEST(CompareGeometry, PhotoOnARetinaView)
{
    const CompareGeometry g({800, 600}, {4000, 3000}, 2);
    expectSize(g.displayedSize(0.4), 800, 600);
    EXPECT_EQ(g.imageRect(1, {0, 0}), QRectF(-600, -450, 2000, 1500));

    expectSize(g.clampOffset({1000, -1000}, 1), 600, -450);
    expectSize(g.clampOffset({300, 20}, 0.4), 0, 0); // no overflow: centred
    expectSize(g.zoomAround(1, 2, {0, 0}, {600, 300}), -200, 0);

    const QPointF pixel = g.imagePixel({400, 300}, 0.4, {0, 0});
    EXPECT_DOUBLE_EQ(pixel.x(), 2000);
    EXPECT_DOUBLE_EQ(pixel.y(), 1500);
    const QPointF outside = g.imagePixel({0, 0}, 1, {0, 0});
    EXPECT_DOUBLE_EQ(outside.x(), 1200); // (0 - (-600)) / 0.5
    EXPECT_DOUBLE_EQ(g.imagePixel({-10, 0}, 0.4, {0, 0}).x(), -50);
}

TEST(CompareGeometry, ZoomAround)
{
    const CompareGeometry g({100, 100}, {1000, 1000}, 1);
    // Anchored at the centre without clamping: the offset scales by z1 / z0.
    expectSize(g.zoomAround(1, 2, {40, -30}, {50, 50}), 80, -60);
    // A zero old zoom divides by 2^-52 and the result is clamped.
    const QSizeF fromZero = g.zoomAround(0, 1, {10, 0}, {50, 50});
    expectSize(fromZero, 450, 0);
    // Without a clamp the image point under the anchor stays under it.
    const QPointF anchor(70, 20);
    const QSizeF offset = g.zoomAround(1, 1.5, {0, 0}, anchor);
    const QPointF before = g.imagePixel(anchor, 1, {0, 0});
    const QPointF after = g.imagePixel(anchor, 1.5, offset);
    EXPECT_NEAR(after.x(), before.x(), 1e-9);
    EXPECT_NEAR(after.y(), before.y(), 1e-9);
}

TEST(CompareGeometry, ExactEquality)
{
    const CompareGeometry a({800, 600}, {4000, 3000}, 2);
    EXPECT_EQ(a, CompareGeometry({800, 600}, {4000, 3000}, 2));
    // Qt's fuzzy comparison would call these equal.
    EXPECT_FALSE(a == CompareGeometry({800 + 1e-12, 600}, {4000, 3000}, 2));
    EXPECT_FALSE(a == CompareGeometry({800, 600}, {4000, 3000}, 2 + 1e-15));
}

} // namespace
