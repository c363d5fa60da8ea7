// SPDX-License-Identifier: MIT
#include "FileCells.h"

#include "DesignTokens.h"
#include "FileStatusLabel.h"
#include "Symbols.h"
#include "WindowPalette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

// Measures and paints the two kinds of cell, the grid's and the gallery strip's. Each `paint`
// saves the painter, clips to the rounded cell, then draws the selection background, the picture,
// the name and the status from back to front before restoring. `height`, `statusRect` and `paint`
// each add up the same paddings, gaps and font heights, so a layout change has to be made in all
// three, or drawing and hit-testing drift apart.
constexpr double gridSymbolSide = 32;
constexpr double stripSymbolSide = 22;

// Antialiased and clipped to the cell's rounded shape.
void clipToCell(QPainter& painter, const QRectF& rect, double radius)
{
    // The hint and the clip stay on the painter, so callers wrap this in `save` and `restore`.
    // Intersecting keeps a clip that was set earlier instead of replacing it.
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    painter.setClipPath(clip, Qt::IntersectClip);
}

// The selection's tint and outline, inside `rect` so the clip keeps the
// whole line.
void paintBackground(QPainter& painter, const QRectF& rect, double radius, bool selected, double tint,
                     const QPalette& palette)
{
    if (!selected)
        return;
    const QColor accent = palette.color(QPalette::Highlight);
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.fillPath(shape, WindowPalette::withAlpha(accent, tint));
    QPainterPath outline;
    // The pen is 2 wide and centred on its path, so a path inset by 1 covers the outermost 2 units
    // and loses nothing to the clip. The radius shrinks by the same 1, from 10 to 9 in the grid,
    // to keep the curves concentric.
    outline.addRoundedRect(rect.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    painter.strokePath(outline, QPen(accent, 2));
}

void paintName(QPainter& painter, const QRectF& rect, const QString& name, const QFont& font, const QPalette& palette)
{
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(palette.color(QPalette::Text));
    // The text is shortened with the metrics of the font just set on the painter; another font
    // would make the elided name too long or too short for the rectangle.
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(name, Qt::ElideMiddle, rect.width()));
}

} // namespace

void CellPicture::paint(QPainter& painter, const QRectF& rect, const QImage& thumbnail, double symbolSide,
                        const QPalette& palette)
{
    // A window too small for the padding leaves nothing to draw in.
    if (rect.isEmpty())
        return;
    if (thumbnail.isNull() || thumbnail.width() <= 0 || thumbnail.height() <= 0) {
        // The symbol's square is cut to the picture's rectangle in case the cell is smaller than
        // the symbol.
        const QRectF symbol(rect.center() - QPointF(symbolSide / 2, symbolSide / 2), QSizeF(symbolSide, symbolSide));
        Symbols::draw(painter, QStringLiteral("photo"), symbol.intersected(rect),
                      DesignTokens::secondaryColor(palette));
        return;
    }
    // Scales until one side fills the rectangle: 400 × 300 in 180 × 180 becomes 180 × 135, which
    // leaves 22.5 free above and below. Images smaller than the rectangle are enlarged.
    const QSizeF size = QSizeF(thumbnail.size()).scaled(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, thumbnail);
    painter.restore();
}

QFont GridFileCell::nameFont(const QFont& base)
{
    return DesignTokens::calloutFont(base);
}

double GridFileCell::height(double thumbnailHeight, const QFont& base)
{
    // With a picture 180 tall the fixed parts come to 12 + 180 + 4 + 4 = 200, plus one line of the
    // name's font and the status label's reserved height.
    return 2 * padding + thumbnailHeight + spacing + QFontMetricsF(nameFont(base)).height() + spacing +
           FileStatusLabel::reservedHeight(base);
}

QRectF GridFileCell::statusRect(const QRectF& rect, double thumbnailHeight, const QFont& base)
{
    const QRectF content = rect.adjusted(padding, padding, -padding, -padding);
    // The same sum as in `height` without the status and the bottom padding: for a 180 picture,
    // the label starts 194 plus the name's line height below the cell's top.
    const double top = content.top() + thumbnailHeight + spacing + QFontMetricsF(nameFont(base)).height() + spacing;
    return QRectF(content.left(), top, content.width(), FileStatusLabel::reservedHeight(base));
}

void GridFileCell::paint(QPainter& painter, const QRectF& rect, const QFont& base, const QPalette& palette) const
{
    painter.save();
    clipToCell(painter, rect, cornerRadius);
    // Drawn first, so the tint lies under the picture and the text.
    paintBackground(painter, rect, cornerRadius, isSelected, 0.16, palette);

    const QRectF content = rect.adjusted(padding, padding, -padding, -padding);
    const QRectF picture(content.left(), content.top(), content.width(), thumbnailHeight);
    CellPicture::paint(painter, picture, thumbnail, gridSymbolSide, palette);
    const QFont name = nameFont(base);
    const QRectF nameRect(content.left(), picture.bottom() + spacing, content.width(), QFontMetricsF(name).height());
    paintName(painter, nameRect, fileName(), name, palette);
    FileStatusLabel::paint(painter, statusRect(rect, thumbnailHeight, base), item, base, palette);
    painter.restore();
}

double GalleryThumbnail::height(const QFont& base)
{
    // The fixed parts come to 12 + 58 + 4 + 4 = 78, plus the caption's line height and the status
    // label.
    return 2 * padding + pictureHeight + spacing + QFontMetricsF(DesignTokens::captionFont(base)).height() + spacing +
           FileStatusLabel::reservedHeight(base);
}

QRectF GalleryThumbnail::statusRect(const QRectF& rect, const QFont& base)
{
    const double top = rect.top() + padding + pictureHeight + spacing +
                       QFontMetricsF(DesignTokens::captionFont(base)).height() + spacing;
    // The width is the constant 120, not taken from `rect`; it fits cells that are `width()` = 132
    // wide. In a wider rectangle the content would stay at the left.
    return QRectF(rect.left() + padding, top, contentWidth, FileStatusLabel::reservedHeight(base));
}

void GalleryThumbnail::paint(QPainter& painter, const QRectF& rect, const QFont& base, const QPalette& palette) const
{
    painter.save();
    clipToCell(painter, rect, cornerRadius);
    paintBackground(painter, rect, cornerRadius, isSelected, 0.25, palette);

    const QRectF picture(rect.left() + padding, rect.top() + padding, contentWidth, pictureHeight);
    CellPicture::paint(painter, picture, thumbnail, stripSymbolSide, palette);
    const QFont caption = DesignTokens::captionFont(base);
    // Starts from the picture's bottom edge, so it ends one `spacing` above the top that
    // `statusRect` works out separately.
    const QRectF nameRect(picture.left(), picture.bottom() + spacing, contentWidth, QFontMetricsF(caption).height());
    paintName(painter, nameRect, fileName(), caption, palette);
    FileStatusLabel::paint(painter, statusRect(rect, base), item, base, palette);
    painter.restore();
}
