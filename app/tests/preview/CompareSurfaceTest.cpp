// SPDX-License-Identifier: MIT
// Runs with QT_SCALE_FACTOR=2: every widget has a device pixel ratio of 2.
#include "CompareSurface.h"
#include "DesignTokens.h"
#include "ReduceMotion.h"
#include "SplitSlider.h"

#include <QAccessible>
#include <QMenu>
#include <QPaintEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace {

// Drives a CompareSurface in a shown window and checks its zoom, offset, divider, pixels and
// accessibility texts. Most tests build a SurfaceFixture, send input through buttons, mouse or key
// events or straight to handleScrollZoomEvent, and then read the state back. Sizes are in points
// while images are in pixels, so at ratio 2 a 2000 x 1500 image covers 1000 x 750 points at zoom
// 1. Reduce motion is on unless a test turns it off, which makes zoom changes immediate; the tests
// of the spring turn it off and have to run the event loop.
QImage solid(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed repeats the picture in each run of one build. The three draws in a call to
    // qRgb have no fixed order, so colours may differ between compilers; tests should compare with
    // the image itself, not with stored values.
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(int(random() & 255), int(random() & 255), int(random() & 255)));
    return image;
}

QImage checkerboard(int width, int height)
{
    // Neighbouring pixels alternate between 0 and 255, so an even filter gives about 128 while
    // picking single pixels gives black or white.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return image;
}

