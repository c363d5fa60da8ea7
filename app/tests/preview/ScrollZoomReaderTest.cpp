// SPDX-License-Identifier: MIT
#include "CompareSurface.h"
#include "ReduceMotion.h"
#include "SplitSlider.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Counts the events of one type that reach a widget itself.
class Arrivals final : public QObject {
public:
    // The widget is only watched, not owned. Qt drops the filter when this object is destroyed, so
    // a local instance counts just within its scope.
    Arrivals(QWidget* widget, QEvent::Type type) : type_(type) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type_)
            ++count;
        // Returning false passes the event on, so counting never changes what the widget receives.
        return false;
    }

private:
    QEvent::Type type_;
};

// A window holding a surface beside a plain button, and a second window.
struct BridgeFixture {
    // Shows both windows and waits until the first is exposed, so that positions and global
    // coordinates are settled. The check is an EXPECT because an ASSERT returns from its function,
    // which a constructor does not allow.
    BridgeFixture() : motion(true, nullptr)
    {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        surface = new CompareSurface(image, image, QStringLiteral("Original · 1 kB"), QStringLiteral("AVIF · Ready"),
                                     &motion);
        outside = new QPushButton(QStringLiteral("Outside"));
        // Adding the widgets to the window's layout makes the window their parent. It deletes
        // them, and the raw pointers below only refer to them.
        auto* row = new QHBoxLayout(&window);
        row->addWidget(surface, 1);
        row->addWidget(outside);
        window.resize(700, 400);
        window.show();
        other.resize(200, 200);
        other.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The callback captures this, so the fixture must stay where it was built and not be
        // copied.
        surface->reader()->setOnEvent([this](const ScrollZoomEvent& e) { events.push_back(e); });
    }

    // The widget under a point of the surface, and that point in its
    // coordinates.
    std::pair<QWidget*, QPointF> target(QWidget* widget, QPointF local) const { return {widget, local}; }

    // Sends a wheel event straight to the widget and returns true when something consumed it on
    // the way. sendEvent() returns only after delivery, so the count is final when it is read.
    bool wheel(QWidget* widget, QPointF local, QPoint pixel, QPoint angle)
    {
        Arrivals arrivals(widget, QEvent::Wheel);
        QWheelEvent event(local, widget->mapToGlobal(local), pixel, angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &event);
        return arrivals.count == 0; // consumed before it arrived
    }

    // Follows the same rule as wheel(): true means that the widget itself never saw the event.
    bool gesture(QWidget* widget, QPointF local, Qt::NativeGestureType type, double value)
    {
        Arrivals arrivals(widget, QEvent::NativeGesture);
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, local, local,
                                  widget->mapToGlobal(local), value, QPointF());
        QApplication::sendEvent(widget, &event);
        return arrivals.count == 0;
    }

    // Declared before the window so that it outlives the surface, which holds a pointer to it.
    ReduceMotion motion;
    QWidget window;
    QWidget other;
    CompareSurface* surface = nullptr;
    QPushButton* outside = nullptr;
    std::vector<ScrollZoomEvent> events;
};

TEST(ScrollZoomReaderTest, WheelDeltasAndConsumptionByTheWidgetUnderThePoint)
{
    BridgeFixture f;
    CompareSurface* s = f.surface;
    // The slider is tested at the centre of its handle, converted into the slider's own
    // coordinates.
    const QPointF handle = s->slider()->toLocal(s->slider()->handleFrame()).center();
    struct Target {
        const char* name;
        QWidget* widget;
        QPointF local;
        bool inside;
    };
    const Target targets[] = {
        {"surface", s, QPointF(60, 60), true},        {"chip", s->originalChip(), QPointF(4, 4), true},
        {"handle", s->slider(), handle, true},        {"button", s->zoomInButton(), QPointF(3, 3), true},
        {"outside", f.outside, QPointF(3, 3), false}, {"other window", &f.other, QPointF(60, 60), false},
    };
    struct Delta {
        QPoint pixel;
        QPoint angle;
        double expected;
    };
    // A pixel delta is used as it is, even when an angle comes with it: 10 stays 10. Without one
    // the angle is scaled so that 120 gives 64, hence 60 gives 32 and -30 gives -16.
    const Delta deltas[] = {{{0, 10}, {0, 120}, 10}, {{}, {0, 120}, 64}, {{}, {0, 60}, 32}, {{}, {0, -30}, -16}};
    for (const Target& t : targets) {
        SCOPED_TRACE(t.name);
        for (const Delta& d : deltas) {
            f.events.clear();
            const bool consumed = f.wheel(t.widget, t.local, d.pixel, d.angle);
            EXPECT_EQ(consumed, t.inside);
            // Outside the surface the event must reach its widget untouched and leave no record.
            if (!t.inside) {
                EXPECT_TRUE(f.events.empty());
                continue;
            }
            ASSERT_EQ(f.events.size(), 1u);
            const auto* scroll = std::get_if<ScrollZoomEvent::Scroll>(&f.events[0].value);
            ASSERT_TRUE(scroll);
            EXPECT_DOUBLE_EQ(scroll->delta, d.expected);
            // The location is in the surface's coordinates, whichever child the event was sent to.
            EXPECT_EQ(scroll->location, s->mapFromGlobal(t.widget->mapToGlobal(t.local)));
        }
    }
}

