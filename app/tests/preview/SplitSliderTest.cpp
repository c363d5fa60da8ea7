// SPDX-License-Identifier: MIT
#include "DesignTokens.h"
#include "ReduceMotion.h"
#include "SplitSlider.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Puts a SplitSlider in a plain window and checks its value, handle and accessible element. Each
// test builds a SliderFixture, then moves the slider by direct drag calls, mouse events, keys or
// accessibility actions. A drag is a run of dragChanged calls, each given the whole distance from
// the drag's start, closed by dragEnded. The slider points to the fixture's ReduceMotion, which is
// declared before the window so that it outlives the slider, a child of that window. Motion is
// reduced by default, so the handle's size can be checked without waiting.
struct SliderFixture {
    explicit SliderFixture(int width = 800, bool reduceMotion = true) : motion(reduceMotion, nullptr)
    {
        // The window is kept at least 10 wide, but the slider's area gets the raw width, so a case
        // with width 0 still reaches the slider as 0.
        window.resize(std::max(width, 10), 400);
        slider = new SplitSlider(&motion, &window);
        slider->setAreaSize(QSizeF(width, 400));
        window.show();
    }
    ReduceMotion motion;
    QWidget window;
    SplitSlider* slider = nullptr;
};

TEST(SplitSliderTest, DragsClampAndAreaWidthNeverDividesByZero)
{
    struct Case {
        const char* name;
        int width;
        double start;
        double translation;
        double expected;
    };
    // The translation is divided by the width and added to the start: 0.25 + 80 / 800 = 0.35. With
    // width 0 the divisor is 1, so 0.2 + 0.3 / 1 = 0.5. 0.5 + 5000 / 800 = 6.75 is held at 1, and
    // the opposite drag gives -5.75, held at 0.
    const Case cases[] = {
        {"an area narrower than 1 pt uses a width of 1", 0, 0.2, 0.3, 0.5},
        {"far past the right edge", 800, 0.5, 5000, 1},
        {"far past the left edge", 800, 0.5, -5000, 0},
        {"follows the pointer from where the drag began", 800, 0.25, 80, 0.35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SliderFixture f(c.width);
        f.slider->setValue(c.start);
        f.slider->dragChanged(c.translation);
        EXPECT_DOUBLE_EQ(f.slider->value(), c.expected);
        f.slider->dragEnded();
    }
}

TEST(SplitSliderTest, SnapZoneHoldsTheMiddleWithOneTick)
{
    SliderFixture f;
    f.slider->setValue(0.2);
    // The translation counts from where the drag began, so each step is 0.2 + dx / 800 and not a
    // sum of the earlier ones. The pass runs from 0.2 to 0.7 and crosses the middle once.
    for (int dx = 0; dx <= 400; ++dx) {
        f.slider->dragChanged(dx);
        const double unsnapped = 0.2 + dx / 800.0;
        // The zone is open at both ends: dx 232 gives 0.49 and dx 248 gives 0.51, and both stay
        // unsnapped, while 233 to 247 read exactly 0.5. The 1e-12 keeps rounding at those two
        // edges from counting as inside.
        if (unsnapped > 0.49 + 1e-12 && unsnapped < 0.51 - 1e-12)
            EXPECT_EQ(f.slider->value(), 0.5) << dx;
        else
            EXPECT_NEAR(f.slider->value(), std::min(unsnapped, 1.0), 1e-12) << dx;
    }
    f.slider->dragEnded();
    // Fifteen steps fall in the zone, yet the feedback comes once, on entering it.
    EXPECT_EQ(f.slider->alignmentFeedbackCount(), 1);
    EXPECT_FALSE(f.slider->isSnapped());
}

TEST(SplitSliderTest, ADragReportsEditingOnceEachWay)
{
    SliderFixture f;
    QSignalSpy editing(f.slider, &SplitSlider::editingChanged);
    // Points of the window, mapped into the slider as it moves along.
    const QPoint handle = f.slider->handleFrame().center().toPoint();
    // The mapping is done anew for each event because the slider widget shifts with its value. A
    // local point kept from the press would be off by the distance the widget has moved since.
    const auto at = [&](QPoint windowPoint) { return f.slider->mapFrom(&f.window, windowPoint); };
    QTest::mousePress(f.slider, Qt::LeftButton, {}, at(handle));
    EXPECT_TRUE(f.slider->isPressed());
    // Motion is reduced here, so the handle has its full pressed size at once, without a spring to
    // wait for.
    EXPECT_EQ(f.slider->handleRect().size(), QSizeF(23, 33));
    QTest::mouseMove(f.slider, at(handle + QPoint(40, 0)));
    QTest::mouseMove(f.slider, at(handle + QPoint(80, 7)));
    QTest::mouseRelease(f.slider, Qt::LeftButton, {}, at(handle + QPoint(80, 7)));
    // Two moves lie between press and release and add no signal of their own: the first signal
    // carries true, the second false.
    ASSERT_EQ(editing.size(), 2);
    EXPECT_TRUE(editing.at(0).at(0).toBool());
    EXPECT_FALSE(editing.at(1).at(0).toBool());
    // 0.5 + 80 / 800 = 0.6; the 7 points of vertical movement do not count.
    EXPECT_DOUBLE_EQ(f.slider->value(), 0.6);
    EXPECT_FALSE(f.slider->isPressed());
    EXPECT_EQ(f.slider->handleRect().size(), QSizeF(20, 28));
}

TEST(SplitSliderTest, PressingGrowsTheHandleWithTheSpringUnlessMotionIsReduced)
{
    SliderFixture f(800, false);
    // A translation of 0 presses the handle without moving the value.
    f.slider->dragChanged(0);
    // The event loop has not run since the press, so the spring cannot have finished yet.
    EXPECT_LT(f.slider->pressProgress(), 1);
    // The spring's clock starts on the event loop's first animation tick,
    // which a loaded machine delays; it ends where it was sent all the same.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return f.slider->pressProgress() == 1; }, Animation::snappySpring().durationMs + 5000));
    EXPECT_EQ(f.slider->handleRect().size(), QSizeF(23, 33));
    f.slider->dragEnded();
}

TEST(SplitSliderTest, TakesPressesOnlyOnTheBandAndTheHandle)
{
    SliderFixture f;
    // Asks the window which child lies at a point, so the answer depends on the area the slider
    // really occupies.
    const auto takes = [&](QPoint point) { return f.window.childAt(point) == f.slider; };
    // The value starts at 0.5, which puts the line at x = 400 in an area 800 wide. A point 20 to
    // its right is taken at y = 200, where the handle is, but not at y = 20, where there is only
    // the narrow band.
    EXPECT_TRUE(takes(QPoint(400, 20)));   // the line's band, top
    EXPECT_TRUE(takes(QPoint(406, 20)));   // within 7 pt of the line
    EXPECT_TRUE(takes(QPoint(420, 200)));  // the handle's frame
    EXPECT_FALSE(takes(QPoint(420, 20)));  // beside the band
    EXPECT_FALSE(takes(QPoint(100, 200))); // elsewhere
    // The line moves to 0.25 * 800 = 200, and the place it left must let presses through again.
    f.slider->setValue(0.25);
    EXPECT_TRUE(takes(QPoint(200, 20)));
    EXPECT_FALSE(takes(QPoint(400, 20)));
}

TEST(SplitSliderTest, TheHandleIsOneAdjustableSlider)
{
    SliderFixture f;
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(f.slider);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role(), QAccessible::Slider);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Comparison split"));
    EXPECT_EQ(element->text(QAccessible::Description),
              QStringLiteral("Adjusts how much of the original image is shown."));
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("50%"));
    EXPECT_EQ(element->childCount(), 0);
    ASSERT_TRUE(element->valueInterface());
    EXPECT_DOUBLE_EQ(element->valueInterface()->currentValue().toDouble(), 0.5);
    QAccessibleActionInterface* actions = element->actionInterface();
    ASSERT_TRUE(actions);

    QSignalSpy editing(f.slider, &SplitSlider::editingChanged);
    // One action moves the value by 0.05, so 0.98 and 0.03 would leave the range and are held at 1
    // and 0, while 0.47 becomes 0.52.
    f.slider->setValue(0.98);
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(f.slider->value(), 1);
    f.slider->setValue(0.03);
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_DOUBLE_EQ(f.slider->value(), 0);
    f.slider->setValue(0.47);
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_NEAR(f.slider->value(), 0.52, 1e-12); // no snap
    // Neither setValue nor the actions count as a drag, so editingChanged stays silent.
    EXPECT_EQ(editing.size(), 0);
    f.slider->adjust(0);
    EXPECT_NEAR(f.slider->value(), 0.52, 1e-12);
}

TEST(SplitSliderTest, TheFocusedHandlesArrowsAdjustItInsteadOfSteppingFiles)
{
    SliderFixture f;
    int steps = 0;
    for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Right}) {
        // These shortcuts compete for the same arrow keys across the window. They would fire ahead
        // of the slider's key handling unless the focused slider claims the key first.
        auto* shortcut = new QShortcut(QKeySequence(key), &f.window);
        QObject::connect(shortcut, &QShortcut::activated, [&] { ++steps; });
    }
    // Keyboard focus and window shortcuts both depend on the window being active, so the test
    // waits for that before sending keys.
    f.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    f.slider->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(f.slider->hasFocus());
    QTest::keyClick(f.slider, Qt::Key_Right);
    EXPECT_NEAR(f.slider->value(), 0.55, 1e-12);
    QTest::keyClick(f.slider, Qt::Key_Left);
    QTest::keyClick(f.slider, Qt::Key_Left);
    // 0.5 goes to 0.55, then back over 0.5 to 0.45.
    EXPECT_NEAR(f.slider->value(), 0.45, 1e-12);
    EXPECT_EQ(steps, 0);
    // Only the Tab bit is compared, so a policy that also takes focus by click passes.
    EXPECT_EQ(f.slider->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
}

} // namespace
