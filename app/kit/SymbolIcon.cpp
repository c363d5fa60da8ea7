// SPDX-License-Identifier: MIT
#include "SymbolIcon.h"

#include "Symbols.h"

#include <QPainter>

namespace SymbolIcon {

// Paints a symbol on a transparent pixmap in logical units and collects two such pixmaps into an
// icon. An unknown name gives a blank pixmap, since Symbols::draw() then paints nothing.
QPixmap pixmap(const QString& name, const QColor& color, int side, qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    // Set before painting: 16 points at ratio 2 are 32 pixels, still addressed as 16.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    Symbols::draw(painter, name, QRectF(0, 0, side, side), color);
    return pixmap;
}

QIcon icon(const QString& name, const QColor& color, int side)
{
    QIcon icon;
    for (qreal ratio : {1.0, 2.0})
        icon.addPixmap(pixmap(name, color, side, ratio));
    return icon;
}

} // namespace SymbolIcon
