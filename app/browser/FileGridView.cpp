// SPDX-License-Identifier: MIT
#include "FileGridView.h"

#include "AssetListModel.h"
#include "FileCells.h"
#include "ThumbnailStore.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

// Lays the items out as a vertically scrolling grid and keeps it in step with the viewport, the
// item width and the model. Showing, resizing, a new item width and a model diff all lead to
// `relayout`, which hands the canvas its layout inputs, sizes it and then emits the signals.
// Painting, hit-testing and `scrollToItem` all take their geometry from the canvas's `cellRect`,
// so they agree. Scrolling only reports a changed visible area, and key presses go to the handler
// given at construction.
class FileGridView::Canvas final : public FileCellCanvas {
public:
    using FileCellCanvas::FileCellCanvas;

    // Layout inputs, set by the view before it sizes the canvas.
    double itemWidth = 180;
    // Must stay at least 1, as `rows` and `cellRect` divide by it; `columnsForWidth` sees to that.
    qint64 columns = 1;
    double gridWidth = 0;

    // Shares out what the gaps leave: 600 wide in 3 columns gives (600 - 32) / 3, about 189.3. The
    // lower bound keeps cells from vanishing when the view is narrower than its padding.
    double columnWidth() const { return std::max(1.0, (gridWidth - gap * double(columns - 1)) / double(columns)); }
    double cellHeight() const { return GridFileCell::height(itemWidth, font()); }
    // Rounds up so a part-filled last row counts: 7 items in 3 columns make 9 / 3 = 3 rows.
    qsizetype rows() const { return (count() + columns - 1) / columns; }
    double contentHeight() const
    {
        const qsizetype n = rows();
        return 2 * padding + double(n) * cellHeight() + double(std::max<qsizetype>(0, n - 1)) * gap;
    }

    QRectF cellRect(qsizetype index) const override
    {
        const qsizetype row = index / columns, column = index % columns;
        return QRectF(padding + double(column) * (columnWidth() + gap), padding + double(row) * (cellHeight() + gap),
                      columnWidth(), cellHeight());
    }

    std::pair<qsizetype, qsizetype> indicesIn(const QRectF& area) const override
    {
        const double pitch = cellHeight() + gap;
        const qsizetype rowCount = rows();
        if (rowCount == 0 || area.isEmpty())
            return {0, -1};
        // Works in whole rows and ignores the horizontal extent, so callers still test each cell.
        // With a pitch of 260, an area from y 300 to 600 gives floor(282 / 260) = 1 and floor(582
        // / 260) = 2; in 3 columns that is indices 3 to 8.
        const qsizetype firstRow =
            std::clamp<qsizetype>(qsizetype(std::floor((area.top() - padding) / pitch)), 0, rowCount - 1);
        const qsizetype lastRow =
            std::clamp<qsizetype>(qsizetype(std::floor((area.bottom() - padding) / pitch)), 0, rowCount - 1);
        // Clamping has already moved an area outside the content to the first or last row, so it
        // is turned away here.
        if (area.bottom() < padding || area.top() > contentHeight())
            return {0, -1};
        // The last row may be short, so the end is capped at the last item.
        return {firstRow * columns, std::min(count() - 1, (lastRow + 1) * columns - 1)};
    }

protected:
    void paintCell(QPainter& painter, qsizetype index, const QRectF& rect) override
    {
        const AssetSet& item = *itemAt(index);
        const QUuid id = item.id();
        // The values follow the order of `GridFileCell`'s fields. `itemWidth` goes in as the
        // picture's height, while the picture's width comes from the actual column.
        const GridFileCell cell{item,
                                store().thumbnail(item.source, ThumbnailStore::Usage::browser),
                                itemWidth,
                                isSelected(id),
                                [this, id] { actions().select(id); },
                                [this, id] { actions().openPreview(id); }};
        cell.paint(painter, rect, font(), palette());
    }

    QRectF statusRect(const QRectF& cell) const override { return GridFileCell::statusRect(cell, itemWidth, font()); }
};

