// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

// Where a window was, as the settings keep it ("x y width height" of its
// normal, unmaximised geometry, then "maximized" when it was), and where it
// reopens on the screens there are now.
struct WindowPlacement {
    QRect geometry;
    bool maximized = false;

    QString text() const;
    // Absent for text that is not a placement.
    static std::optional<WindowPlacement> fromText(const QString& text);

    // `geometry` where it is still on one of `screens` (their available
    // areas); else the same size, shrunk to fit, at the top left of the
    // first screen. `screens` empty: unchanged.
    QRect onScreens(const QList<QRect>& screens) const;

    bool operator==(const WindowPlacement&) const = default;
};
