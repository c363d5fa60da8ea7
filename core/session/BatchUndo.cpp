// SPDX-License-Identifier: MIT
#include "session/Batch.h"

#include "install/FilePath.h"

#include <QTimer>

#include <filesystem>
#include <system_error>

namespace {

// Takes things back out of the batch: the files of the last convert, one asset, or everything.
// Undo deletes a written file only if its fingerprint still matches the recorded one, then makes
// its output pending so that staging can produce it again. Removing an asset also drops its
// identity, cohort entries, leases and undo records, so the same file can be imported anew. During
// a write, undo and remove do nothing, while clear sets a flag to be acted on later.
QString plural(qint64 n, const QString& word)
{
    return QString::number(n) + QLatin1Char(' ') + word + (n == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

void Batch::undoLastConvert()
{
    if (undoRecords_.isEmpty() || activity_.isWriting)
        return;
    const QList<UndoRecord> records = undoRecords_;
    // Emptied before the first deletion, so the same records can't be undone twice; the loop works
    // on the copy.
    setUndoRecords({});
    qint64 removed = 0;
    qint64 skipped = 0;
    for (const UndoRecord& record : records) {
        const std::filesystem::path path = FilePath::fromURL(record.url);
        const auto now = FileFingerprint::of(path);
        // A file that is gone or was changed after the convert is left alone, so later edits to it
        // aren't lost.
        if (!now || !(*now == record.fingerprint)) {
            ++skipped;
            continue;
        }
        std::error_code error;
        // remove() returns false without an error when the file no longer exists, so both results
        // are checked.
        if (!std::filesystem::remove(path, error) || error) {
            ++skipped;
            continue;
        }
        ++removed;
        writtenFingerprints_.remove(record.outputID);
        returnUndoneOutput(record.outputID);
    }
    // Says something only when files were left: one removed and two skipped reads "Undo removed 1
    // output and skipped 2 changed files."
    if (skipped >= 1)
        postNotice(BatchNotice::Kind::partialUndo,
                   QStringLiteral("Undo removed ") + plural(removed, QStringLiteral("output")) +
                       QStringLiteral(" and skipped ") + plural(skipped, QStringLiteral("changed file")) +
                       QLatin1Char('.'));
    refreshSnippets();
    if (removed >= 1 && !activity_.isPaused)
        startStaging();
}

void Batch::returnUndoneOutput(const QUuid& outputID)
{
    for (qsizetype i = 0; i < assetSets_.size(); ++i) {
        const AssetSet& set = assetSets_[i];
        for (qsizetype k = 0; k < set.outputs.size(); ++k) {
            if (set.outputs[k].id != outputID)
                continue;
            // A plan change since the convert may have edited this output's
            // definition (kept while it was written) or dropped it.
            const QString definitionID = set.outputs[k].definition.id;
            const auto& plan = outputPlan_.outputs();
            const auto current = std::find_if(plan.cbegin(), plan.cend(),
                                              [&](const OutputDefinition& d) { return d.id == definitionID; });
            editAssetSet(i, [&](AssetSet& edited) {
                if (current != plan.cend()) {
                    Output& output = edited.outputs[k];
                    output.definition = *current;
                    output.plannedURL = plannedURL(edited.source, output.id, output.definition);
                    output.state = OutputState::pending();
                    return;
                }
                // The plan no longer has this definition, so the output goes. Ids still present
                // count as covered: if the plan went from A to B and C, and replan has already
                // added those two, dropping A adds nothing.
                edited.outputs.removeAt(k);
                QSet<QString> covered;
                for (const Output& output : edited.outputs)
                    covered.insert(output.definition.id);
                edited.outputs.append(outputsForMissingDefinitions(edited.source, covered));
            });
            return;
        }
    }
}

// The id is taken by value, so it stays valid even if the caller passes the one stored in the set
// that is erased here.
void Batch::remove(QUuid assetID)
{
    if (activity_.isWriting)
        return;
    const qsizetype index = indexOfAsset(assetID);
    if (index < 0)
        return;
    const bool wasRunning = static_cast<bool>(runTask_);
    if (wasRunning) {
        // The whole run stops, not just this asset's job. The other outputs return to pending and
        // are staged again at the end.
        cancelRun();
        returnStagingToPending();
    }
    for (const Output& output : assetSets_[index].outputs) {
        deleteStagedFile(output.id);
        writtenFingerprints_.remove(output.id);
        originalFingerprints_.remove(output.id);
    }
    for (auto it = identities_.begin(); it != identities_.end();) {
        if (it.value() == assetID)
            it = identities_.erase(it);
        else
            ++it;
    }
    QList<AssetSet> sets = assetSets_;
    sets.removeAt(index);
    setAssetSets(std::move(sets));

    for (auto it = cohorts_.begin(); it != cohorts_.end();) {
        it->assetIDs.remove(assetID);
        if (it->assetIDs.isEmpty())
            it = cohorts_.erase(it);
        else
            ++it;
    }
    releaseLeases(assetID);
    QSet<QUuid> remaining;
    for (const AssetSet& set : std::as_const(assetSets_))
        for (const Output& output : set.outputs)
            remaining.insert(output.id);
    QList<UndoRecord> kept = undoRecords_;
    // Forgets only the means to undo; files already written for this asset stay on disk.
    kept.removeIf([&](const UndoRecord& record) { return !remaining.contains(record.outputID); });
    // Records left for other items keep the notice's Undo.
    if (kept.isEmpty() && !undoRecords_.isEmpty())
        setUndoRecords({});
    else
        undoRecords_ = std::move(kept);
    refreshSnippets();
    if (wasRunning && !activity_.isPaused)
        startStaging();
}

void Batch::releaseLeases(const QUuid& assetID)
{
    // Goes backwards, because removeAt shifts only entries that were already visited.
    for (qsizetype i = leases_.size() - 1; i >= 0; --i) {
        AccessLease& lease = leases_[i];
        if (!lease.assetIDs.contains(assetID))
            continue;
        lease.assetIDs.remove(assetID);
        if (lease.assetIDs.isEmpty()) {
            if (lease.didStart)
                access_->stopAccessing(lease.url);
            leases_.removeAt(i);
        }
    }
}

void Batch::clear()
{
    if (activity_.isWriting) {
        shouldClearAfterWriting_ = true;
        return;
    }
    cancelRun();
    convertTask_ = false;
    if (planTask_)
        planTask_->stop();

    // Deletes staged files only; converted files at their destination are not touched.
    for (const StagedArtifact& artifact : std::as_const(artifacts_)) {
        std::error_code ignored;
        std::filesystem::remove(FilePath::fromURL(artifact.url), ignored);
    }
    artifacts_.clear();
    identities_.clear();
    cohorts_.clear();
    setUndoRecords({});
    pendingPlanChanges_.clear();
    writtenFingerprints_.clear();
    originalFingerprints_.clear();
    shouldClearAfterWriting_ = false;
    setOverwriteRequest(std::nullopt);
    setAccessRequest(std::nullopt);
    for (const AccessLease& lease : std::as_const(leases_)) {
        if (lease.didStart)
            access_->stopAccessing(lease.url);
    }
    leases_.clear();
    setAssetSets({});
    // Also lifts a pause, so the next import into the empty batch starts staging by itself.
    setActivity(BatchActivity{0, false, false});
    scheduleFreedMemoryRelease();
}

// An id that matches no notice leaves the list as it was.
void Batch::dismissNotice(const QUuid& noticeID)
{
    QList<BatchNotice> kept = notices_;
    kept.removeIf([&](const BatchNotice& notice) { return notice.id == noticeID; });
    setNotices(std::move(kept));
}