FileGridView::FileGridView(AssetListModel& model, const BatchViewModel& viewModel, ThumbnailStore& store,
                           FileCellCanvas::Actions actions, KeyHandler keys, QWidget* parent)
    : QScrollArea(parent), keys_(std::move(keys))
{
    // The view passes itself as the focus target, so a click on a cell brings the arrow keys here.
    // `setWidget` then takes ownership of the canvas.
    canvas_ = new Canvas(model, viewModel, store, std::move(actions), this);
    setWidget(canvas_);
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
    connect(&model, &AssetListModel::diffApplied, this, &FileGridView::relayout);
    // Changed data leaves the number of cells alone, so a repaint is enough and no new layout is
    // needed.
    connect(&model, &QAbstractItemModel::dataChanged, canvas_, qOverload<>(&QWidget::update));
    relayout();
}

qint64 FileGridView::columnsForWidth(double width, double itemWidth)
{
    // n columns need n item widths and n - 1 gaps; adding one gap to the width makes that a plain
    // division. For 600 and 180 it is 616 / 196 = 3.14, so 3 columns.
    const double q = (width + 16) / (itemWidth + 16);
    // 2^63: the first value that does not fit; converting it, or anything
    // larger, would be undefined.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(q) || q >= limit || q <= -limit)
        return 1;
    return std::max<qint64>(1, qint64(q));
}

FileCellCanvas& FileGridView::canvas() const
{
    return *canvas_;
}

double FileGridView::gridWidth() const
{
    // The viewport's width leaves out the scroll bar. The result can be negative in a very narrow
    // view, which `relayout` raises to 0.
    return double(viewport()->width()) - 2 * padding;
}

void FileGridView::setItemWidth(double width)
{
    if (itemWidth_ == width)
        return;
    itemWidth_ = width;
    relayout();
}

void FileGridView::relayout()
{
    const qint64 columns = columnsForWidth(gridWidth(), itemWidth_);
    // All three inputs are set before the resize, because `contentHeight` is computed from them.
    canvas_->itemWidth = itemWidth_;
    canvas_->gridWidth = std::max(0.0, gridWidth());
    canvas_->columns = columns;
    canvas_->resize(viewport()->width(), int(std::ceil(canvas_->contentHeight())));
    canvas_->update();
    if (columns != columns_) {
        // Stored before the signal, so a slot that calls `columnCount()` reads the new value.
        columns_ = columns;
        Q_EMIT columnCountChanged(columns);
    }
    if (!laidOutSinceShown_ && isVisible()) {
        // Set before the signal, so a slot that causes another layout does not emit it twice. The
        // visibility test keeps the constructor's layout from counting.
        laidOutSinceShown_ = true;
        Q_EMIT shownLaidOut();
    }
    Q_EMIT visibleAreaChanged();
}

void FileGridView::scrollToItem(const QUuid& id)
{
    const std::optional<qsizetype> index = canvas_->indexOf(id);
    if (!index)
        return;
    const QRectF cell = canvas_->cellRect(*index);
    QScrollBar& bar = *verticalScrollBar();
    const int height = viewport()->height();
    const int top = int(std::floor(cell.top())), bottom = int(std::ceil(cell.bottom()));
    // A cell above the view, or taller than it, is aligned at its top. Otherwise only the hidden
    // part is scrolled in: with a view 500 high at 300, a cell from 700 to 944 ends below 800, so
    // the bar moves to 444.
    if (top < bar.value() || bottom - top > height)
        bar.setValue(top);
    else if (bottom > bar.value() + height)
        bar.setValue(bottom - height);
}

QSet<QUuid> FileGridView::visibleSources() const
{
    if (!isVisible())
        return {};
    // The scroll bar's value is the canvas y at the viewport's top edge, so this is the visible
    // part in canvas coordinates.
    const QRect area(QPoint(0, verticalScrollBar()->value()), viewport()->size());
    return canvas_->sourcesIn(area);
}

void FileGridView::keyPressEvent(QKeyEvent* event)
{
    // Everything but the arrows goes on to the browser and the window;
    // the arrows never scroll.
    if (keys_ && keys_(event))
        event->accept();
    else
        event->ignore();
}

void FileGridView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

void FileGridView::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    // Cleared before the layout, so `shownLaidOut` can be emitted anew each time the view is
    // shown.
    laidOutSinceShown_ = false;
    relayout();
}

void FileGridView::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    Q_EMIT visibleAreaChanged();
}
