// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The drawn symbols as pixmaps and icons for labels, buttons and tabs.
namespace SymbolIcon {

// The symbol `side` points square in `color`, for a screen of this pixel ratio.
QPixmap pixmap(const QString& name, const QColor& color, int side, qreal devicePixelRatio);
// The symbol at 1x and 2x, the same in every mode and state.
QIcon icon(const QString& name, const QColor& color, int side);

} // namespace SymbolIcon
