// SPDX-License-Identifier: MIT
#include "session/Batch.h"

#include "model/OutputSpec.h"
#include "staging/BatchEventStream.h"

#include <filesystem>
#include <system_error>

namespace {

// Encodes pending outputs into the staging directory and follows each run to its end. startStaging
// turns pending outputs into jobs for the runner; the stream's events update single outputs, and
// its finish settles leftovers, converts cohorts that are ready and looks for more work. At most
// one run is current, held in runTask_. Every start and every cancel raises generation_, so a
// callback that carries an older number is ignored.
const QString endedEarlyMessage = QStringLiteral("Staging ended before this output completed.");

OutputFailure stagingFailure(const QString& message, bool retryable = true)
{
    return OutputFailure{OutputFailure::Phase::staging, message, retryable, false, std::nullopt};
}

} // namespace

void Batch::startStaging()
{
    // Callers may ask after any change: during a run, a pause or a write this does nothing. Work
    // that turns up during a run is picked up when runFinished calls this again.
    if (runTask_ || activity_.isPaused || activity_.isWriting)
        return;

    QList<std::pair<QUuid, EncodeJob>> jobs;
    for (const AssetSet& set : assetSets_) {
        if (set.rejection)
            continue;
        QList<OutputSpec> specs;
        for (const Output& output : set.outputs) {
            if (output.isPending())
                specs.append(OutputSpec::planned(output.id, output.definition, outputPlan_));
        }
        if (!specs.isEmpty())
            jobs.append({set.id(), EncodeJob{set.id(), set.source, std::move(specs)}});
    }
    if (jobs.isEmpty()) {
        // A cohort may still be waiting although nothing is left to encode, for example when its
        // last outputs have failed.
        convertReadyCohorts();
        return;
    }
    if (stagingRefusal_) {
        failRefusedStaging(jobs);
        return;
    }
    if (priorityAssetID_) {
        // Only the order changes: with C preferred, A, B, C becomes C, A, B. An asset without
        // pending outputs has no job and leaves the order alone.
        for (qsizetype i = 0; i < jobs.size(); ++i) {
            if (jobs[i].first == *priorityAssetID_) {
                jobs.move(i, 0);
                break;
            }
        }
    }

    const qint64 run = ++generation_;
    QSet<QUuid> ids;
    QList<EncodeJob> list;
    for (const auto& [assetID, job] : jobs) {
        for (const OutputSpec& spec : job.specs)
            ids.insert(spec.id);
        list.append(job);
    }
    // Marked before the runner gets the jobs; runFinished relies on this state to find outputs
    // that never got a result.
    markStaging(ids);

    std::unique_ptr<BatchEventStream> stream = runner_->run(std::move(list), stagingDirectory_);
    BatchEventStream* consumer = stream.release();
    // Ownership passes from the unique_ptr to this session as Qt parent. The stream goes earlier
    // through deleteLater, when the run finishes or is cancelled.
    consumer->setParent(this);
    runTask_ = consumer;
    // Bound to this session: the connections end with it, and the run's
    // number keeps the events of a cancelled run out.
    connect(consumer, &BatchEventStream::eventArrived, this,
            [this, run](const BatchEvent& event) { handleEvent(event, run); });
    connect(consumer, &BatchEventStream::finished, this, [this, run] { runFinished(run); });
}

// Settles the jobs without running them. Each output fails with the refusal's text, which also
// stops its cohort from waiting for it.
void Batch::failRefusedStaging(const QList<std::pair<QUuid, EncodeJob>>& jobs)
{
    QSet<QUuid> ids;
    QSet<QUuid> assetIDs;
    for (const auto& entry : jobs) {
        assetIDs.insert(entry.first);
        for (const OutputSpec& spec : entry.second.specs)
            ids.insert(spec.id);
    }
    const OutputFailure failure = stagingFailure(*stagingRefusal_);
    editOutputs([&](const Output& output) { return ids.contains(output.id); },
                [&](Output& output) { output.state = OutputState::failed(failure); });
    refreshSnippets(assetIDs);
    convertReadyCohorts();
}

// Leaves output states alone: outputs stay marked as staging, so a caller that keeps them must
// call returnStagingToPending, as cancelEncoding and remove do.
void Batch::cancelRun()
{
    ++generation_;
    if (runTask_) {
        BatchEventStream* consumer = runTask_.data();
        // Cleared and disconnected before cancel(), so nothing the stream emits while stopping
        // reaches this session as part of a current run.
        runTask_ = nullptr;
        consumer->disconnect(this);
        consumer->cancel();
        consumer->deleteLater();
    }
}

void Batch::cancelEncoding()
{
    if (!isStaging())
        return;
    cancelRun();
    // Paused before the outputs become pending again, so a startStaging call set off by that edit
    // can't begin a new run.
    editActivity([](BatchActivity& activity) { activity.isPaused = true; });
    returnStagingToPending();
}

void Batch::returnStagingToPending()
{
    editOutputs([](const Output& output) { return output.state.is<OutputState::Staging>(); },
                [](Output& output) { output.state = OutputState::pending(); });
}

void Batch::resumeEncoding()
{
    if (!activity_.isPaused)
        return;
    editActivity([](BatchActivity& activity) { activity.isPaused = false; });
    startStaging();
}

