// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// The interface's symbols, drawn by our own code under their names
// ("clock", "checkmark.circle", ...). Each is a line drawing in a square.
namespace Symbols {

// Whether a drawing exists under `name`.
bool contains(const QString& name);

// Every name with a drawing, in the order the table lists them.
QStringList names();

// Draws the symbol centred in the largest square inside `rect`, with lines
// in `color`; an unknown name draws nothing.
void draw(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color);

} // namespace Symbols
