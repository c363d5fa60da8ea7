// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include "model/AssetSet.h"

class QPainter;

// The captioned status of an item under its file name: the phase symbol,
// then the status summary in at most two lines (both always reserved),
// orange when an output failed. The tooltip is the status description.
class FileStatusLabel final : public QWidget {
    Q_OBJECT

public:
    explicit FileStatusLabel(QWidget* parent = nullptr);

    const AssetSet& item() const { return item_; }
    void setItem(const AssetSet& item);

    // The symbol's name: the triangle when an output failed, else by phase.
    static QString symbolName(const AssetSet& item);
    // Whether the label is drawn in orange.
    static bool showsFailure(const AssetSet& item);
    // Two caption lines.
    static int reservedHeight(const QFont& base);
    // The one drawing of the label, also used by the grid's delegates:
    // `rect` in the painter's coordinates, text in the caption form of
    // `base`.
    static void paint(QPainter& painter, const QRectF& rect, const AssetSet& item, const QFont& base,
                      const QPalette& palette);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AssetSet item_;
};
