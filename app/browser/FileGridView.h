// SPDX-License-Identifier: MIT
#pragma once

#include <QScrollArea>

#include "FileCellCanvas.h"

#include <functional>

// The grid mode's scrolling view: cells at least the item width wide in as
// many columns as `columnsForWidth` gives for the width
// inside the 18-point padding, sharing that width, 16 points apart. The
// vertical scroll bar is always shown, so the width, and with it the
// column count, does not flip with the content. Takes only the arrow keys,
// which move the selection, never the scroll position.
class FileGridView final : public QScrollArea {
    Q_OBJECT

public:
    static constexpr double padding = 18;
    static constexpr double gap = 16;

    // How many columns of at least `itemWidth`, 16 apart, fit in `width`;
    // at least 1, also for zero, negative or non-finite inputs.
    static qint64 columnsForWidth(double width, double itemWidth);

    using KeyHandler = std::function<bool(QKeyEvent*)>;

    FileGridView(AssetListModel& model, const BatchViewModel& viewModel, ThumbnailStore& store,
                 FileCellCanvas::Actions actions, KeyHandler keys, QWidget* parent = nullptr);

    FileCellCanvas& canvas() const;

    // The minimum cell width, also each picture's height.
    void setItemWidth(double width);
    qint64 columnCount() const { return columns_; }
    // The width the columns share, inside the padding.
    double gridWidth() const;

    // Scrolls by the least amount that shows the item's whole cell.
    void scrollToItem(const QUuid& id);
    // The sources of the cells on screen.
    QSet<QUuid> visibleSources() const;

Q_SIGNALS:
    void columnCountChanged(qint64 columns);
    // Laid out for the first time since it was shown.
    void shownLaidOut();
    // Scrolled, resized or re-laid out: what is on screen may differ.
    void visibleAreaChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;

private:
    class Canvas;
    void relayout();

    Canvas* canvas_;
    KeyHandler keys_;
    double itemWidth_ = 180;
    qint64 columns_ = 1;
    bool laidOutSinceShown_ = false;
};