// Returns true if all runs ended within the bound. Otherwise the staging folder is removed here,
// as far as that succeeds, and the result is false.
bool Batch::endStaging(std::chrono::milliseconds bound)
{
    cancelRun();
    if (runner_->waitForRuns(bound))
        return true;
    // A refused folder was never this session's own.
    if (!stagingRefusal_) {
        std::error_code ignored;
        std::filesystem::remove_all(stagingDirectory_, ignored);
    }
    return false;
}

// Takes effect at the next startStaging; a run already under way keeps its order.
void Batch::prioritize(const QUuid& assetID)
{
    priorityAssetID_ = assetID;
}

void Batch::markStaging(const QSet<QUuid>& outputIDs)
{
    editOutputs([&](const Output& output) { return outputIDs.contains(output.id); },
                [](Output& output) { output.state = OutputState::staging(); });
}

void Batch::handleEvent(const BatchEvent& event, qint64 run)
{
    if (run != generation_)
        return;
    // Each event touches one item: rebuilding every snippet per event would
    // stall the main thread in a large batch.
    if (const auto* started = std::get_if<BatchEvent::JobStarted>(&event.value)) {
        refreshSnippets({started->jobID});
        return;
    }
    if (const auto* completed = std::get_if<BatchEvent::OutputCompleted>(&event.value)) {
        const EncodeResult& result = completed->result;
        for (qsizetype i = 0; i < assetSets_.size(); ++i) {
            for (qsizetype k = 0; k < assetSets_[i].outputs.size(); ++k) {
                const Output& output = assetSets_[i].outputs[k];
                if (output.id != result.specID)
                    continue;
                const StagedOutputInfo info{result.outputBytes, result.pixelWidth, result.pixelHeight};
                // The artifact is stored before the state changes, so whoever reacts to the staged
                // state can already find the file's record.
                setArtifact(StagedArtifact{result.outputURL, assetSets_[i].source.url, output.definition, info,
                                           result.sourceFingerprint},
                            output.id);
                editAssetSet(i, [&](AssetSet& set) { set.outputs[k].state = OutputState::staged(info); });
                refreshSnippets({assetSets_[i].id()});
                return;
            }
        }
        // No output has this id any more, so the result is dropped.
        return;
    }
    if (const auto* failed = std::get_if<BatchEvent::OutputFailed>(&event.value)) {
        for (qsizetype i = 0; i < assetSets_.size(); ++i) {
            for (qsizetype k = 0; k < assetSets_[i].outputs.size(); ++k) {
                if (assetSets_[i].outputs[k].id != failed->specID)
                    continue;
                editAssetSet(i, [&](AssetSet& set) {
                    set.outputs[k].state = OutputState::failed(
                        stagingFailure(failed->error.errorDescription(), failed->error.isRetryable()));
                });
                refreshSnippets({assetSets_[i].id()});
                return;
            }
        }
    }
}

void Batch::runFinished(qint64 run)
{
    if (run != generation_)
        return;
    // Has to be cleared before startStaging below, which returns at once while a run is set.
    if (runTask_) {
        BatchEventStream* consumer = runTask_.data();
        runTask_ = nullptr;
        consumer->disconnect(this);
        consumer->deleteLater();
    }
    // Whatever is still staging got neither a completed nor a failed event. Left as it is, it
    // would never be picked up again and would hold its cohort back.
    editOutputs([](const Output& output) { return output.state.is<OutputState::Staging>(); },
                [](Output& output) { output.state = OutputState::failed(stagingFailure(endedEarlyMessage)); });
    // All of them, once per run: its change is also how observers learn
    // that the run is over.
    refreshSnippets();
    convertReadyCohorts();
    startStaging();
    // What the run's jobs freed stays with the allocator, unless a new run
    // is about to reuse it.
    if (!runTask_)
        scheduleFreedMemoryRelease();
}

void Batch::scheduleFreedMemoryRelease()
{
    // Queued, so the release runs from the event loop, after the current call has returned and
    // freed its own locals.
    QMetaObject::invokeMethod(
        this, [this] { releaseFreedMemory_(); }, Qt::QueuedConnection);
}

void Batch::convertReadyCohorts()
{
    if (activity_.isWriting)
        return;
    // Takes the first waiting cohort only. A later one that is ready sooner still waits its turn.
    const auto cohort = std::find_if(cohorts_.begin(), cohorts_.end(), [](const ImportCohort& c) {
        return c.behavior == ImportBehavior::convertWhenStaged;
    });
    if (cohort == cohorts_.end())
        return;
    QList<const Output*> gathered;
    for (const AssetSet& set : assetSets_) {
        if (!cohort->assetIDs.contains(set.id()))
            continue;
        for (const Output& output : set.outputs)
            gathered.append(&output);
    }
    // One unsettled output holds back the whole cohort, but a failed one doesn't: with three
    // staged and one failed, the three are converted.
    for (const Output* output : gathered) {
        if (output->state.is<OutputState::Pending>() || output->state.is<OutputState::Staging>())
            return;
    }
    QSet<QUuid> staged;
    for (const Output* output : gathered) {
        if (output->isStaged())
            staged.insert(output->id);
    }
    // Erased before converting, so the same cohort can't start a second convert.
    cohorts_.erase(cohort);
    if (staged.isEmpty())
        return;
    // Checked again here, because the destination may have become overwrite since the import.
    if (outputPlan_.destination().kind() == OutputDestination::Kind::overwrite) {
        postStagedOnlyNotice();
        return;
    }
    convert(staged);
}
