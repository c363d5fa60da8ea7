// SPDX-License-Identifier: MIT
#pragma once

#include "encoders/EncoderRegistry.h"
#include "install/FileFingerprint.h"
#include "install/NamingEngine.h"
#include "model/AssetSet.h"
#include "model/AccessRequest.h"
#include "model/BatchActivity.h"
#include "model/BatchNotice.h"
#include "model/BatchTotals.h"
#include "model/DorvError.h"
#include "model/ImportBehavior.h"
#include "model/ImportOutcome.h"
#include "model/OutputPlan.h"
#include "model/OverwriteRequest.h"
#include "model/SnippetOutput.h"
#include "model/SourceImage.h"
#include "persistence/BatchPersistence.h"
#include "session/AccessGrants.h"
#include "session/FileIdentity.h"
#include "session/SecurityScopedAccess.h"
#include "staging/BatchEvent.h"
#include "staging/BatchRunning.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <atomic>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class BatchEventStream;
class QTimer;

// The session: the plan, the imported items and their outputs, what the
// session is doing, its notices and the two requests the interface answers.
// Lives on the main thread; every command returns nothing and reports only
// through the observed properties, each with its own change signal.
//
// Observation: assigning a whole observed value notifies only when it
// differs from the stored one; an in-place edit of part of one (a field of
// the plan, an item, the outputs of an item, a notice appended) always
// notifies, also when it leaves the value as it was.
//
// Background work (the import scan, staging runs, installs) never touches
// the session; its results come back to the main thread and are dropped
// when the session is gone or the run they belong to was cancelled.
class Batch : public QObject {
    Q_OBJECT

public:
    // The delay between a plan change and the restart of staging.
    static constexpr std::chrono::milliseconds defaultPlanDebounce{180};

    // As the app runs it: purges earlier staging folders, makes this session's
    // folder, reads the plan from the user's settings (else `fallbackPlan`)
    // and builds its own staging pipeline and queue.
    Batch(const OutputPlan& fallbackPlan, EncoderRegistry registry, QObject* parent = nullptr);

    // Full form. `access` starts and ends access to the user's files and
    // folders.
    Batch(OutputPlan plan, std::shared_ptr<BatchRunning> runner, EncoderRegistry registry,
          std::filesystem::path stagingDirectory, BatchPersistence persistence, std::chrono::milliseconds planDebounce,
          std::shared_ptr<SecurityScopedAccess> access = SecurityScopedAccess::system(), QObject* parent = nullptr);

    ~Batch() override;

    // The staging queue's job window for this many active processors: the
    // larger of 2 and one less than the count.
    static qint64 maxConcurrentJobs(qint64 activeProcessors);

    // Observed properties.
    const OutputPlan& outputPlan() const { return outputPlan_; }
    const QList<AssetSet>& assetSets() const { return assetSets_; }
    const BatchActivity& activity() const { return activity_; }
    const QList<BatchNotice>& notices() const { return notices_; }
    const std::optional<AccessRequest>& accessRequest() const { return accessRequest_; }
    const std::optional<OverwriteRequest>& overwriteRequest() const { return overwriteRequest_; }
    const std::optional<ImportOutcome>& lastImport() const { return lastImport_; }

    // Queries: computed afresh on each call.
    bool isProcessing() const;
    bool canConvert() const;
    bool canUndo() const;
    bool canRetryFailed() const;
    bool isStaging() const;
    QSet<OutputDestination::Kind> allowedDestinationKinds() const;
    // Asks the engine, on this thread, whether it is available.
    bool supportsAutomaticQuality() const;
    QString qualityLabel() const;
    EncoderAvailability encoderAvailability() const;
    QString planSummary() const;
    std::optional<qint64> estimatedOutputBytes(const SourceImage& source) const;
    BatchTotals totals() const;
    std::optional<QUrl> previewURL(const QUuid& outputID) const;

    const AccessGrants& grants() const { return *grants_; }

    // Plan changes: the only way the plan is edited.
    void apply(const OutputPlan::Change& change);

    // Import: returns at once; the items arrive when the scan ends.
    void importURLs(const QList<QUrl>& urls, ImportBehavior behavior);

    // Staging.
    void prioritize(const QUuid& assetID);
    void cancelEncoding();
    void resumeEncoding();
    // The end of the session, before the process exits: ends the current run
    // and waits up to `bound` for the runner's work. Work still going at the
    // bound (an encoder that never returns) can only write into the session's
    // staging folder, so the folder is removed then and the answer is false.
    bool endStaging(std::chrono::milliseconds bound);

