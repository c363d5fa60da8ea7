// SPDX-License-Identifier: MIT
#include "session/Batch.h"

#include "install/FilePath.h"
#include "model/HTMLSnippet.h"
#include "persistence/UserDefaults.h"
#include "pipeline/ImagePipeline.h"
#include "staging/BatchQueue.h"
#include "staging/TempStore.h"
#include "model/OutputSpec.h"
#include "model/SizeEstimator.h"
#include "staging/BatchEventStream.h"
#include "session/FreedMemory.h"

#include <QLocale>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Used for the replacement plan and for the quality label of a plan without outputs, where it
// reads as 82 percent.
constexpr double fallbackQuality = 0.82;

// The plan the session falls back to when it is given one without outputs.
OutputPlan repairedPlan(OutputPlan plan)
{
    if (plan.outputs().isEmpty())
        return OutputPlan(OutputFormat::avif, fallbackQuality, std::nullopt, QString(), OutputDestination::alongside(),
                          OutputPlan::defaultRememberedMaxDimension);
    // Several outputs cannot all replace one original, so the destination moves beside the source.
    // allowedDestinationKinds offers choices by the same rule.
    if (plan.outputs().size() >= 2 && plan.destination().kind() == OutputDestination::Kind::overwrite)
        plan.setDestination(OutputDestination::alongside());
    return plan;
}

constexpr qint64 maxConcurrentRAWDecodes = 2;

} // namespace

// Removes the staging folders of earlier sessions, then makes this one's.
std::filesystem::path Batch::everydayStagingDirectory()
{
    TempStore::purge();
    try {
        return TempStore::makeSessionDirectory();
    } catch (...) {
        // This path is only a name so far. The constructor creates the folder, and only after
        // TempStore::refusal has accepted it.
        return fallbackStagingDirectory();
    }
}

