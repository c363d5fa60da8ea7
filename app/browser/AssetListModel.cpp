// SPDX-License-Identifier: MIT
#include "AssetListModel.h"

#include "FileRowContent.h"

#include "session/Batch.h"

#include <QScopedValueRollback>
#include <QSet>

// Holds its own copy of the batch's asset sets and turns changes of the batch into row signals for
// the views. A change signal queues one diff, and further signals before it runs are absorbed by
// diffQueued_. The diff takes the batch's list as its target and works on items_ in three passes:
// removals, then inserts and moves, then changed contents, each relying on the state the pass
// before it left. Row lookups and data() read items_, so until the diff runs they answer from the
// older rows.
AssetListModel::AssetListModel(Batch& batch, QObject* parent)
    : QAbstractListModel(parent), batch_(batch), items_(batch.assetSets())
{
    connect(&batch_, &Batch::assetSetsChanged, this, &AssetListModel::scheduleDiff);
}

int AssetListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(items_.size());
}

const AssetSet* AssetListModel::itemAt(int row) const
{
    return row >= 0 && row < items_.size() ? &items_[row] : nullptr;
}

std::optional<int> AssetListModel::rowOf(const QUuid& id) const
{
    for (qsizetype row = 0; row < items_.size(); ++row) {
        if (items_[row].id() == id)
            return int(row);
    }
    return std::nullopt;
}

std::optional<qint64> AssetListModel::estimatedBytes(const AssetSet& item) const
{
    if (item.rejection)
        return std::nullopt;
    return batch_.estimatedOutputBytes(item.source);
}

QVariant AssetListModel::data(const QModelIndex& index, int role) const
{
    const AssetSet* item = index.isValid() ? itemAt(index.row()) : nullptr;
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return item->source.url.fileName();
    case IDRole:
        return item->id();
    case Qt::AccessibleTextRole:
        return FileRowContent::of(*item, estimatedBytes(*item)).accessibleText();
    case Qt::AccessibleDescriptionRole:
        return FileRowContent::of(*item, estimatedBytes(*item)).accessibleDescription();
    default:
        return {};
    }
}

Qt::ItemFlags AssetListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void AssetListModel::scheduleDiff()
{
    if (diffQueued_)
        return;
    diffQueued_ = true;
    QMetaObject::invokeMethod(this, &AssetListModel::applyDiff, Qt::QueuedConnection);
}

void AssetListModel::applyPendingDiff()
{
    if (diffQueued_)
        applyDiff();
}

void AssetListModel::applyDiff()
{
    // A queued call cannot be withdrawn: after applyPendingDiff has done the work it still
    // arrives, and must find nothing to do.
    if (!diffQueued_)
        return;
    // Cleared before any signal goes out, so a change made by a slot during the diff queues
    // another one.
    diffQueued_ = false;
    const QScopedValueRollback<bool> applying(applying_, true);
    // A copy: a slot of a signal below may change the session.
    const QList<AssetSet> next = batch_.assetSets();

    QSet<QUuid> nextIDs;
    nextIDs.reserve(next.size());
    for (const AssetSet& item : next)
        nextIDs.insert(item.id());

    // Removed runs, from the end so earlier rows keep their numbers.
    for (qsizetype last = items_.size() - 1; last >= 0; --last) {
        if (nextIDs.contains(items_[last].id()))
            continue;
        // Grows the run towards the front: when A B C D becomes A D, last is 2, first ends at 1,
        // and rows 1 to 2 go in one signal.
        qsizetype first = last;
        while (first > 0 && !nextIDs.contains(items_[first - 1].id()))
            --first;
        beginRemoveRows({}, int(first), int(last));
        items_.remove(first, last - first + 1);
        endRemoveRows();
        last = first;
    }

    // Inserted runs and moves, front to back.
    QSet<QUuid> present;
    present.reserve(items_.size());
    for (const AssetSet& item : items_)
        present.insert(item.id());
    for (qsizetype row = 0; row < next.size();) {
        const QUuid& id = next[row].id();
        if (row < items_.size() && items_[row].id() == id) {
            ++row;
            continue;
        }
        // The id had no row before: when A D becomes A B C D, row is 1 and end is 3, so rows 1 to
        // 2 are announced and B C is spliced in between.
        if (!present.contains(id)) {
            qsizetype end = row + 1;
            while (end < next.size() && !present.contains(next[end].id()))
                ++end;
            beginInsertRows({}, int(row), int(end - 1));
            QList<AssetSet> merged;
            merged.reserve(items_.size() + (end - row));
            merged.append(items_.mid(0, row));
            merged.append(next.mid(row, end - row));
            merged.append(items_.mid(row));
            items_ = std::move(merged);
            endInsertRows();
            row = end;
            continue;
        }
        qsizetype from = row + 1;
        // Needs no bound while ids are unique: this id has a row, and the rows before `row`
        // already match the target, so it lies further down.
        while (items_[from].id() != id)
            ++from;
        beginMoveRows({}, int(from), int(from), {}, int(row));
        items_.move(from, row);
        endMoveRows();
        ++row;
    }

    // Changed runs.
    for (qsizetype row = 0; row < next.size(); ++row) {
        // Both lists now hold the same ids in the same order, so rows can be compared by position.
        if (items_[row] == next[row])
            continue;
        qsizetype end = row;
        while (end < next.size() && !(items_[end] == next[end])) {
            items_[end] = next[end];
            ++end;
        }
        Q_EMIT dataChanged(index(int(row)), index(int(end - 1)));
        row = end;
    }
    Q_EMIT diffApplied();
}
