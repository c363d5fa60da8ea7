// SPDX-License-Identifier: MIT
#include "FileStatusLabel.h"

#include "DesignTokens.h"
#include "ItemStatus.h"
#include "Symbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

// Draws an item's status as a symbol beside at most two caption lines, for the widget itself and
// for callers that bring their own painter. The static helpers work from their arguments alone, so
// both ways give the same picture. The widget adds a copy of the item: setItem stores it, renews
// the tooltip and accessible name and asks for a repaint, and paintEvent hands the copy to paint.
constexpr int maximumLines = 2;
constexpr double symbolGap = 4;

} // namespace

FileStatusLabel::FileStatusLabel(QWidget* parent) : QWidget(parent)
{
    // The height stays at sizeHint's two lines, so a summary that grows from one line to two does
    // not move what lies below.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setItem(AssetSet{});
}

void FileStatusLabel::setItem(const AssetSet& item)
{
    item_ = item;
    // Tooltips render markup; the description is the user's text.
    setToolTip(Qt::convertFromPlainText(statusDescription(item_), Qt::WhiteSpaceNormal));
    setAccessibleName(statusSummary(item_));
    update();
}

QString FileStatusLabel::symbolName(const AssetSet& item)
{
    // Failed outputs outrank the phase: a partially written item with one failed output gets the
    // triangle, not the checkmark.
    if (!failedOutputs(item).isEmpty())
        return QStringLiteral("exclamationmark.triangle");
    switch (item.phase().value) {
    case AssetSetPhase::Case::pending:
    case AssetSetPhase::Case::staging:
        return QStringLiteral("clock");
    case AssetSetPhase::Case::staged:
    case AssetSetPhase::Case::partiallyStaged:
        return QStringLiteral("circle.dotted");
    case AssetSetPhase::Case::written:
    case AssetSetPhase::Case::partiallyWritten:
        return QStringLiteral("checkmark.circle");
    case AssetSetPhase::Case::failed:
    case AssetSetPhase::Case::rejected:
        return QStringLiteral("exclamationmark.triangle");
    }
    return QStringLiteral("exclamationmark.triangle");
}

bool FileStatusLabel::showsFailure(const AssetSet& item)
{
    // Asks the outputs, not the phase: a rejected item without failed outputs gets the triangle in
    // the secondary colour.
    return !failedOutputs(item).isEmpty();
}

int FileStatusLabel::reservedHeight(const QFont& base)
{
    return static_cast<int>(std::ceil(QFontMetricsF(DesignTokens::captionFont(base)).lineSpacing() * maximumLines));
}

void FileStatusLabel::paint(QPainter& painter, const QRectF& rect, const AssetSet& item, const QFont& base,
                            const QPalette& palette)
{
    const QFont font = DesignTokens::captionFont(base);
    const QFontMetricsF metrics(font);
    const QColor color = showsFailure(item) ? DesignTokens::orangeColor() : DesignTokens::secondaryColor(palette);

    painter.save();
    painter.setClipRect(rect);
    const double symbolSide = metrics.height();
    Symbols::draw(painter, symbolName(item), QRectF(rect.topLeft(), QSizeF(symbolSide, symbolSide)), color);

    const double textLeft = rect.left() + symbolSide + symbolGap;
    // A rect narrower than symbol and gap gives 0 here rather than a negative line width.
    const double width = std::max(0.0, rect.right() - textLeft);
    const QString title = statusSummary(item);

    // Wrap into at most two lines; the last shown line is elided when the
    // text goes on.
    QTextLayout layout(title, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QPair<qsizetype, qsizetype>> lines;
    while (lines.size() < maximumLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();

    painter.setFont(font);
    painter.setPen(color);
    double y = rect.top();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const bool last = i == lines.size() - 1;
        // The last line takes all the remaining text, not just its own part, so elidedText can see
        // that it is too long and add the ellipsis.
        QString text = last ? title.mid(lines[i].first) : title.mid(lines[i].first, lines[i].second);
        if (last)
            text = metrics.elidedText(text, Qt::ElideRight, width);
        else
            text = text.trimmed();
        // drawText takes the baseline, hence the ascent below the line's top.
        painter.drawText(QPointF(textLeft, y + metrics.ascent()), text);
        y += metrics.lineSpacing();
    }
    painter.restore();
}

QSize FileStatusLabel::sizeHint() const
{
    const QFontMetricsF metrics(DesignTokens::captionFont(font()));
    const double symbol = metrics.height() + symbolGap;
    return QSize(static_cast<int>(std::ceil(symbol + metrics.horizontalAdvance(statusSummary(item_)))),
                 reservedHeight(font()));
}

QSize FileStatusLabel::minimumSizeHint() const
{
    // As narrow as it is high; paint elides what does not fit.
    return QSize(reservedHeight(font()), reservedHeight(font()));
}

void FileStatusLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), item_, font(), palette());
}
