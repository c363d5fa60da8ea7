// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QImage>
#include <QPalette>
#include <QRectF>
#include <QString>

#include "model/AssetSet.h"

#include <functional>

class QPainter;

// The picture of a cell: the thumbnail letterboxed into `rect`, never
// cropped, or the "photo" symbol at `symbolSide`, centred, without one.
namespace CellPicture {
void paint(QPainter& painter, const QRectF& rect, const QImage& thumbnail, double symbolSide, const QPalette& palette);
}

// One item in the grid: its picture as wide as the cell and
// `thumbnailHeight` tall, the file name on one line (the middle elided),
// and its two-line status; tinted and outlined while selected. A value
// made afresh for each cell on screen; the grid hit-tests and calls the
// actions.
struct GridFileCell {
    AssetSet item;
    // Null until the store has one.
    QImage thumbnail;
    double thumbnailHeight = 180;
    bool isSelected = false;
    std::function<void()> select;
    std::function<void()> openPreview;

    static constexpr double padding = 6;
    static constexpr double spacing = 4;
    static constexpr double cornerRadius = 10;

    // The whole cell's height, the same for every item.
    static double height(double thumbnailHeight, const QFont& base);
    // The name's type: a callout, a little under body text.
    static QFont nameFont(const QFont& base);
    // Where the status label sits inside a cell drawn at `rect`.
    static QRectF statusRect(const QRectF& rect, double thumbnailHeight, const QFont& base);

    QString fileName() const { return item.source.url.fileName(); }
    void paint(QPainter& painter, const QRectF& rect, const QFont& base, const QPalette& palette) const;
};

// One item in the gallery's strip: a fixed 120 × 58 picture, the name in
// caption type and the status, 120 wide inside its padding.
struct GalleryThumbnail {
    AssetSet item;
    QImage thumbnail;
    bool isSelected = false;
    std::function<void()> select;
    std::function<void()> openPreview;

    static constexpr double contentWidth = 120;
    static constexpr double pictureHeight = 58;
    static constexpr double padding = 6;
    static constexpr double spacing = 4;
    static constexpr double cornerRadius = 9;

    static double width() { return contentWidth + 2 * padding; }
    static double height(const QFont& base);
    static QRectF statusRect(const QRectF& rect, const QFont& base);

    QString fileName() const { return item.source.url.fileName(); }
    void paint(QPainter& painter, const QRectF& rect, const QFont& base, const QPalette& palette) const;
};
