// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QPainter;
class QPen;

// The main window's symbols (toolbar, status bar, banners, empty state), on
// the same 16 x 16 grid as the rest of the drawn symbols.
namespace WindowSymbols {

bool contains(const QString& name);
// Draws `name` with `pen`'s colour and width; false for an unknown name.
bool draw(QPainter& painter, const QString& name, const QPen& pen);

} // namespace WindowSymbols
