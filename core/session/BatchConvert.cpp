// SPDX-License-Identifier: MIT
#include "session/Batch.h"

#include "install/FilePath.h"
#include "model/UrlPath.h"
#include "session/BackgroundWork.h"
#include "session/FileDiscovery.h"
#include "session/FolderPermissions.h"

#include <filesystem>
#include <system_error>

namespace {

const QString nothingWrittenMessage = QStringLiteral("No outputs were written. The staged bytes were kept for retry.");
// The file that replaced an original is gone or changed: removing the
// original now could leave the user with neither.
const QString replacementChangedMessage =
    QStringLiteral("The converted file is missing or was changed, so the original was kept.");

// Adds "s" for every count but 1: 0 gives "0 outputs", 1 gives "1 output", 3 gives "3 outputs".
QString plural(qint64 n, const QString& word)
{
    return QString::number(n) + QLatin1Char(' ') + word + (n == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

// A QSet iterates in no fixed order, so the walk goes over the item list and uses the set only for
// lookup. An id whose output has left the list drops out of the result.
QList<QUuid> Batch::inListOrder(const QSet<QUuid>& outputIDs) const
{
    QList<QUuid> ordered;
    for (const AssetSet& set : assetSets_) {
        for (const Output& output : set.outputs) {
            if (outputIDs.contains(output.id))
                ordered.append(output.id);
        }
    }
    return ordered;
}

// Under an overwrite destination this only posts a request; nothing is written until
// confirmOverwrite is called with that request's id. Any other destination goes straight to
// convert.
void Batch::convertStaged()
{
    QSet<QUuid> staged;
    for (const AssetSet& set : assetSets_) {
        for (const Output& output : set.outputs) {
            if (output.isStaged())
                staged.insert(output.id);
        }
    }
    if (staged.isEmpty() || activity_.isWriting)
        return;
    if (outputPlan_.destination().kind() == OutputDestination::Kind::overwrite) {
        setOverwriteRequest(OverwriteRequest{QUuid::createUuid(), staged});
        return;
    }
    convert(staged);
}

void Batch::confirmOverwrite(const QUuid& requestID)
{
    // An answer counts only for the request now open, so a late answer to one since replaced or
    // dismissed does nothing.
    if (!overwriteRequest_ || overwriteRequest_->id != requestID)
        return;
    // Copied first, because clearing the request destroys the set it holds.
    const QSet<QUuid> ids = overwriteRequest_->outputIDs;
    setOverwriteRequest(std::nullopt);
    convert(ids);
}

void Batch::dismissOverwriteRequest()
{
    setOverwriteRequest(std::nullopt);
}

void Batch::dismissAccessRequest()
{
    setAccessRequest(std::nullopt);
}

// Snapshots the inputs and marks them as writing on the main thread, installs them one after
// another on a pool thread, then hands one attempt per input to finishConvert back on the main
// thread.
void Batch::convert(const QSet<QUuid>& outputIDs)
{
    // One install at a time: a call made while another runs is dropped, not queued.
    if (convertTask_ || activity_.isWriting)
        return;
    // List order, so that free names, results and notices come out the same
    // every time.
    QList<InstallInput> inputs;
    QSet<QUuid> ids;
    for (const QUuid& id : inListOrder(outputIDs)) {
        // An id without a staged artifact has nothing to install and is passed over. Each input
        // carries its own copy of the artifact and the plan, so the worker reads no session state
        // and a later plan change cannot alter an install under way.
        if (auto it = artifacts_.constFind(id); it != artifacts_.constEnd()) {
            inputs.append(InstallInput{id, *it, outputPlan_});
            ids.insert(id);
        }
    }
    if (inputs.isEmpty())
        return;
    markWriting(ids);
    editActivity([](BatchActivity& activity) { activity.isWriting = true; });
    setOverwriteRequest(std::nullopt);
    convertTask_ = true;
    // A new flag for each install, so a stop asked of one never carries over to the next. The
    // worker shares ownership, which keeps the flag valid even if the session goes first.
    installStop_ = std::make_shared<std::atomic_bool>(false);

    // clang-format off
    BackgroundWork::run(*QThreadPool::globalInstance(), this, [inputs, stop = installStop_] {
        QList<InstallAttempt> attempts;
        for (const InstallInput& input : inputs) {
            // Read only between files, so a file being written is always finished. The rest still
            // get an attempt each, or they would stay in the writing state: with three inputs and
            // a stop during the second, the first two have their usual results and the third is
            // NotWritten.
            if (stop->load()) {
                attempts.append(InstallAttempt{input.outputID, NotWritten{}});
                continue;
            }
            // Last thing before writing: the staged bytes stand only for the
            // source as it was when staged, and must never replace or outlive
            // a newer version of it.
            const auto now = FileFingerprint::ofTarget(FilePath::fromURL(input.artifact.sourceURL));
            // Both sides are optionals: a source that can't be fingerprinted now, or an artifact
            // that recorded no fingerprint, counts as changed.
            if (!now || now != input.artifact.sourceFingerprint) {
                // A changed source is staged again only when the destination leaves it in place.
                // Under overwrite, or when the source is gone, the output fails instead and waits
                // for the user to retry.
                if (now && input.plan.destination().kind() != OutputDestination::Kind::overwrite)
                    attempts.append(InstallAttempt{input.outputID, Restage{}});
                else
                    attempts.append(
                        InstallAttempt{input.outputID, DorvError::sourceChanged(input.artifact.sourceURL)});
                continue;
            }
            // Caught per file, so one failure neither stops the files after it nor loses the
            // attempts already gathered.
            try {
                attempts.append(InstallAttempt{input.outputID,
                                               NamingEngine::install(input.artifact.url, input.artifact.sourceURL,
                                                                     input.artifact.definition, input.plan)});
            } catch (...) {
                attempts.append(InstallAttempt{input.outputID, DorvError::wrapping(std::current_exception())});
            }
        }
        return attempts;
    }, BackgroundWork::neverSuperseded, [this, inputs](BackgroundWork::Outcome<QList<InstallAttempt>> attempts) {
        if (attempts) {
            finishConvert(*attempts);
            return;
        }
        // Failed part way: what each file became is unknown, so each tells the error.
        QList<InstallAttempt> failed;
        for (const InstallInput& input : inputs)
            failed.append(InstallAttempt{input.outputID, attempts.error()});
        finishConvert(failed);
    });
    // clang-format on
}

void Batch::stopWritingAfterCurrentFile()
{
    // The flag of a finished install stays in installStop_, so convertTask_ tells whether one is
    // still running.
    if (convertTask_ && installStop_)
        installStop_->store(true);
}

// The writing state takes its info from the artifact, so an output without one is left as it is.
void Batch::markWriting(const QSet<QUuid>& outputIDs)
{
    editOutputs([&](const Output& output) { return outputIDs.contains(output.id) && artifacts_.contains(output.id); },
                [&](Output& output) { output.state = OutputState::writing(artifacts_.value(output.id).info); });
}

// Turns each attempt into the output's next state, then posts one notice for the whole run, and
// last lets the work that waited for the install go on.
void Batch::finishConvert(const QList<InstallAttempt>& attempts)
{
    // Both flags must fall before the steps below, since convert refuses to start while either is
    // set.
    convertTask_ = false;
    editActivity([](BatchActivity& activity) { activity.isWriting = false; });

    QList<QUrl> installed;
    QList<UndoRecord> records;
    qint64 failures = 0;
    for (const InstallAttempt& attempt : attempts) {
        // An output no longer in the list, or without its artifact, counts as neither installed
        // nor failed.
        const Output* found = findOutput(attempt.outputID);
        if (!found)
            continue;
        auto artifact = artifacts_.constFind(attempt.outputID);
        if (artifact == artifacts_.constEnd())
            continue;
        // A copy, because the branches below change artifacts_ and still read the staged info
        // afterwards.
        const StagedArtifact staged = *artifact;
        const QUuid id = attempt.outputID;
        std::optional<OutputState> state;
        if (std::holds_alternative<NotWritten>(attempt.result)) {
            state = OutputState::staged(staged.info);
        } else if (std::holds_alternative<Restage>(attempt.result)) {
            // Pending again, so the startStaging at the end can stage it from the source as it is
            // now.
            deleteStagedFile(id);
            state = OutputState::pending();
        } else if (const auto* error = std::get_if<DorvError>(&attempt.result)) {
            ++failures;
            if (error->as<DorvError::SourceChanged>()) {
                // Bytes of a version of the source that is gone: a retry
                // stages it again, never installs them.
                deleteStagedFile(id);
                state = OutputState::failed(makeFailure(*error, OutputFailure::Phase::writing, false, id));
            } else {
                // Keeps the staged info in the failed state, which lets retryFailed install the
                // same bytes without encoding again.
                state = OutputState::failed(makeFailure(*error, OutputFailure::Phase::writing, true, id), staged.info);
            }
        } else {
            const InstalledOutput& done = std::get<InstalledOutput>(attempt.result);
            const WrittenOutputInfo info{done.url, staged.info.byteCount, staged.info.pixelWidth,
                                         staged.info.pixelHeight};
            installed.append(done.url);
            setArtifact(std::nullopt, id);
            writtenFingerprints_.insert(id, done.fingerprint);
            // When only the removal of the original failed, the new file is in place: the output
            // counts as installed, not as a failure, and retryFailed later tries just the removal.
            if (!done.sourceRemovalFailure) {
                state = OutputState::written(info);
            } else {
                if (staged.sourceFingerprint)
                    originalFingerprints_.insert(id, *staged.sourceFingerprint);
                state = OutputState::needsOriginalRemoval(
                    info,
                    makeFailure(*done.sourceRemovalFailure, OutputFailure::Phase::removingOverwrittenInput, false, id));
            }
            if (done.undoable)
                records.append(UndoRecord{id, done.url, done.fingerprint});
        }
        editOutputs([&](const Output& output) { return output.id == id; },
                    [&](Output& output) { output.state = *state; });
    }

    // Only after the loop, when every output has its final state: makeFailure may have raised a
    // request on the way, and it must stay while one of its outputs is failed.
    clearAnsweredAccessRequest();

    const qint64 count = installed.size();
    // Undo records are replaced only when something was installed, so a run that wrote nothing
    // leaves the earlier undo in place. Three installed and one failed reads "Converted 3 outputs;
    // 1 failed."
    if (count >= 1) {
        const bool undoable = !records.isEmpty();
        setUndoRecords(std::move(records));
        QString message = QStringLiteral("Converted ") + plural(count, QStringLiteral("output"));
        if (failures >= 1)
            message += QStringLiteral("; ") + QString::number(failures) + QStringLiteral(" failed.");
        else
            message += QLatin1Char('.');
        postNotice(BatchNotice::Kind::convertFinished, message, installed, undoable);
    } else if (failures >= 1) {
        postNotice(BatchNotice::Kind::failure, nothingWrittenMessage);
    }

    // The list is emptied before the loop, so a change that apply puts back into it can't disturb
    // the iteration.
    const QList<OutputPlan::Change> queued = std::exchange(pendingPlanChanges_, {});
    for (const OutputPlan::Change& change : queued)
        apply(change);

    // The flag is reset first so that it acts once; the return skips snippets and staging for a
    // list that was just cleared.
    if (shouldClearAfterWriting_) {
        shouldClearAfterWriting_ = false;
        clear();
        return;
    }
    refreshSnippets();
    convertReadyCohorts();
    startStaging();
}

// Does more than build the value: a denied write also raises or widens the access request for the
// folder holding the file.
OutputFailure Batch::makeFailure(const DorvError& error, OutputFailure::Phase phase, bool stagedBytesAvailable,
                                 const QUuid& outputID)
{
    std::optional<QUrl> deniedFolder;
    if (const auto* denied = error.as<DorvError::WriteDenied>())
        deniedFolder = UrlPath::deletingLastPathComponent(denied->url);
    if (deniedFolder) {
        // Denials in the same folder gather in one request, so two refused files there ask once
        // with both ids; a denial in another folder replaces the request. The id is new each time,
        // so an answer to the earlier request no longer matches.
        QSet<QUuid> ids{outputID};
        if (accessRequest_ &&
            FileDiscovery::standardized(accessRequest_->folder) == FileDiscovery::standardized(*deniedFolder))
            ids.unite(accessRequest_->outputIDs);
        setAccessRequest(
            AccessRequest{QUuid::createUuid(), *deniedFolder, ids, FolderPermissions::refuseWriting(*deniedFolder)});
    }
    return OutputFailure{phase, error.errorDescription(), true, stagedBytesAvailable, deniedFolder};
}

void Batch::clearAnsweredAccessRequest()
{
    if (!accessRequest_)
        return;
    // One output still failed keeps the request open. An output that has left the list doesn't.
    for (const QUuid& id : accessRequest_->outputIDs) {
        const Output* output = findOutput(id);
        if (output && output->state.is<OutputState::Failed>())
            return;
    }
    setAccessRequest(std::nullopt);
}

// Sends each retryable output one of three ways: back to staged and installed again, back to
// pending and encoded again, or, when only the original was left behind, another try at removing
// it.
void Batch::retryFailed()
{
    if (!canRetryFailed())
        return;
    QSet<QUuid> toConvert;
    bool madePending = false;
    for (qsizetype i = 0; i < assetSets_.size(); ++i) {
        const QUrl sourceURL = assetSets_[i].source.url;
        for (qsizetype k = 0; k < assetSets_[i].outputs.size(); ++k) {
            // A copy, so that the pointers into its state taken below stay valid while the list is
            // edited.
            const Output output = assetSets_[i].outputs[k];
            std::optional<OutputState> next;
            if (const auto* failed = output.state.as<OutputState::Failed>()) {
                if (!failed->failure.retryable)
                    continue;
                // Reusing the bytes takes both the info in the state and the artifact itself. A
                // denied write has them and is converted again; a changed source has neither and
                // goes back to pending.
                if (failed->failure.phase != OutputFailure::Phase::staging && failed->staged &&
                    artifacts_.contains(output.id)) {
                    next = OutputState::staged(*failed->staged);
                    toConvert.insert(output.id);
                } else {
                    next = OutputState::pending();
                    madePending = true;
                }
            } else if (const auto* removal = output.state.as<OutputState::NeedsOriginalRemoval>()) {
                if (!removal->failure.retryable)
                    continue;
                // The original is deleted only if the file that replaced it is still exactly as
                // installed and the original is still the version that was staged. Failing either
                // check makes the failure final, as retryable becomes false.
                const auto recorded = writtenFingerprints_.constFind(output.id);
                const auto now = FileFingerprint::of(FilePath::fromURL(removal->info.url));
                const auto original = originalFingerprints_.constFind(output.id);
                const auto originalNow = FileFingerprint::ofTarget(FilePath::fromURL(sourceURL));
                if (recorded == writtenFingerprints_.constEnd() || !now || !(*now == *recorded)) {
                    next = OutputState::needsOriginalRemoval(
                        removal->info, OutputFailure{OutputFailure::Phase::removingOverwrittenInput,
                                                     replacementChangedMessage, false, false, std::nullopt});
                } else if (originalNow &&
                           (original == originalFingerprints_.constEnd() || !(*originalNow == *original))) {
                    next = OutputState::needsOriginalRemoval(
                        removal->info, OutputFailure{OutputFailure::Phase::removingOverwrittenInput,
                                                     DorvError::sourceChanged(sourceURL).errorDescription(), false,
                                                     false, std::nullopt});
                } else {
                    std::error_code error;
                    // With an error code, removing a file that doesn't exist is no error, so an
                    // original already gone makes the output written.
                    std::filesystem::remove(FilePath::fromURL(sourceURL), error);
                    if (!error)
                        next = OutputState::written(removal->info);
                    else
                        next = OutputState::needsOriginalRemoval(
                            removal->info,
                            OutputFailure{OutputFailure::Phase::removingOverwrittenInput,
                                          NamingEngine::mapFileError(error, sourceURL).errorDescription(), true, false,
                                          std::nullopt});
                }
            }
            if (next)
                editAssetSet(i, [&](AssetSet& set) { set.outputs[k].state = *next; });
        }
    }
    refreshSnippets();
    // While paused, the outputs stay pending and no run is started here.
    if (madePending && !activity_.isPaused)
        startStaging();
    // A retry under overwrite asks for confirmation again, as the first convert did.
    if (!toConvert.isEmpty()) {
        if (outputPlan_.destination().kind() == OutputDestination::Kind::overwrite)
            setOverwriteRequest(OverwriteRequest{QUuid::createUuid(), toConvert});
        else
            convert(toConvert);
    }
}

void Batch::grantFolderAccess(const QUrl& folder, const QUuid& requestID)
{
    if (!accessRequest_ || accessRequest_->id != requestID)
        return;
    // Access is opened before the retry, whose install needs it. The request is cleared first too;
    // if writing is still refused, finishConvert raises a new one.
    grants_->open(folder);
    persistence_.rememberGrantedFolder(folder);
    setAccessRequest(std::nullopt);
    retryFailed();
}

void Batch::setExportFolder(const QUrl& folder)
{
    // Opened before the plan changes, so that work the new destination sets off already has access
    // to the folder.
    grants_->open(folder);
    apply(OutputPlan::Change::setDestination(OutputDestination::folder(folder)));
}
