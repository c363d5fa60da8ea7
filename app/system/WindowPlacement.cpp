// SPDX-License-Identifier: MIT
#include "WindowPlacement.h"

#include <QStringList>

#include <algorithm>

// Turns a placement into one line of text and back, then fits the geometry to the current screens.
// Four numbers are joined by spaces, with a fifth word for the maximised state, and parsing
// accepts just that shape.
QString WindowPlacement::text() const
{
    QString text =
        QStringLiteral("%1 %2 %3 %4").arg(geometry.x()).arg(geometry.y()).arg(geometry.width()).arg(geometry.height());
    if (maximized)
        text += QStringLiteral(" maximized");
    return text;
}

std::optional<WindowPlacement> WindowPlacement::fromText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The size test comes first, so parts[4] is read only when five parts exist.
    if (parts.size() != 4 && !(parts.size() == 5 && parts[4] == QLatin1String("maximized")))
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return WindowPlacement{QRect(values[0], values[1], values[2], values[3]), parts.size() == 5};
}

QRect WindowPlacement::onScreens(const QList<QRect>& screens) const
{
    if (screens.isEmpty())
        return geometry;
    // Still reachable: its top edge lies on a screen with enough of it
    // showing to take hold of the window by its title.
    for (const QRect& screen : screens) {
        // QRect::right() is left + width - 1, hence the + 1: a window from x = 1900 on a screen
        // ending at 1919 shows 20 pixels, too few below.
        const int shown = std::min(geometry.right(), screen.right()) - std::max(geometry.left(), screen.left()) + 1;
        if (geometry.top() >= screen.top() && geometry.top() <= screen.bottom() - 40 &&
            shown >= std::min(100, geometry.width()))
            return geometry;
    }
    const QRect first = screens.first();
    return QRect(first.topLeft(), geometry.size().boundedTo(first.size()));
}