// The surface alone, without its controls and captions, drawn into an image
// of device pixel ratio `ratio` first filled with `sentinel`: its device
// pixels as a window maps them, an edge at half a pixel rounded outwards.
QImage renderAt(CompareSurface& surface, double ratio, QColor sentinel = QColor(255, 0, 255))
{
    // Halves round away from zero: 401 points at ratio 1.5 are 601.5 pixels and become 602, while
    // at 1.25 they are 501.25 and become 501.
    QImage image(int(std::lround(surface.width() * ratio)), int(std::lround(surface.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(sentinel);
    // The empty flags also leave out the window background, so the sentinel stays visible wherever
    // the surface itself paints nothing.
    surface.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// A surface of `size` points in a window above a Back button, `margin`
// points from the window's edges.
struct SurfaceFixture {
    SurfaceFixture(QImage original, QImage encoded, QSize size = QSize(400, 300), bool reduceMotion = true,
                   int margin = 0)
        : motion(reduceMotion, nullptr)
    {
        surface = new CompareSurface(std::move(original), std::move(encoded), QStringLiteral("Original · 12 kB"),
                                     QStringLiteral("WebP · 200 × 100 · 3 kB · −75% · Ready"), &motion);
        surface->setFixedSize(size);
        back = new QPushButton(QStringLiteral("Back"));
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(margin, margin, margin, margin);
        // The surface is created without a parent; adding it to the window's layout makes the
        // window its owner.
        column->addWidget(surface);
        column->addWidget(back);
        window.show();
        // A fatal assertion returns from the function and cannot be used in a constructor, so a
        // window that fails to appear is reported and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // At ratio 2 a surface of 400 x 300 points gives 800 x 600 pixels. The fixed format lets tests
    // compare whole images.
    QImage grab() const { return surface->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

    // Goes straight to the surface's handler, past Qt's mouse events and their delivery to child
    // widgets.
    void doubleClick(QPointF at) { surface->handleScrollZoomEvent({ScrollZoomEvent::DoubleClick{at}}); }

    // Declared before the window so that it is destroyed after it: the surface, a child of the
    // window, was given a pointer to this object.
    ReduceMotion motion;
    QWidget window;
    CompareSurface* surface = nullptr;
    QPushButton* back = nullptr;
};

// What the surface is asked to repaint.
class PaintedRegions final : public QObject {
public:
    explicit PaintedRegions(QWidget* widget) { widget->installEventFilter(this); }
    QRegion region;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        // Returning false lets the paint event go on to the widget, so watching does not change
        // what is drawn.
        return false;
    }
};

// Moving the divider repaints the strip it crosses and the slider's own
// strip, never the whole surface.
TEST(CompareSurfaceTest, ADividerMoveRepaintsOnlyTheStripItCrosses)
{
    SurfaceFixture f(solid(400, 300, Qt::red), solid(400, 300, Qt::blue));
    // Lets the paints of the newly shown window finish, since they would cover the whole surface
    // and hide what the move asks for.
    QTest::qWait(50);
    PaintedRegions painted(f.surface);
    f.surface->setDivider(0.52);
    QApplication::processEvents();
    QTest::qWait(20);
    ASSERT_FALSE(painted.region.isEmpty());
    // The divider goes from 200 to 208 points. The strip checked below lies between those, and the
    // limit of 100 leaves room for the slider's own strip.
    const QRect bounds = painted.region.boundingRect();
    EXPECT_LT(bounds.width(), 100) << bounds.x() << " " << bounds.width();
    EXPECT_TRUE(painted.region.contains(QRect(201, 0, 6, 300)));
}

TEST(CompareSurfaceTest, RunsAtRatioTwo)
{
    SurfaceFixture f(solid(10, 10, Qt::red), solid(10, 10, Qt::red));
    EXPECT_DOUBLE_EQ(f.surface->displayScale(), 2);
}

TEST(CompareSurfaceTest, OpensAtActualSizeAndFits)
{
    SurfaceFixture f(solid(2000, 1500, Qt::red), solid(2000, 1500, Qt::blue));
    EXPECT_EQ(f.surface->zoom(), 1);
    EXPECT_EQ(f.surface->menuButton()->text(), QStringLiteral("100%"));
    // The 1000 x 750 points are centred on (200, 150), which puts the top left corner at (-300,
    // -225).
    EXPECT_EQ(f.surface->drawnImageRect(), QRectF(200 - 500, 150 - 375, 1000, 750));
    f.surface->fitToWindow();
    // Both directions give the same factor: 400 / 1000 and 300 / 750 are 0.4.
    EXPECT_DOUBLE_EQ(f.surface->zoom(), 0.4);
    EXPECT_EQ(f.surface->offset(), QSizeF(0, 0));
    EXPECT_EQ(f.surface->menuButton()->text(), QStringLiteral("40%"));

    SurfaceFixture small(solid(100, 100, Qt::red), solid(100, 100, Qt::red));
    small.surface->fitToWindow();
    // The image is 50 points wide and would need a zoom of 6 to fill the height; fitting leaves it
    // at actual size instead.
    EXPECT_EQ(small.surface->zoom(), 1);
}

TEST(CompareSurfaceTest, ZoomStepsStayInRange)
{
    SurfaceFixture f(solid(200, 200, Qt::red), solid(200, 200, Qt::red));
    f.surface->zoomInButton()->click();
    EXPECT_DOUBLE_EQ(f.surface->zoom(), 1.25);
    f.surface->zoomInButton()->click();
    EXPECT_DOUBLE_EQ(f.surface->zoom(), 1.5625);
    // 32 and 0.05 are the ends of the range: a further step in or out from there leaves the zoom
    // unchanged.
    f.surface->setZoom(32);
    f.surface->zoomInButton()->click();
    EXPECT_EQ(f.surface->zoom(), 32);
    f.surface->setZoom(0.05);
    f.surface->zoomOutButton()->click();
    EXPECT_EQ(f.surface->zoom(), 0.05);
}

TEST(CompareSurfaceTest, DoubleClicksFitAndReturnAwayFromTheDividerAndControls)
{
    SurfaceFixture f(solid(2000, 1500, Qt::red), solid(2000, 1500, Qt::red));
    f.doubleClick(QPointF(200 + 20, 150)); // within 22 pt of the divider
    EXPECT_EQ(f.surface->zoom(), 1);
    f.doubleClick(f.surface->controls()->geometry().center());
    EXPECT_EQ(f.surface->zoom(), 1);

    f.doubleClick(QPointF(100, 100));
    EXPECT_DOUBLE_EQ(f.surface->zoom(), 0.4);
    // Geometry and offset are taken while fitted, before the second double click changes them.
    // They give the offset that keeps the point under the pointer in place.
    const CompareGeometry g = f.surface->compareGeometry();
    const QSizeF before = f.surface->offset();
    f.doubleClick(QPointF(100, 100));
    EXPECT_EQ(f.surface->zoom(), 1);
    EXPECT_EQ(f.surface->offset(), g.zoomAround(0.4, 1, before, QPointF(100, 100)));
}

TEST(CompareSurfaceTest, QuickClicksOnAControlDoNotFit)
{
    SurfaceFixture f(solid(2000, 1500, Qt::red), solid(2000, 1500, Qt::red));
    QToolButton* zoomIn = f.surface->zoomInButton();
    QTest::mouseClick(zoomIn, Qt::LeftButton);
    QTest::mouseDClick(zoomIn, Qt::LeftButton);
    QTest::mouseRelease(zoomIn, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(f.surface->zoom(), 1.5625); // two steps in, no fit
    // From 1.5625 a double click goes to actual size; it is from actual size that it fits.
    QTest::mouseDClick(f.surface, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_DOUBLE_EQ(f.surface->zoom(), 1); // away from the controls it zooms
}

TEST(CompareSurfaceTest, TheDoubleClickSpringAnimatesAndInputEndsIt)
{
    SurfaceFixture f(solid(2000, 1500, Qt::red), solid(2000, 1500, Qt::red), QSize(400, 300), false);
    f.doubleClick(QPointF(100, 100));
    EXPECT_TRUE(f.surface->isAnimating());
    // The spring has started but no event has been processed since, so the drawn zoom is still the
    // old one.
    EXPECT_EQ(f.surface->zoom(), 1);
    // The first step, however late a loaded machine draws it.
    for (int i = 0; i < 400 && f.surface->zoom() == 1; ++i)
        QTest::qWait(5);
    const double midway = f.surface->zoom();
    EXPECT_LT(midway, 1);
    EXPECT_TRUE(f.surface->isAnimating());
    // A scroll of 0 multiplies the zoom by 1, so what changes here is purely the spring being
    // ended.
    f.surface->handleScrollZoomEvent({ScrollZoomEvent::Scroll{0, QPointF(200, 150)}});
    EXPECT_FALSE(f.surface->isAnimating());
    // Ended where it was going: the double click had already set the zoom.
    EXPECT_DOUBLE_EQ(f.surface->zoom(), 0.4);
    // Waits past the spring's full length to show that no leftover step moves the zoom or offset
    // afterwards.
    QTest::qWait(Animation::panelSpring().durationMs + 50);
    EXPECT_DOUBLE_EQ(f.surface->zoom(), 0.4);
    EXPECT_EQ(f.surface->offset(), QSizeF(0, 0));
}

TEST(CompareSurfaceTest, InputDuringTheDoubleClickSpringGoesOnFromItsEnd)
{
    const QPointF at(100, 100);
    struct Case {
        const char* name;
        std::function<void(CompareSurface&)> input;
        double zoom;
    };
    // Each expected zoom is counted from the spring's end at 0.4: one step in gives 0.5 and a
    // pinch to twice the size gives 0.8. Counting from the zoom drawn at that moment would make
    // the results depend on timing.
    const Case cases[] = {
        {"Zoom In", [](CompareSurface& s) { s.zoomInButton()->click(); }, 0.4 * 1.25},
        {"a second double click returns to actual size",
         [&](CompareSurface& s) { s.handleScrollZoomEvent({ScrollZoomEvent::DoubleClick{at}}); }, 1},
        {"a pinch starts from the fitted zoom",
         [&](CompareSurface& s) {
             using Phase = ScrollZoomEvent::MagnifyPhase;
             s.handleScrollZoomEvent({ScrollZoomEvent::Magnify{Phase::began, 1, at}});
             s.handleScrollZoomEvent({ScrollZoomEvent::Magnify{Phase::changed, 2, at}});
         },
         0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceFixture f(solid(2000, 1500, Qt::red), solid(2000, 1500, Qt::red), QSize(400, 300), false);
        f.doubleClick(at); // from actual size to the fitted 0.4, animated
        ASSERT_TRUE(f.surface->isAnimating());
        c.input(*f.surface);
        // The input may start a spring of its own, so the zoom is read after all movement has
        // ended. The extra five seconds are for slow machines.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !f.surface->isAnimating(); }, Animation::panelSpring().durationMs + 5000));
        EXPECT_DOUBLE_EQ(f.surface->zoom(), c.zoom);
    }
}

TEST(CompareSurfaceTest, WheelAndPinchZoomAboutThePointer)
{
    SurfaceFixture f(solid(2000, 1500, Qt::red), solid(2000, 1500, Qt::red));
    const QPointF at(300, 100);
    f.surface->handleScrollZoomEvent({ScrollZoomEvent::Scroll{-100, at}});
    // Each unit of scroll multiplies the zoom by 1.0035, so -100 units give about 0.705.
    EXPECT_NEAR(f.surface->zoom(), std::pow(1.0035, -100), 1e-12);

    // One wheel notch goes about as far as Zoom In; touchpad points stay fine.
    f.surface->setZoom(1);
    f.surface->handleScrollZoomEvent({ScrollZoomEvent::Scroll{ScrollZoomReader::deltaPerNotch, at}});
    // At 1.0035 per unit it takes about 64 units to reach 1.25, so a changed deltaPerNotch or a
    // changed factor breaks this check.
    EXPECT_NEAR(f.surface->zoom(), CompareSurface::zoomStep, 0.01);
    f.surface->setZoom(1);
    f.surface->handleScrollZoomEvent({ScrollZoomEvent::Scroll{2, at}});
    EXPECT_LT(f.surface->zoom(), 1.01);

    f.surface->setZoom(1);
    using Phase = ScrollZoomEvent::MagnifyPhase;
    f.surface->handleScrollZoomEvent({ScrollZoomEvent::Magnify{Phase::began, 1, at}});
    f.surface->handleScrollZoomEvent({ScrollZoomEvent::Magnify{Phase::changed, 1.1, at}});
    f.surface->handleScrollZoomEvent({ScrollZoomEvent::Magnify{Phase::changed, 1.21, at}});
    // Magnifications count from the start of the pinch and not from the event before: 1.1 and then
    // 1.21 give 1.21, not their product 1.331.
    EXPECT_DOUBLE_EQ(f.surface->zoom(), 1.21);
    f.surface->handleScrollZoomEvent({ScrollZoomEvent::Magnify{Phase::ended, 1, at}});
    f.surface->handleScrollZoomEvent({ScrollZoomEvent::Magnify{Phase::changed, 2, at}});
    // After the end a change without a new start counts from the zoom reached: 1.21 times 2.
    EXPECT_DOUBLE_EQ(f.surface->zoom(), 2.42);
}

TEST(CompareSurfaceTest, PanDragsStartAfterFivePointsAndNeverWithTheDivider)
{
    SurfaceFixture f(solid(2000, 1500, Qt::red), solid(2000, 1500, Qt::red));
    QTest::mousePress(f.surface, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(f.surface, QPoint(103, 100));
    // Three points are below the threshold, so the press may still turn out to be a click.
    EXPECT_EQ(f.surface->offset(), QSizeF(0, 0));
    QTest::mouseMove(f.surface, QPoint(130, 110));
    // Once the drag starts it counts from the press, so the points moved before the threshold are
    // not lost.
    EXPECT_EQ(f.surface->offset(), QSizeF(30, 10));
    QTest::mouseRelease(f.surface, Qt::LeftButton, {}, QPoint(130, 110));

    SplitSlider* slider = f.surface->slider();
    // The mouse events go to the slider, so the handle's centre is needed in the slider's own
    // coordinates.
    const QPoint handle = slider->toLocal(slider->handleFrame()).center().toPoint();
    QTest::mousePress(f.surface->slider(), Qt::LeftButton, {}, handle);
    QTest::mouseMove(f.surface->slider(), handle + QPoint(60, 0));
    QTest::mouseRelease(f.surface->slider(), Qt::LeftButton, {}, handle + QPoint(60, 0));
    EXPECT_EQ(f.surface->offset(), QSizeF(30, 10));
    // 60 of the 400 points are 0.15, added to the starting 0.5. The offset stays as the pan left
    // it.
    EXPECT_DOUBLE_EQ(f.surface->divider(), 0.65);

    SurfaceFixture fits(solid(200, 100, Qt::red), solid(200, 100, Qt::red));
    fits.surface->pan(40, 40);
    // At 100 x 50 points the image lies wholly within the view, so there is nothing to pan to.
    EXPECT_EQ(fits.surface->offset(), QSizeF(0, 0));
}

TEST(CompareSurfaceTest, ActualSizeDrawsTheOriginalsPixelsOneToOne)
{
    const QImage original = noise(300, 200);
    SurfaceFixture f(original, solid(300, 200, Qt::blue));
    // With the divider at 1 the original covers the whole view.
    f.surface->setDivider(1);
    const QImage shot = f.grab();
    ASSERT_EQ(shot.size(), QSize(800, 600));
    // The image's centre at the view's centre: device origin (250, 200).
    EXPECT_EQ(shot.copy(250, 200, 300, 200), original.convertToFormat(QImage::Format_ARGB32));
}

TEST(CompareSurfaceTest, BelowActualSizeAReducedCopyIsDrawn)
{
    const QImage board = checkerboard(400, 400);
    SurfaceFixture f(board, board);
    f.surface->setDivider(1);
    // The spy is created before the zoom changes, so the signal cannot slip past it.
    QSignalSpy ready(f.surface, &CompareSurface::reducedCopyReady);
    f.surface->setZoom(0.5);
    // This first frame is drawn without the reduced copy; the one grabbed after the signal is the
    // one measured.
    f.grab();
    ASSERT_TRUE(ready.wait(3000));
    const QImage shot = f.grab();
    // 200 x 200 device pixels centred in 800 x 600.
    for (const QPoint p : {QPoint(400, 300), QPoint(320, 240), QPoint(470, 350)}) {
        const QRgb pixel = shot.pixel(p);
        EXPECT_NEAR(qRed(pixel), 128, 3) << p.x() << "," << p.y();
        EXPECT_NEAR(qGreen(pixel), 128, 3);
    }
    // The same image on both sides is reduced once.
    EXPECT_EQ(f.surface->reducedCopyCount(), 1);
}

TEST(CompareSurfaceTest, BelowActualSizeNoFrameIsDrawnNearestNeighbour)
{
    // A one-pixel checkerboard shows grey when filtered and stripes or a
    // solid colour when sampled.
    QImage clear = checkerboard(999, 999).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // One clear pixel gives this output real transparency while the rest of the board stays as it
    // was.
    clear.setPixel(0, 0, qRgba(0, 0, 0, 0));
    const struct Case {
        const char* name;
        QImage encoded;
        double zoom;
    } cases[] = {
        {"one image on both sides", checkerboard(999, 999), 0.3},
        {"one image, far below", checkerboard(999, 999), 0.12},
        {"an output with alpha", clear, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceFixture f(checkerboard(999, 999), c.encoded);
        f.surface->setZoom(c.zoom);
        // Right away: before the reduced copies' rest has passed.
        const QImage shot = renderAt(*f.surface, 2);
        // Shows that the frame just drawn did not use a reduced copy, which would make the pixel
        // check below pass for another reason.
        EXPECT_EQ(f.surface->reducedCopyCount(), 0);
        // The image's place in device pixels, less 3 on each side because pixels at the edge mix
        // with the background.
        const QRect image = QRectF(f.surface->drawnImageRect().topLeft() * 2, f.surface->drawnImageRect().size() * 2)
                                .toAlignedRect()
                                .adjusted(3, 3, -3, -3);
        int off = 0;
        for (int y = image.top(); y <= image.bottom(); ++y)
            for (int x = image.left(); x <= image.right(); ++x)
                if (std::abs(qRed(shot.pixel(x, y)) - 128) > 8 || std::abs(qGreen(shot.pixel(x, y)) - 128) > 8)
                    ++off;
        EXPECT_EQ(off, 0) << "of " << image.width() * image.height() << " pixels";
    }
}

TEST(CompareSurfaceTest, EveryDevicePixelIsPaintedAtEveryRatio)
{
    // Drawn in the device pixels of what it paints into: at zoom 1 one image
    // pixel on one device pixel, at every ratio.
    const QImage pixels = noise(200, 150);
    for (const double ratio : {1.0, 1.25, 1.5, 2.0}) {
        SCOPED_TRACE(testing::Message() << "one to one at ratio " << ratio);
        SurfaceFixture f(pixels, pixels, QSize(401, 301));
        const QImage shot = renderAt(*f.surface, ratio).convertToFormat(QImage::Format_RGB32);
        // The centred position rounded to a whole device pixel: at ratio 1.25 the 200 pixels are
        // 160 points wide, and (401 - 160) / 2 * 1.25 = 150.625 becomes 151.
        const QPoint origin(int(std::lround((401 - 200 / ratio) / 2 * ratio)),
                            int(std::lround((301 - 150 / ratio) / 2 * ratio)));
        EXPECT_EQ(shot.copy(QRect(origin, pixels.size())), pixels);
    }

    const QImage red = solid(600, 400, Qt::red).convertToFormat(QImage::Format_RGB32);
    const QImage blue = solid(600, 400, Qt::blue).convertToFormat(QImage::Format_RGB32);
    const QImage smallBlue = solid(90, 70, Qt::blue).convertToFormat(QImage::Format_RGB32);
    const struct Case {
        const char* name;
        QImage original;
        QImage encoded;
    } cases[] = {
        {"opaque, larger than the view", red, blue},
        {"opaque output of another size", red, smallBlue},
        {"opaque, smaller than the view", smallBlue, smallBlue},
        {"with alpha", solid(600, 400, Qt::red), solid(600, 400, QColor(0, 0, 255, 128))},
    };
    for (const Case& c : cases) {
        for (const double ratio : {1.0, 1.25, 1.5, 2.0}) {
            for (const double zoom : {1.0, 1.25, 2.7}) {
                // At 0.37 the divider stands at 148.37 points, so the two sides meet inside a
                // device pixel at these ratios.
                for (const double divider : {0.5, 0.37}) {
                    SCOPED_TRACE(testing::Message()
                                 << c.name << ", ratio " << ratio << ", zoom " << zoom << ", divider " << divider);
                    // One point in: at ratio 1.5 the surface begins half a
                    // device pixel into the window.
                    SurfaceFixture f(c.original, c.encoded, QSize(401, 301), true, 1);
                    f.surface->setZoom(zoom);
                    f.surface->setDivider(divider);
                    QImage shot(int(std::lround(f.window.width() * ratio)), int(std::lround(f.window.height() * ratio)),
                                QImage::Format_ARGB32_Premultiplied);
                    shot.setDevicePixelRatio(ratio);
                    shot.fill(QColor(255, 0, 255));
                    // Without the background flag the window's own margin keeps the sentinel, so
                    // the surface is looked at alone.
                    f.window.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
                    // The surface spans points 1 to 402 and 1 to 302. A QRect made from two points
                    // includes the second one, hence the -1: at ratio 1.5 the columns run from 2
                    // to 602.
                    const QRect surface(QPoint(int(std::lround(ratio)), int(std::lround(ratio))),
                                        QPoint(int(std::lround(402 * ratio)) - 1, int(std::lround(302 * ratio)) - 1));
                    // Pixels still showing the sentinel were painted by nothing. The first one
                    // found is kept for the message, as the counter is 0 only at that moment.
                    int unpainted = 0;
                    QPoint first(-1, -1);
                    for (int y = surface.top(); y <= surface.bottom(); ++y)
                        for (int x = surface.left(); x <= surface.right(); ++x)
                            if (shot.pixel(x, y) == qRgb(255, 0, 255) && unpainted++ == 0)
                                first = QPoint(x, y);
                    EXPECT_EQ(unpainted, 0) << "first at " << first.x() << "," << first.y() << " of " << surface.width()
                                            << " x " << surface.height();
                }
            }
        }
    }
}

TEST(CompareSurfaceTest, TheZoomMenuShowsTheSpringsEndAtOnce)
{
    SurfaceFixture f(solid(2000, 1500, Qt::red), solid(2000, 1500, Qt::red), QSize(400, 300), false);
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(f.surface->menuButton());
    ASSERT_TRUE(menu);
    f.doubleClick(QPointF(100, 100)); // from actual size to the fitted 0.4
    ASSERT_TRUE(f.surface->isAnimating());
    QStringList texts;
    QStringList values;
    bool midway = false;
    // Waiting inside the loop lets the spring advance; the texts are sampled before each wait, the
    // first right after the double click.
    while (f.surface->isAnimating()) {
        texts.append(f.surface->menuButton()->text());
        values.append(menu->text(QAccessible::Value));
        // Without a zoom seen between the two ends, the constant text would prove nothing about
        // the steps in between.
        midway = midway || (f.surface->zoom() < 0.99 && f.surface->zoom() > 0.41);
        QTest::qWait(5);
    }
    EXPECT_TRUE(midway); // the picture did go through the steps between
    texts.removeDuplicates();
    values.removeDuplicates();
    // Duplicates are gone, so a single entry means that no other text was seen during the whole
    // spring.
    EXPECT_EQ(texts, QStringList{QStringLiteral("40%")});
    EXPECT_EQ(values, QStringList{QStringLiteral("40%")});
    EXPECT_EQ(f.surface->menuButton()->text(), QStringLiteral("40%"));
}

TEST(CompareSurfaceTest, EachImageShowsOnlyOnItsOwnSide)
{
    SurfaceFixture f(solid(300, 200, Qt::transparent), solid(300, 200, Qt::red));
    // The image covers device columns 250 to 549 and the divider stands at 400, so columns 300 and
    // 500 fall on opposite sides.
    const QImage shot = f.grab();
    EXPECT_EQ(shot.pixel(300, 300), qRgb(0, 0, 0));   // original side: transparent over black
    EXPECT_EQ(shot.pixel(500, 300), qRgb(255, 0, 0)); // converted side
}

TEST(CompareSurfaceTest, ShortcutsWorkWithTheMenuClosedAndFocusOnBack)
{
    SurfaceFixture f(solid(2000, 1500, Qt::red), solid(2000, 1500, Qt::red));
    f.window.activateWindow();
    // Keyboard shortcuts reach a window only while it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    f.back->setFocus();
    ASSERT_FALSE(f.surface->controlsMenu()->isVisible());
    struct Step {
        QKeyCombination keys;
        double zoom;
        QSizeF offset;
    };
    // The steps build on each other, so their order matters: the arrows go around in a square back
    // to no offset. Fitting comes last because at 0.4 the image just fills the view and leaves no
    // room to pan.
    const Step steps[] = {
        {Qt::CTRL | Qt::Key_Equal, 1.25, {0, 0}}, {Qt::CTRL | Qt::Key_Plus, 1.5625, {0, 0}},
        {Qt::CTRL | Qt::Key_Minus, 1.25, {0, 0}}, {Qt::CTRL | Qt::Key_1, 1, {0, 0}},
        {Qt::ALT | Qt::Key_Left, 1, {80, 0}},     {Qt::ALT | Qt::Key_Up, 1, {80, 80}},
        {Qt::ALT | Qt::Key_Right, 1, {0, 80}},    {Qt::ALT | Qt::Key_Down, 1, {0, 0}},
        {Qt::CTRL | Qt::Key_0, 0.4, {0, 0}},
    };
    for (const Step& s : steps) {
        // The keys go to the Back button, which has the focus, so they work only if the shortcuts
        // are not tied to focus on the surface.
        QTest::keyClick(f.back, s.keys.key(), s.keys.keyboardModifiers());
        EXPECT_DOUBLE_EQ(f.surface->zoom(), s.zoom) << s.keys.toCombined();
        EXPECT_EQ(f.surface->offset(), s.offset) << s.keys.toCombined();
    }
    // Finds the action by its visible text. A text that matches nothing triggers nothing, and the
    // check after it then fails, since each expected divider differs from the one before.
    const auto trigger = [&](const QString& text) {
        for (QAction* action : f.surface->controlsMenu()->actions())
            if (action->text() == text)
                action->trigger();
    };
    trigger(QStringLiteral("Show Original"));
    EXPECT_EQ(f.surface->divider(), 1);
    trigger(QStringLiteral("Show Converted"));
    EXPECT_EQ(f.surface->divider(), 0);
    trigger(QStringLiteral("Split Equally"));
    EXPECT_EQ(f.surface->divider(), 0.5);
}

TEST(CompareSurfaceTest, AccessibilityLabelNamesTheSizeAndBothCaptions)
{
    SurfaceFixture f(solid(300, 200, Qt::red), solid(300, 200, Qt::red));
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(f.surface);
    ASSERT_TRUE(element);
    // The size spoken is that of the image, 300 by 200, while the captions are taken word for
    // word, including the 200 × 100 in the second one.
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Image comparison. 300 by 200 pixels. Original · 12 kB. "
                                                               "WebP · 200 × 100 · 3 kB · −75% · Ready."));
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(f.surface->menuButton());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->text(QAccessible::Name), QStringLiteral("Comparison controls"));
    EXPECT_EQ(menu->text(QAccessible::Value), QStringLiteral("100%"));
    f.surface->setZoom(0.5);
    // The same accessible interface is asked again, so the value has to follow the zoom and not
    // stay as it was when first read.
    EXPECT_EQ(menu->text(QAccessible::Value), QStringLiteral("50%"));
}

} // namespace
