// SPDX-License-Identifier: MIT
#include "ScrollZoomReader.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

// Watches the whole application's wheel, pinch and double-click events and reports those that fall
// on one widget. Because the filter sits on the application object, it also sees events addressed
// to the area's children or to widgets lying over it. locationFor() narrows them to the area's
// window and rectangle, and eventFilter() passes the rest to the onEvent_ callback. Wheel and
// pinch events are consumed; double clicks travel on.
ScrollZoomReader::ScrollZoomReader(QWidget* area) : QObject(area), area_(area)
{
    QCoreApplication::instance()->installEventFilter(this);
}

ScrollZoomReader::~ScrollZoomReader()
{
    // The instance is null if the application object was destroyed first.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

std::optional<QPointF> ScrollZoomReader::locationFor(QObject* watched, QPointF globalPosition) const
{
    if (!area_ || !area_->isVisible() || !watched->isWidgetType())
        return std::nullopt;
    const auto* widget = static_cast<QWidget*>(watched);
    // A popup or dialog over the area is a window of its own and keeps its events.
    if (widget->window() != area_->window())
        return std::nullopt;
    const QPointF location = area_->mapFromGlobal(globalPosition);
    if (!QRectF(area_->rect()).contains(location))
        return std::nullopt;
    return location;
}

void ScrollZoomReader::send(const ScrollZoomEvent& event)
{
    if (onEvent_)
        onEvent_(event);
}

bool ScrollZoomReader::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const std::optional<QPointF> location = locationFor(watched, wheel->globalPosition());
        if (!location)
            return false;
        // Precise deltas from touchpads and smooth wheels, else notches.
        const double delta = !wheel->pixelDelta().isNull() ? double(wheel->pixelDelta().y())
                                                           : wheel->angleDelta().y() / 120.0 * deltaPerNotch;
        // A full notch has an angle delta of 120 and gives deltaPerNotch; 60 gives half of it.
        send({ScrollZoomEvent::Scroll{delta, *location}});
        // Accepted too: the application passes an unaccepted event on to
        // the parents even when a filter took it.
        event->accept();
        return true;
    }
    case QEvent::NativeGesture: {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        const Qt::NativeGestureType type = gesture->gestureType();
        if (type != Qt::BeginNativeGesture && type != Qt::ZoomNativeGesture && type != Qt::EndNativeGesture)
            return false;
        const std::optional<QPointF> location = locationFor(watched, gesture->globalPosition());
        if (!location)
            return false;
        using Phase = ScrollZoomEvent::MagnifyPhase;
        // A zoom with no begin, as when the pinch started outside the area, opens the pinch
        // itself, so began comes before any changed.
        if (type == Qt::BeginNativeGesture || (type == Qt::ZoomNativeGesture && !isPinching_)) {
            isPinching_ = true;
            pinchFactor_ = 1;
            send({ScrollZoomEvent::Magnify{Phase::began, pinchFactor_, *location}});
        }
        if (type == Qt::ZoomNativeGesture) {
            // Each event brings an increment, while receivers get the total since the start: 0.1
            // twice gives 1.1, then 1.21.
            pinchFactor_ *= 1 + gesture->value();
            send({ScrollZoomEvent::Magnify{Phase::changed, pinchFactor_, *location}});
        } else if (type == Qt::EndNativeGesture) {
            isPinching_ = false;
            pinchFactor_ = 1;
            send({ScrollZoomEvent::Magnify{Phase::ended, 1, *location}});
        }
        event->accept();
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const std::optional<QPointF> location = locationFor(watched, mouse->globalPosition());
        if (!location)
            return false;
        const std::pair<quint64, QPointF> key{mouse->timestamp(), mouse->globalPosition()};
        // An unconsumed double click can pass through the filter again for each parent it is
        // handed to. Timestamp and position identify it, so it is reported once.
        if (lastDoubleClick_ != key) {
            lastDoubleClick_ = key;
            send({ScrollZoomEvent::DoubleClick{*location}});
        }
        return false;
    }
    default:
        return false;
    }
}
