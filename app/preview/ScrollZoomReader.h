// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

// Scroll, pinch and double-click input over the comparison surface,
// locations in the area's coordinates (points, origin top-left).
struct ScrollZoomEvent {
    enum class MagnifyPhase { began, changed, ended };

    struct Scroll {
        double delta = 0;
        QPointF location;
        bool operator==(const Scroll&) const = default;
    };
    struct Magnify {
        MagnifyPhase phase = MagnifyPhase::began;
        double factor = 1;
        QPointF location;
        bool operator==(const Magnify&) const = default;
    };
    struct DoubleClick {
        QPointF location;
        bool operator==(const DoubleClick&) const = default;
    };

    std::variant<Scroll, Magnify, DoubleClick> value;
    bool operator==(const ScrollZoomEvent&) const = default;
};

// Watches the application's events (an application event filter) and turns
// wheel, pinch and left double-click events aimed at any widget of the
// area's window, at points inside the visible area (its children included),
// into ScrollZoomEvents. Wheel and pinch events there are consumed, so
// nothing behind the area scrolls; clicks always pass on.
//
// Pinches arrive as native zoom gestures: from X11 servers with XInput 2.4
// touchpad gestures and from Wayland compositors with the pointer-gestures
// protocol. XWayland clients, older X servers and the offscreen platform
// send none, and then only the wheel zooms.
class ScrollZoomReader final : public QObject {
    Q_OBJECT

public:
    using Callback = std::function<void(const ScrollZoomEvent&)>;

    // Line-based wheels: points of delta per 15-degree notch. A Linux wheel
    // notch is a coarse step, so one notch zooms about as far as Zoom In
    // (the surface zooms by 1.0035 per point: 1.0035^64 is about 1.25).
    static constexpr double deltaPerNotch = 64;

    // Watches for `area` (which owns the reader) until either is destroyed.
    explicit ScrollZoomReader(QWidget* area);
    ~ScrollZoomReader() override;

    void setOnEvent(Callback onEvent) { onEvent_ = std::move(onEvent); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The point in the area's coordinates when the event is for it.
    std::optional<QPointF> locationFor(QObject* watched, QPointF globalPosition) const;
    void send(const ScrollZoomEvent& event);

    QPointer<QWidget> area_;
    Callback onEvent_;
    double pinchFactor_ = 1;
    bool isPinching_ = false;
    // The last double click reported: the filter sees one click at every
    // widget it propagates through.
    std::optional<std::pair<quint64, QPointF>> lastDoubleClick_;
};
