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

// `color` with its alpha set to `alpha`, whatever it had.
inline QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// `color` at `strength` over the window's background, opaque: strokes
// that cross do not darken where they meet.
inline QColor over(const QPalette& palette, const QColor& color, double strength)
{
    const QColor back = palette.color(QPalette::Window);
    const auto mix = [strength](int fore, int behind) { return int(behind + (fore - behind) * strength + 0.5); };
    return QColor(mix(color.red(), back.red()), mix(color.green(), back.green()), mix(color.blue(), back.blue()));
}

inline QColor tertiary(const QPalette& palette)
{
    return over(palette, palette.color(QPalette::WindowText), 0.38);
}

inline QColor quaternary(const QPalette& palette)
{
    return over(palette, palette.color(QPalette::WindowText), 0.22);
}

} // namespace WindowPalette
