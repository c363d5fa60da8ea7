// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessible>
#include <QHash>
#include <QPoint>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include "model/AssetSet.h"

#include <functional>
#include <optional>
#include <utility>

class AssetListModel;
class BatchViewModel;
class ThumbnailStore;

// A surface of item cells drawn by their own painting, the grid's and the
// gallery strip's: only cells inside the exposed area are built (and so
// ask the store for pictures). A press selects, a double click opens the
// preview, a right click opens the menu and selects nothing; the widget
// accepts no drops and takes no keys (its scroll area or gallery does).
// Each cell is its own accessible element with the file name, the status
// as value, the selected state and a "Preview" action.
class FileCellCanvas : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(const QUuid&)> select;
        std::function<void(const QUuid&)> openPreview;
        // The item's context menu at a global position.
        std::function<void(const QUuid&, const QPoint&)> showMenu;
    };

    FileCellCanvas(AssetListModel& model, const BatchViewModel& viewModel, ThumbnailStore& store, Actions actions,
                   QWidget* focusTarget, QWidget* parent = nullptr);
    ~FileCellCanvas() override;

    qsizetype count() const;
    const AssetSet* itemAt(qsizetype index) const;
    std::optional<qsizetype> indexOf(const QUuid& id) const;
    bool isSelected(const QUuid& id) const;

    // Where the cell of `index` lies, in this widget's coordinates.
    virtual QRectF cellRect(qsizetype index) const = 0;
    // The first and last index whose cells may meet `area`; first > last
    // when none does.
    virtual std::pair<qsizetype, qsizetype> indicesIn(const QRectF& area) const = 0;
    std::optional<qsizetype> indexAt(const QPointF& point) const;
    // The sources of the cells that meet `area`.
    QSet<QUuid> sourcesIn(const QRectF& area) const;

    const Actions& actions() const { return actions_; }
    AssetListModel& model() const { return model_; }
    ThumbnailStore& store() const { return store_; }

    // The cache of the cells' accessible elements, by item id.
    QAccessibleInterface* accessibleCell(qsizetype index) const;

protected:
    virtual void paintCell(QPainter& painter, qsizetype index, const QRectF& rect) = 0;
    // The status label's part of a cell drawn at `rect`.
    virtual QRectF statusRect(const QRectF& cell) const = 0;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    void forgetGoneCells();
    // Tells assistive technology which cells changed their selected state.
    void announceSelection();

    AssetListModel& model_;
    const BatchViewModel& viewModel_;
    ThumbnailStore& store_;
    Actions actions_;
    QWidget* focusTarget_;
    mutable QHash<QUuid, QAccessible::Id> accessibleCells_;
    QSet<QUuid> announcedSelection_;
};
