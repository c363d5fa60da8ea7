// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QPalette>

// The main window's colour levels over the palette: the accent, and text
// at falling strengths for the tertiary and quaternary styles.
namespace WindowPalette {

inline QColor accent(const QPalette& palette)
{
    return palette.color(QPalette::Highlight);
}

inline QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

inline QColor tertiary(const QPalette& palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.38);
}

inline QColor quaternary(const QPalette& palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.22);
}

} // namespace WindowPalette
