// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>

#include "FileRowContent.h"
#include "NumericTextTransition.h"

#include "model/AssetSet.h"

#include <functional>
#include <optional>

class ReduceMotion;
class ThumbnailStore;

// One row of the list of items: a small thumbnail (or the symbol of the
// source's kind), the file name over its pixel size and frame count, and
// at the trailing edge what the item's outputs amount to so far, by phase.
// Everything shown comes from the item's `FileRowContent`; the delegate
// only lays it out and paints it. It keeps no state of the items beyond
// what its animations need: one timer drives the spinners on screen and
// the cross-fade of a row whose phase changed.
class FileRowView final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int rowHeight = 42;
    static constexpr int thumbnailSide = 36;

    // `thumbnails` and `reduceMotion` may be null (no pictures, full motion);
    // both outlive the delegate.
    FileRowView(ThumbnailStore* thumbnails, const ReduceMotion* reduceMotion, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The tooltip of the part of the row under `position` (viewport
    // coordinates), as plain text; none over parts without one.
    std::optional<QString> helpAt(const QStyleOptionViewItem& option, const QModelIndex& index,
                                  const QPoint& position) const;

    // Whether any row is animating now (a spinner or a cross-fade).
    bool isAnimating() const { return ticker_.isActive(); }
    // Whether the item's row was last painted mid cross-fade.
    bool isCrossFading(const QUuid& id) const { return fades_.value(id).fadeStartMs >= 0; }
    // Whether the item's row was last painted mid roll of its new size or saving.
    bool isRollingSizes(const QUuid& id) const;

private:
    using Content = FileRowContent;
    using Trailing = FileRowContent::Trailing;
    using SizeComparison = FileRowContent::SizeComparison;
    struct Piece;
    // A size text rolling to its new value.
    struct Roll {
        NumericTextTransition text;
        qint64 startMs = -1;
    };
    struct Fade {
        AssetSetPhase phase;
        Content content;
        qint64 lastPaintMs = 0;
        qint64 fadeStartMs = -1;
        Content from;
        Roll newSize;
        Roll saving;
    };

    // The width a text piece is drawn at while it rolls; none for its own.
    using DrawnWidth = std::function<std::optional<double>(const Piece&)>;

    QList<Piece> layout(const Content& content, const QStyleOptionViewItem& option,
                        const DrawnWidth& drawnWidth = {}) const;
    void paintTrailing(QPainter& painter, const QList<Piece>& pieces, double opacity, const Fade* rolls,
                       qint64 now) const;
    // The trailing pieces of the last phase going and those of the new one
    // coming, at eased `progress`.
    void paintCrossFade(QPainter& painter, const QList<Piece>& from, const QList<Piece>& to, double progress,
                        qint64 now) const;
    // The eased progress of `roll` at `now`; 1 when it is not running.
    static double rollProgress(const Roll& roll, qint64 now);
    void tick();

    QPointer<ThumbnailStore> thumbnails_;
    const ReduceMotion* reduceMotion_;
    QElapsedTimer clock_;
    mutable QTimer ticker_;
    mutable QHash<QUuid, Fade> fades_;
    mutable QList<QRect> animatedRects_;
    mutable QPointer<QWidget> animatedViewport_;
};