    // Convert, retry and the two requests.
    void convertStaged();
    void confirmOverwrite(const QUuid& requestID);
    void dismissOverwriteRequest();
    void retryFailed();
    void grantFolderAccess(const QUrl& folder, const QUuid& requestID);
    void setExportFolder(const QUrl& folder);
    void dismissAccessRequest();

    // Taking work back.
    void undoLastConvert();
    // By value: callers pass ids read from assetSets(), which removal rewrites.
    void remove(QUuid assetID);
    void clear();
    void dismissNotice(const QUuid& noticeID);
    // Ends the install under way once the file being written is in place;
    // the outputs not yet written stay staged. For a session that must end
    // soon (a logout).
    void stopWritingAfterCurrentFile();
    // A failure of the interface's own that the user must hear of, posted
    // as a notice like the session's.
    void postFailureNotice(const QString& message);

    // Rebuilds the HTML snippet of every item from its outputs' states.
    void refreshSnippets();
    // The same for the items with these ids only: for a change that touched
    // only those, as a staging event does.
    void refreshSnippets(const QSet<QUuid>& assetIDs);

Q_SIGNALS:
    void outputPlanChanged();
    void assetSetsChanged();
    void activityChanged();
    void noticesChanged();
    void accessRequestChanged();
    void overwriteRequestChanged();
    void lastImportChanged();

private:
    struct ImportCohort {
        QUuid id;
        QSet<QUuid> assetIDs;
        ImportBehavior behavior = ImportBehavior::stageOnly;
    };
    struct UndoRecord {
        QUuid outputID;
        QUrl url;
        FileFingerprint fingerprint;
    };
    struct AccessLease {
        QUuid id;
        QUrl url;
        QSet<QUuid> assetIDs;
        bool didStart = false;
    };
    struct StagedArtifact {
        QUrl url;
        QUrl sourceURL;
        OutputDefinition definition;
        StagedOutputInfo info;
        // The source the staged bytes were made from; see EncodeResult.
        std::optional<FileFingerprint> sourceFingerprint;
    };
    struct ImportRoot {
        QUrl url;
        bool didStart = false;
    };

public:
    // One result of the background import scan.
    struct ImportedSource {
        FileIdentity identity;
        SourceImage source;
    };
    // Not installed: the source changed since staging, under a destination
    // that leaves it in place, so it is staged again from what it is now.
    // Left for later: the install was asked to stop before this file.
    struct NotWritten {
        bool operator==(const NotWritten&) const = default;
    };
    struct Restage {
        bool operator==(const Restage&) const = default;
    };
    // How one staged file's install ended.
    struct InstallAttempt {
        QUuid outputID;
        std::variant<InstalledOutput, DorvError, Restage, NotWritten> result;
    };

private:
    struct InstallInput {
        QUuid outputID;
        StagedArtifact artifact;
        OutputPlan plan;
    };

    // A session folder of the usual form in this user's staging root, for
    // when none could be made; it is created later, or never when the root
    // is refused.
    static std::filesystem::path fallbackStagingDirectory();
    static std::filesystem::path everydayStagingDirectory();

    // Observed setters: store, and notify only when the value differs.
    void setOutputPlan(OutputPlan plan);
    void setAssetSets(QList<AssetSet> sets);
    void setActivity(BatchActivity activity);
    void setNotices(QList<BatchNotice> notices);
    void setAccessRequest(std::optional<AccessRequest> request);
    // The access request is answered once none of its outputs is failed.
    void clearAnsweredAccessRequest();
    void setOverwriteRequest(std::optional<OverwriteRequest> request);
    void setLastImport(std::optional<ImportOutcome> outcome);

    // In-place edits: always notify.
    template <class Edit> void editActivity(Edit edit)
    {
        edit(activity_);
        Q_EMIT activityChanged();
    }
    template <class Edit> void editAssetSet(qsizetype index, Edit edit)
    {
        edit(assetSets_[index]);
        Q_EMIT assetSetsChanged();
    }
    // Calls `edit` on every output for which `match` holds; one notice of
    // change per item edited.
    template <class Match, class Edit> void editOutputs(Match match, Edit edit)
    {
        for (qsizetype i = 0; i < assetSets_.size(); ++i) {
            bool touched = false;
            for (Output& output : assetSets_[i].outputs) {
                if (match(output)) {
                    edit(output);
                    touched = true;
                }
            }
            if (touched)
                Q_EMIT assetSetsChanged();
        }
    }
    // An instant-convert import staged only, because overwrite asks first.
    void postStagedOnlyNotice();
    void postNotice(BatchNotice::Kind kind, const QString& message, QList<QUrl> revealURLs = {}, bool undoable = false);
    // Undo acts on the current records only: once they are replaced or
    // dropped, no earlier notice may offer it.
    void setUndoRecords(QList<UndoRecord> records);

