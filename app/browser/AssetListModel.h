// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QUuid>

#include "model/AssetSet.h"

#include <optional>

class Batch;

// The session's items as a list model, in the session's order. Keeps its
// own copy and follows the session by diffing by id: removed runs, inserted
// runs, moves and changed rows, never a reset, so views keep their
// selection, current row and scroll position. Changes that arrive together
// (a plan change rewrites every item one by one) are applied as one diff on
// the next iteration of the event loop. Main thread only.
class AssetListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { IDRole = Qt::UserRole + 1 };

    explicit AssetListModel(Batch& batch, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const QList<AssetSet>& items() const { return items_; }
    // Null outside the rows.
    const AssetSet* itemAt(int row) const;
    std::optional<int> rowOf(const QUuid& id) const;
    // The session's estimate of the item's planned outputs; none for a
    // rejected item.
    std::optional<qint64> estimatedBytes(const AssetSet& item) const;
    Batch& batch() const { return batch_; }

    // True while a diff is being applied: selection changes then come from
    // the model, not from the user.
    bool isApplyingDiff() const { return applying_; }
    // True while the session has changed and the rows have not yet.
    bool hasPendingDiff() const { return diffQueued_; }
    // Applies a queued diff now.
    void applyPendingDiff();

Q_SIGNALS:
    void diffApplied();

private:
    void scheduleDiff();
    void applyDiff();

    Batch& batch_;
    QList<AssetSet> items_;
    bool diffQueued_ = false;
    bool applying_ = false;
};
