// SPDX-License-Identifier: MIT
#include "AppTestSupport.h"

#include "DesignTokens.h"
#include "KitBevel.h"
#include "MarchingAnts.h"
#include "ReduceMotion.h"
#include "Symbols.h"

#include <QImage>
#include <QPainter>
#include <QPropertyAnimation>
#include <QWidget>

#include <cstdlib>

namespace {

using namespace dorvtest;

// Checks the timing, animation and drawing helpers of the interface by their visible results:
// token values, property changes, signals and painted pixels. The animated tests depend on a
// turning event loop, so this wait processes events instead of sleeping; a plain sleep would hold
// the animations still. The marching ants tests give each object its own ReduceMotion with a fixed
// start value, which keeps them independent of the environment. The drawing tests paint on
// transparent images and read the alpha back.
void waitMilliseconds(qint64 ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(DesignTokens, MotionValues)
{
    // The tokens are held by reference, which relies on the accessors returning objects that
    // outlive the table. A loop count of -1 means endless, as in Qt's animations.
    const struct {
        const char* name;
        const MotionToken& token;
        int durationMs, loops;
        bool spring, overshoots;
    } cases[] = {
        {"panel", Animation::panelSpring(), 370, 1, true, false},
        {"banner", Animation::bannerSpring(), 440, 1, true, false},
        {"drop highlight", Animation::dropHighlight(), 150, 1, false, false},
        {"marching ants", Animation::marchingAnts(), 700, -1, false, false},
        {"snappy", Animation::snappySpring(), 460, 1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.token.durationMs, c.durationMs);
        EXPECT_EQ(c.token.loopCount, c.loops);
        EXPECT_NEAR(c.token.curve.valueForProgress(0), 0, 1e-9);
        EXPECT_EQ(c.token.curve.valueForProgress(1), 1); // springs end exactly at rest
        if (c.spring) {                                  // settled well before the end
            EXPECT_NEAR(c.token.curve.valueForProgress(0.97), 1, 0.01);
        }
        // Samples the curve at 101 points. The threshold of 1.001 tells a real overshoot from
        // rounding noise, and the snappy spring is the one entry expected to pass it.
        double peak = 0;
        for (int i = 0; i <= 100; ++i)
            peak = std::max(peak, c.token.curve.valueForProgress(i / 100.0));
        EXPECT_EQ(peak > 1.001, c.overshoots);
    }
    // Made once and shared.
    EXPECT_EQ(&Animation::panelSpring(), &Animation::panelSpring());
}

TEST(DesignTokens, AnimateOrSetAtOnce)
{
    QWidget target;
    // With the last argument true the value is set at once and there is no animation to return.
    // That leaves 40 as the starting value for the animated change below.
    EXPECT_EQ(Animation::animate(&target, "minimumWidth", 40, Animation::bannerSpring(), true), nullptr);
    EXPECT_EQ(target.minimumWidth(), 40);

    QPropertyAnimation* running = Animation::animate(&target, "minimumWidth", 80, Animation::bannerSpring(), false);
    ASSERT_TRUE(running);
    EXPECT_EQ(running->duration(), 440);
    EXPECT_EQ(target.minimumWidth(), 40); // not yet
    spinUntil([&] { return target.minimumWidth() == 80; });
}

TEST(ReduceMotion, EnvironmentDecides)
{
    // The variable belongs to the whole process, so its value is kept and put back for the tests
    // that follow.
    const QByteArray saved = qgetenv(ReduceMotion::environmentVariable);
    const struct {
        const char* value;
        std::optional<bool> result;
    } cases[] = {{"1", true}, {"0", false}, {"", std::nullopt}, {"yes", std::nullopt}};
    // Of these values just 1 and 0 decide; the empty text and "yes" leave the question open.
    for (const auto& c : cases) {
        qputenv(ReduceMotion::environmentVariable, c.value);
        EXPECT_EQ(ReduceMotion::fromEnvironment(), c.result) << c.value;
    }
    qputenv(ReduceMotion::environmentVariable, "1");
    EXPECT_TRUE(ReduceMotion().isOn());
    qputenv(ReduceMotion::environmentVariable, saved);

    ReduceMotion fixed(false, nullptr);
    // Setting the value already held is silent: false to false gives no signal, false to true
    // gives one, true to true gives none.
    QSignalSpy changed(&fixed, &ReduceMotion::changed);
    fixed.setOn(false);
    fixed.setOn(true);
    fixed.setOn(true);
    EXPECT_EQ(changed.size(), 1);
}

TEST(MarchingAnts, RunWhileHoveringAndRestAfter)
{
    ReduceMotion reduceMotion(false, nullptr);
    MarchingAnts ants(reduceMotion);
    EXPECT_FALSE(ants.isRunning());
    ants.setHovering(true);
    EXPECT_TRUE(ants.isRunning());
    // The phase runs downwards from 0, so travel is its negative lower bound.
    spinUntil([&] { return ants.phase() < -1; });
    EXPECT_GE(ants.phase(), MarchingAnts::travel);
    // Longer than one pass: still running.
    waitMilliseconds(800);
    EXPECT_TRUE(ants.isRunning());

    ants.setHovering(false);
    EXPECT_FALSE(ants.isRunning());
    EXPECT_EQ(ants.phase(), 0);

    // Turning reduce motion on while hovering stops them at once.
    ants.setHovering(true);
    spinUntil([&] { return ants.phase() < 0; });
    reduceMotion.setOn(true);
    EXPECT_FALSE(ants.isRunning());
    EXPECT_EQ(ants.phase(), 0);
}

TEST(MarchingAnts, StillUnderReduceMotion)
{
    ReduceMotion reduceMotion(true, nullptr);
    MarchingAnts ants(reduceMotion);
    // The spy is in place before the hover, so even a single phase step during the wait would be
    // counted.
    QSignalSpy moved(&ants, &MarchingAnts::phaseChanged);
    ants.setHovering(true);
    waitMilliseconds(100);
    EXPECT_FALSE(ants.isRunning());
    EXPECT_EQ(ants.phase(), 0);
    EXPECT_EQ(moved.size(), 0);
    reduceMotion.setOn(false); // a hover under way starts them
    EXPECT_TRUE(ants.isRunning());
}

// On a capsule at 2x, the rim and the glows stay inside the shape.
TEST(KitBevel, DrawsNothingOutsideTheShape)
{
    const double ratio = 2;
    const QRectF capsuleRect(10, 10, 24, 60);
    QImage canvas(QSize(44, 80) * ratio, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    canvas.setDevicePixelRatio(ratio);
    const KitBevel bevel(KitBevel::capsule(capsuleRect));
    {
        QPainter painter(&canvas);
        bevel.paint(painter, ratio);
    }
    // Pixels wholly outside the capsule (their centres over half a pixel
    // away from it) stay transparent; some inside are lit.
    QPainterPath grown = KitBevel::capsule(capsuleRect.adjusted(-0.5, -0.5, 0.5, 0.5));
    int inside = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            // Maps the middle of a device pixel back to points: at ratio 2, pixel 20 has its
            // centre at 10.25.
            const QPointF centre((x + 0.5) / ratio, (y + 0.5) / ratio);
            const int alpha = qAlpha(canvas.pixel(x, y));
            if (!grown.contains(centre))
                ASSERT_EQ(alpha, 0) << x << "," << y;
            else if (alpha > 0)
                ++inside;
        }
    }
    // Guards against a bevel that paints nothing, which would pass the check for stray pixels.
    EXPECT_GT(inside, 100);
}

// Filled symbols cut their mark out, so they read drawn in the selection's
// text colour over the selection itself.
TEST(Symbols, FilledMarksAreCutOut)
{
    const struct {
        const char* name;
        QPointF mark; // on the mark, in the 16-point drawing
        QPointF body; // on the filled shape, away from the mark
    } cases[] = {
        {"checkmark.circle.fill", {7.1, 10.4}, {8, 2.5}},
        {"exclamationmark.triangle.fill", {8, 7.5}, {4, 13.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            Symbols::draw(painter, QString::fromLatin1(c.name), QRectF(0, 0, 64, 64), Qt::white);
        }
        // The 16-point drawing fills 64 pixels, hence the factor 4: the check mark's (7.1, 10.4)
        // becomes pixel (28, 42).
        EXPECT_EQ(qAlpha(canvas.pixel((c.mark * 4).toPoint())), 0);
        EXPECT_EQ(qAlpha(canvas.pixel((c.body * 4).toPoint())), 255);
    }
}

} // namespace