std::filesystem::path Batch::fallbackStagingDirectory()
{
    // Still in this user's staging root: a root that is not private to the
    // user is refused when the session is made, and nothing is created.
    return TempStore::root() / QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

// Loads the stored plan, with fallbackPlan handed to the loader, and builds the real queue.
// Everything else is left to the other constructor, so plan repair, the staging check and folder
// access work the same for both.
Batch::Batch(const OutputPlan& fallbackPlan, EncoderRegistry registry, QObject* parent)
    : Batch(BatchPersistence(&UserDefaults::standard()).loadPlan(fallbackPlan),
            std::make_shared<BatchQueue>(std::make_shared<const ImagePipeline>(), registry,
                                         maxConcurrentJobs(QThread::idealThreadCount()), maxConcurrentRAWDecodes),
            registry, everydayStagingDirectory(), BatchPersistence(&UserDefaults::standard()), defaultPlanDebounce,
            SecurityScopedAccess::system(), parent)
{
}

// grants_ is built from the member access_, since the parameter has been moved from by then. This
// needs access_ to be declared before grants_ in the class, because members are initialised in
// declaration order, not in the order written here.
Batch::Batch(OutputPlan plan, std::shared_ptr<BatchRunning> runner, EncoderRegistry registry,
             std::filesystem::path stagingDirectory, BatchPersistence persistence,
             std::chrono::milliseconds planDebounce, std::shared_ptr<SecurityScopedAccess> access, QObject* parent)
    : QObject(parent),
      outputPlan_(repairedPlan(std::move(plan))),
      runner_(std::move(runner)),
      stagingDirectory_(std::move(stagingDirectory)),
      persistence_(std::move(persistence)),
      planDebounce_(planDebounce),
      access_(std::move(access)),
      grants_(std::make_unique<AccessGrants>(access_)),
      registry_(std::move(registry)),
      releaseFreedMemory_(FreedMemory::release)
{
    // The shared temporary folder, or a folder another user can reach, would
    // hand the user's images to others: staging fails instead, saying why.
    stagingRefusal_ = TempStore::refusal(stagingDirectory_);
    if (!stagingRefusal_) {
        // An error in creating the folder is dropped here and does not stop construction;
        // stagingRefusal_ records only what TempStore::refusal said.
        std::error_code ignored;
        std::filesystem::create_directories(stagingDirectory_, ignored);
    }

    for (const QUrl& folder : persistence_.grantedFolders()) {
        if (!grants_->isOpen(folder))
            grants_->open(folder);
    }
    // The export folder comes from the plan rather than from the granted list, so it is opened
    // separately. If it is in both, AccessGrants does not start it twice.
    if (auto folder = outputPlan_.destination().folderURL())
        grants_->open(*folder);
}

Batch::~Batch()
{
    // The consumer goes first, so no event reaches a half-destroyed session.
    if (runTask_) {
        // Disconnecting comes before cancelling, so that signals sent by the cancellation or the
        // deletion no longer reach this object.
        runTask_->disconnect(this);
        runTask_->cancel();
        delete runTask_.data();
    }
}

qint64 Batch::maxConcurrentJobs(qint64 activeProcessors)
{
    // Leaves one processor free but never goes below two jobs: 8 processors give 7 jobs, 4 give 3,
    // and 3, 2 or 1 give 2.
    const qint64 n = activeProcessors - 1;
    return n >= 3 ? n : 2;
}

namespace {

// Replaces a field and tells whether its value changed. The comparison must come before the move,
// which would leave nothing to compare. The setters below emit their signal only on true, so
// setting an equal value stays silent.
template <class T> bool store(T& field, T value)
{
    const bool changed = !(field == value);
    field = std::move(value);
    return changed;
}

} // namespace

void Batch::setOutputPlan(OutputPlan plan)
{
    // The new value is in place before the signal goes out, so a directly connected slot that
    // reads the plan back sees the new one.
    if (store(outputPlan_, std::move(plan)))
        Q_EMIT outputPlanChanged();
}

void Batch::setAssetSets(QList<AssetSet> sets)
{
    if (store(assetSets_, std::move(sets)))
        Q_EMIT assetSetsChanged();
}

void Batch::setActivity(BatchActivity activity)
{
    if (store(activity_, activity))
        Q_EMIT activityChanged();
}

void Batch::setNotices(QList<BatchNotice> notices)
{
    if (store(notices_, std::move(notices)))
        Q_EMIT noticesChanged();
}

void Batch::setAccessRequest(std::optional<AccessRequest> request)
{
    if (store(accessRequest_, std::move(request)))
        Q_EMIT accessRequestChanged();
}

void Batch::setOverwriteRequest(std::optional<OverwriteRequest> request)
{
    if (store(overwriteRequest_, std::move(request)))
        Q_EMIT overwriteRequestChanged();
}

void Batch::setLastImport(std::optional<ImportOutcome> outcome)
{
    if (store(lastImport_, std::move(outcome)))
        Q_EMIT lastImportChanged();
}

void Batch::postStagedOnlyNotice()
{
    postNotice(BatchNotice::Kind::overwriteUnavailable,
               QStringLiteral("Instant Convert was staged only because Overwrite requires confirmation."));
}

void Batch::postNotice(BatchNotice::Kind kind, const QString& message, QList<QUrl> revealURLs, bool undoable)
{
    // Each call adds an entry with its own id, so the same message posted twice shows as two
    // notices. The list always grows, so the signal needs no comparison.
    notices_.append(BatchNotice{QUuid::createUuid(), kind, message, std::move(revealURLs), undoable});
    Q_EMIT noticesChanged();
}

void Batch::postFailureNotice(const QString& message)
{
    postNotice(BatchNotice::Kind::failure, message);
}

// Replacing the records withdraws the undo offer from every notice already listed, since those
// offers belonged to the earlier records. A notice that offers undo for new records must therefore
// be posted after this call, or it loses its offer at once.
void Batch::setUndoRecords(QList<UndoRecord> records)
{
    undoRecords_ = std::move(records);
    const bool offered =
        std::any_of(notices_.cbegin(), notices_.cend(), [](const BatchNotice& notice) { return notice.undoable; });
    if (!offered)
        return;
    for (BatchNotice& notice : notices_)
        notice.undoable = false;
    Q_EMIT noticesChanged();
}

bool Batch::isProcessing() const
{
    // A paused batch does not count as processing, even with outputs pending or being staged.
    // Callers that must also stay idle during a pause test isPaused themselves, as canConvert and
    // canRetryFailed do.
    if (activity_.isPaused)
        return false;
    for (const AssetSet& set : assetSets_) {
        for (const Output& output : set.outputs) {
            if (output.state.is<OutputState::Pending>() || output.state.is<OutputState::Staging>() ||
                output.state.is<OutputState::Writing>())
                return true;
        }
    }
    return false;
}

bool Batch::canConvert() const
{
    // Converting waits until no import, staging or writing is under way; after that a single
    // staged output is enough, even if others have failed.
    if (activity_.isWriting || isProcessing() || activity_.importingCount >= 1 || activity_.isPaused)
        return false;
    for (const AssetSet& set : assetSets_) {
        for (const Output& output : set.outputs) {
            if (output.isStaged())
                return true;
        }
    }
    return false;
}

bool Batch::canUndo() const
{
    return !undoRecords_.isEmpty() && !activity_.isWriting;
}

bool Batch::canRetryFailed() const
{
    if (activity_.isWriting || activity_.importingCount > 0 || isProcessing() || activity_.isPaused)
        return false;
    for (const AssetSet& set : assetSets_) {
        for (const Output& output : set.outputs) {
            // Two states carry a failure that may be retried: an output that failed, and one whose
            // original still has to be removed. One retryable entry in either state is enough.
            if (const auto* failed = output.state.as<OutputState::Failed>(); failed && failed->failure.retryable)
                return true;
            if (const auto* removal = output.state.as<OutputState::NeedsOriginalRemoval>();
                removal && removal->failure.retryable)
                return true;
        }
    }
    return false;
}

bool Batch::isStaging() const
{
    // A live run counts as staging even at moments when no output is in the Staging state. Unlike
    // isProcessing, this ignores the pause flag and does not look for pending or writing outputs.
    if (runTask_)
        return true;
    for (const AssetSet& set : assetSets_) {
        for (const Output& output : set.outputs) {
            if (output.state.is<OutputState::Staging>())
                return true;
        }
    }
    return false;
}

QSet<OutputDestination::Kind> Batch::allowedDestinationKinds() const
{
    if (outputPlan_.outputs().size() >= 2)
        return {OutputDestination::Kind::alongside, OutputDestination::Kind::folder};
    return {OutputDestination::Kind::alongside, OutputDestination::Kind::folder, OutputDestination::Kind::overwrite};
}

bool Batch::supportsAutomaticQuality() const
{
    // An active preset rules out automatic quality. Otherwise the first output's format speaks for
    // the whole plan, with AVIF standing in when there are no outputs.
    if (outputPlan_.activePreset())
        return false;
    const OutputFormat format =
        outputPlan_.outputs().isEmpty() ? OutputFormat(OutputFormat::avif) : outputPlan_.outputs().first().format;
    return registry_.hasAvailableAutoEncoder(format);
}

QString Batch::qualityLabel() const
{
    const auto& outputs = outputPlan_.outputs();
    // The order of the tests matters: automatic wins over a number, and a number over the fixed
    // words. The flag alone is not enough, because the plan may ask for automatic quality when no
    // encoder for it is available.
    if (!outputs.isEmpty() && outputs.first().autoOptimize && supportsAutomaticQuality())
        return QStringLiteral("Automatic");
    if (outputPlan_.supportsQuality()) {
        const double quality = outputs.isEmpty() ? fallbackQuality : outputs.first().quality;
        const QLocale locale;
        // Rounded to whole percent in the user's locale: 0.82 becomes 82 followed by the locale's
        // percent sign.
        return locale.toString(quality * 100.0, 'f', 0) + locale.percent();
    }
    if (!outputPlan_.activePreset() && !outputs.isEmpty() && outputs.first().format == OutputFormat::gif)
        return QStringLiteral("Palette");
    return QStringLiteral("Lossless");
}

EncoderAvailability Batch::encoderAvailability() const
{
    const OutputFormat format =
        outputPlan_.outputs().isEmpty() ? OutputFormat(OutputFormat::avif) : outputPlan_.outputs().first().format;
    return registry_.availability(format);
}

QString Batch::planSummary() const
{
    QStringList parts{outputPlan_.formatLabel(), qualityLabel()};
    if (!outputPlan_.outputs().isEmpty()) {
        // Only the first output's limit is shown; a limit of 2048 adds "≤ 2048 px" between the
        // quality and the destination.
        if (auto limit = outputPlan_.outputs().first().maxDimension)
            parts.append(QStringLiteral("\u2264 ") + QString::number(*limit) + QStringLiteral(" px"));
    }
    parts.append(outputPlan_.destinationLabel());
    return parts.join(QStringLiteral(" \u00B7 "));
}

std::optional<qint64> Batch::estimatedOutputBytes(const SourceImage& source) const
{
    if (outputPlan_.outputs().isEmpty())
        return std::nullopt;
    // Without a pixel size of at least 1 x 1 there is nothing to estimate from, so the answer is
    // absent rather than zero.
    if (!source.pixelWidth || !source.pixelHeight || *source.pixelWidth < 1 || *source.pixelHeight < 1)
        return std::nullopt;
    qint64 total = 0;
    for (const OutputDefinition& definition : outputPlan_.outputs()) {
        const auto bytes = SizeEstimator::estimateBytes(source.pixelWidth, source.pixelHeight, definition.format,
                                                        definition.maxDimension, definition.quality, source.frameCount);
        // One output that cannot be estimated voids the whole sum, since a partial total would
        // look like a small result.
        if (!bytes)
            return std::nullopt;
        total += *bytes;
    }
    return total;
}

BatchTotals Batch::totals() const
{
    BatchTotals totals;
    for (const AssetSet& set : assetSets_) {
        qint64 count = 0;
        qint64 bytes = 0;
        for (const Output& output : set.outputs) {
            std::optional<qint64> size;
            // Takes the size from whichever state holds one. A failed output still counts when it
            // kept its staged file's details; a pending one has no size and is passed over.
            if (const auto* s = output.state.as<OutputState::Staged>())
                size = s->info.byteCount;
            else if (const auto* s = output.state.as<OutputState::Writing>())
                size = s->info.byteCount;
            else if (auto written = output.writtenInfo())
                size = written->byteCount;
            else if (const auto* f = output.state.as<OutputState::Failed>(); f && f->staged)
                size = f->staged->byteCount;
            if (size) {
                ++count;
                bytes += *size;
            }
        }
        // A source with no sized output is left out entirely, so original and output bytes cover
        // the same sources. With sources of 5 MB and 3 MB, where only the first has outputs, of 1
        // MB and 2 MB, the totals are one source, 5 MB, two outputs and 3 MB.
        if (count == 0)
            continue;
        totals.sourceCount += 1;
        totals.originalBytes += set.source.fileSize;
        totals.outputCount += count;
        totals.outputBytes += bytes;
    }
    return totals;
}

std::optional<QUrl> Batch::previewURL(const QUuid& outputID) const
{
    const Output* output = findOutput(outputID);
    if (!output)
        return std::nullopt;
    // The written file takes precedence over the staged one. An output with neither, or an unknown
    // id, has no preview.
    if (auto written = output->writtenURL())
        return written;
    if (auto it = artifacts_.constFind(outputID); it != artifacts_.constEnd())
        return it->url;
    return std::nullopt;
}

QUrl Batch::plannedURL(const SourceImage& source, const QUuid& outputID, const OutputDefinition& definition) const
{
    return NamingEngine::plannedURL(OutputSpec::planned(outputID, definition, outputPlan_), source.url);
}

// The pointer leads into assetSets_ and is valid only until that list or its outputs change, so
// use it at once and do not keep it. Null means that no output has this id.
const Output* Batch::findOutput(const QUuid& outputID) const
{
    for (const AssetSet& set : assetSets_) {
        for (const Output& output : set.outputs) {
            if (output.id == outputID)
                return &output;
        }
    }
    return nullptr;
}

qsizetype Batch::indexOfAsset(const QUuid& assetID) const
{
    for (qsizetype i = 0; i < assetSets_.size(); ++i) {
        if (assetSets_[i].id() == assetID)
            return i;
    }
    // Callers must test for -1 before indexing, as the asset may no longer be in the list.
    return -1;
}

// Changes only the record of the staged file; an absent artifact drops the entry and leaves the
// file on disk. deleteStagedFile removes both.
void Batch::setArtifact(std::optional<StagedArtifact> artifact, const QUuid& outputID)
{
    if (artifact)
        artifacts_.insert(outputID, std::move(*artifact));
    else
        artifacts_.remove(outputID);
}

void Batch::deleteStagedFile(const QUuid& outputID)
{
    auto it = artifacts_.find(outputID);
    if (it == artifacts_.end())
        return;
    // Copied first, because erasing the entry invalidates the iterator and the URL it points to.
    const QUrl url = it->url;
    artifacts_.erase(it);
    std::error_code ignored;
    // The entry is gone whether or not this succeeds; a file that has already disappeared is no
    // problem.
    std::filesystem::remove(FilePath::fromURL(url), ignored);
}

QList<Output> Batch::outputsForMissingDefinitions(const SourceImage& source, const QSet<QString>& covered) const
{
    QList<Output> fresh;
    for (const OutputDefinition& definition : outputPlan_.outputs()) {
        if (covered.contains(definition.id))
            continue;
        // The id is made first because the planned URL and the output must share it. The outputs
        // are only returned, pending; adding them to the set is up to the caller.
        const QUuid id = QUuid::createUuid();
        fresh.append(Output{id, definition, plannedURL(source, id, definition), OutputState::pending()});
    }
    return fresh;
}

std::optional<SnippetOutput> Batch::snippetOutput(const Output& output, bool finalNames) const
{
    std::optional<QUrl> url;
    // With final names only written outputs qualify. Otherwise the planned URL serves for outputs
    // that are staged, being written, or failed with their staged file's details kept.
    if (finalNames) {
        url = output.writtenURL();
    } else if (output.state.is<OutputState::Staged>() || output.state.is<OutputState::Writing>()) {
        url = output.plannedURL;
    } else if (const auto* failed = output.state.as<OutputState::Failed>(); failed && failed->staged) {
        url = output.plannedURL;
    }
    if (!url)
        return std::nullopt;
    const auto staged = output.stagedInfo();
    const auto written = output.writtenInfo();
    // Width and height are chosen separately: the staged value if there is one, else the written
    // one, else none.
    std::optional<qint64> width = staged && staged->pixelWidth ? staged->pixelWidth
                                  : written                    ? written->pixelWidth
                                                               : std::nullopt;
    std::optional<qint64> height = staged && staged->pixelHeight ? staged->pixelHeight
                                   : written                     ? written->pixelHeight
                                                                 : std::nullopt;
    return SnippetOutput{*url, output.definition.format, output.definition.scale, width, height};
}

void Batch::rebuildSnippet(AssetSet& set)
{
    ++snippetBuilds_;
    // One written output switches the whole set to final names, and outputs not yet written then
    // drop out. With three outputs, one written and two staged, the snippet lists one entry and is
    // marked incomplete with final names.
    const bool finalNames =
        std::any_of(set.outputs.cbegin(), set.outputs.cend(), [](const Output& output) { return output.isWritten(); });
    QList<SnippetOutput> collected;
    for (const Output& output : set.outputs) {
        if (auto entry = snippetOutput(output, finalNames))
            collected.append(*entry);
    }
    const auto html = HTMLSnippet::make(collected, QString());
    if (!html) {
        // Clears the earlier snippet, so that no markup remains for outputs that no longer
        // qualify.
        set.snippet.reset();
        return;
    }
    set.snippet = Snippet{*html,
                          collected.size() == set.outputs.size() ? Snippet::Completeness::complete
                                                                 : Snippet::Completeness::incomplete,
                          finalNames ? Snippet::NameSource::final : Snippet::NameSource::planned};
}

void Batch::refreshSnippets()
{
    if (assetSets_.isEmpty())
        return;
    // Sets are edited in place and rebuildSnippet sends no signal itself, so listeners hear once,
    // after all sets are up to date.
    for (AssetSet& set : assetSets_)
        rebuildSnippet(set);
    Q_EMIT assetSetsChanged();
}

void Batch::refreshSnippets(const QSet<QUuid>& assetIDs)
{
    bool rebuilt = false;
    for (AssetSet& set : assetSets_) {
        if (assetIDs.contains(set.id())) {
            rebuildSnippet(set);
            rebuilt = true;
        }
    }
    // Ids that match no set are ignored, and if none match, no signal is sent.
    if (rebuilt)
        Q_EMIT assetSetsChanged();
}