    // Where `output` would be written under the current plan.
    QUrl plannedURL(const SourceImage& source, const QUuid& outputID, const OutputDefinition& definition) const;
    std::optional<SnippetOutput> snippetOutput(const Output& output, bool finalNames) const;
    void rebuildSnippet(AssetSet& set);
    const Output* findOutput(const QUuid& outputID) const;
    qsizetype indexOfAsset(const QUuid& assetID) const;
    void setArtifact(std::optional<StagedArtifact> artifact, const QUuid& outputID);
    void deleteStagedFile(const QUuid& outputID);
    // Pending outputs of an item for the plan's definitions whose ids are not
    // in `covered`.
    QList<Output> outputsForMissingDefinitions(const SourceImage& source, const QSet<QString>& covered) const;

    // Plan changes.
    void replan();
    void scheduleRestage();
    void updatePlannedURLs();

    // Import.
    void finishImport(const QList<ImportedSource>& imported, const QList<ImportRoot>& roots, const QUuid& importID,
                      ImportBehavior behavior, qint64 urlCount);
    QList<Output> makeOutputs(const SourceImage& source) const;

    // Staging runs.
    void startStaging();
    // Fails the outputs of `jobs` with the staging folder's refusal.
    void failRefusedStaging(const QList<std::pair<QUuid, EncodeJob>>& jobs);
    void cancelRun();
    void markStaging(const QSet<QUuid>& outputIDs);
    void handleEvent(const BatchEvent& event, qint64 run);
    void runFinished(qint64 run);
    // After the events already queued, so the views have let go of what
    // they showed by then.
    void scheduleFreedMemoryRelease();
    void convertReadyCohorts();
    void returnStagingToPending();

    // Convert.
    void convert(const QSet<QUuid>& outputIDs);
    void markWriting(const QSet<QUuid>& outputIDs);
    void finishConvert(const QList<InstallAttempt>& attempts);
    OutputFailure makeFailure(const DorvError& error, OutputFailure::Phase phase, bool stagedBytesAvailable,
                              const QUuid& outputID);
    // The ids in list order: items, then their outputs.
    QList<QUuid> inListOrder(const QSet<QUuid>& outputIDs) const;

    // Undo, remove and clear.
    void releaseLeases(const QUuid& assetID);
    // Back to pending after an undo, with what the current plan says of the
    // output; an output whose definition left the plan gives way to the
    // plan's outputs the item lacks.
    void returnUndoneOutput(const QUuid& outputID);

    // Observed (fields 1 to 7).
    OutputPlan outputPlan_;
    QList<AssetSet> assetSets_;
    BatchActivity activity_;
    QList<BatchNotice> notices_;
    std::optional<AccessRequest> accessRequest_;
    std::optional<OverwriteRequest> overwriteRequest_;
    std::optional<ImportOutcome> lastImport_;

    std::shared_ptr<BatchRunning> runner_;
    std::filesystem::path stagingDirectory_;
    // Why the staging folder may not be used; every output then fails with it.
    std::optional<QString> stagingRefusal_;
    BatchPersistence persistence_;
    std::chrono::milliseconds planDebounce_;
    // The consumer end of the current staging run; its presence is the run.
    QPointer<BatchEventStream> runTask_;
    // Set from the start of an install until its results are applied.
    bool convertTask_ = false;
    // Set to end the install under way after its current file.
    std::shared_ptr<std::atomic_bool> installStop_;
    QTimer* planTask_ = nullptr;
    qint64 generation_ = 0;
    std::optional<QUuid> priorityAssetID_;
    QHash<FileIdentity, QUuid> identities_;
    QHash<QUuid, StagedArtifact> artifacts_;
    QList<ImportCohort> cohorts_;
    QList<AccessLease> leases_;
    QList<UndoRecord> undoRecords_;
    std::shared_ptr<SecurityScopedAccess> access_;
    std::unique_ptr<AccessGrants> grants_;
    QList<OutputPlan::Change> pendingPlanChanges_;
    EncoderRegistry registry_;
    bool shouldClearAfterWriting_ = false;
    // The file each overwrite install wrote, as it was right after the
    // install, so a retried removal of the original never runs once the new
    // file is gone or changed.
    QHash<QUuid, FileFingerprint> writtenFingerprints_;
    // The original each such install replaced, as it was when staged, so a
    // retried removal never takes a version of it edited since.
    QHash<QUuid, FileFingerprint> originalFingerprints_;
    // Snippets built so far: what tests measure the main thread's work by.
    qint64 snippetBuilds_ = 0;
    // Gives freed memory back to the system once staging is over and on
    // clear (FreedMemory::release; tests count the calls).
    std::function<void()> releaseFreedMemory_;

    friend class BatchTestAccess;
};