TEST(ScrollZoomReaderTest, PinchFactorsMultiplyAndEndAtOne)
{
    BridgeFixture f;
    using Phase = ScrollZoomEvent::MagnifyPhase;
    const QPointF at(80, 90);
    EXPECT_TRUE(f.gesture(f.surface, at, Qt::BeginNativeGesture, 0));
    // Each step multiplies the factor by 1 + 0.1, giving 1.1, 1.21 and 1.331. The steps go to the
    // chip at the same spot, so the reported location must still equal the point on the surface.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(f.gesture(f.surface->originalChip(), f.surface->originalChip()->mapFrom(f.surface, at),
                              Qt::ZoomNativeGesture, 0.1));
    EXPECT_TRUE(f.gesture(f.surface, at, Qt::EndNativeGesture, 0));
    // A pinch step over the outside button passes through and adds nothing, which keeps the count
    // at five.
    EXPECT_FALSE(f.gesture(f.outside, QPointF(2, 2), Qt::ZoomNativeGesture, 0.1));

    const std::vector<std::pair<Phase, double>> expected{
        {Phase::began, 1}, {Phase::changed, 1.1}, {Phase::changed, 1.21}, {Phase::changed, 1.331}, {Phase::ended, 1}};
    ASSERT_EQ(f.events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto* magnify = std::get_if<ScrollZoomEvent::Magnify>(&f.events[i].value);
        ASSERT_TRUE(magnify);
        EXPECT_EQ(magnify->phase, expected[i].first);
        // The factors are running products of 1.1, which binary floating point does not hold
        // exactly, hence the tolerance.
        EXPECT_NEAR(magnify->factor, expected[i].second, 1e-12);
        EXPECT_EQ(magnify->location, at);
    }

    // A zoom step with no pinch begun begins one.
    f.events.clear();
    // One step yields two events: a start, then a change by 1 + 0.5 = 1.5.
    f.gesture(f.surface, at, Qt::ZoomNativeGesture, 0.5);
    ASSERT_EQ(f.events.size(), 2u);
    EXPECT_EQ(std::get<ScrollZoomEvent::Magnify>(f.events[0].value).phase, Phase::began);
    EXPECT_DOUBLE_EQ(std::get<ScrollZoomEvent::Magnify>(f.events[1].value).factor, 1.5);
}

TEST(ScrollZoomReaderTest, ADoubleClickIsReportedOnceAndStillReachesTheButton)
{
    BridgeFixture f;
    QToolButton* button = f.surface->zoomInButton();
    Arrivals reached(button, QEvent::MouseButtonDblClick);
    QTest::mouseDClick(button, Qt::LeftButton);
    // Unlike the wheel and the pinch, a double click is reported without being consumed, so the
    // button still works.
    EXPECT_EQ(reached.count, 1);
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(std::get<ScrollZoomEvent::DoubleClick>(f.events[0].value).location,
              QPointF(button->mapTo(f.surface, button->rect().center())));

    // Through the chip, which passes it on to the surface: still once.
    f.events.clear();
    QTest::mouseDClick(f.surface->originalChip(), Qt::LeftButton);
    EXPECT_EQ(f.events.size(), 1u);

    f.events.clear();
    // Only the left button counts, and only over the surface: one click here has the wrong button,
    // the other the wrong place.
    QTest::mouseDClick(f.surface, Qt::RightButton, {}, QPoint(50, 50));
    QTest::mouseDClick(f.outside, Qt::LeftButton);
    EXPECT_TRUE(f.events.empty());
}

TEST(ScrollZoomReaderTest, AHiddenSurfaceTakesNothing)
{
    BridgeFixture f;
    f.surface->hide();
    // sendEvent() delivers to a hidden widget as well, so the event arrives there and counts as
    // not consumed.
    EXPECT_FALSE(f.wheel(f.surface, QPointF(60, 60), {0, 10}, {0, 120}));
    EXPECT_TRUE(f.events.empty());
}

} // namespace
