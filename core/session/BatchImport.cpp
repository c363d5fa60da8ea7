// SPDX-License-Identifier: MIT
#include "session/Batch.h"

#include "model/OutputSpec.h"
#include "pipeline/SourceClassifier.h"
#include "session/BackgroundWork.h"
#include "session/FileDiscovery.h"

namespace {

// Brings files into the batch in two steps. Access to the given roots and the activity count are
// taken at once, then a background scan finds, identifies and inspects the files and hands its
// list to finishImport. There duplicates are dropped by file identity, new sources get outputs for
// the current plan, and staging starts unless the batch is paused. Access begun for the roots ends
// at once if nothing new came in, otherwise it lives on in leases tied to the new assets.
const QString addedNothingMessage = QStringLiteral("No new supported image files were found.");

// The background part of an import: discovery, identity and inspection.
QList<Batch::ImportedSource> scan(const QList<QUrl>& urls)
{
    QList<Batch::ImportedSource> imported;
    for (const QUrl& url : FileDiscovery::imageURLs(urls))
        imported.append(Batch::ImportedSource{FileIdentity::of(url), SourceClassifier::inspect(url)});
    return imported;
}

} // namespace

void Batch::importURLs(const QList<QUrl>& urls, ImportBehavior behavior)
{
    if (urls.isEmpty())
        return;
    QList<QUrl> standardized;
    for (const QUrl& url : urls)
        standardized.append(FileDiscovery::standardized(url));
    const qint64 count = standardized.size();
    const QUuid importID = QUuid::createUuid();

    QList<ImportRoot> roots;
    for (const QUrl& url : standardized)
        roots.append(ImportRoot{url, access_->startAccessing(url)});

    // Counts the URLs passed in, not the files found under them. finishImport subtracts the same
    // number, so overlapping imports of 3 and 2 URLs show 5, then 2 when the first ends.
    editActivity([count](BatchActivity& activity) { activity.importingCount += count; });

    if (behavior == ImportBehavior::convertWhenStaged &&
        outputPlan_.destination().kind() == OutputDestination::Kind::overwrite) {
        postStagedOnlyNotice();
        behavior = ImportBehavior::stageOnly;
    }

    // A scan that fails as a whole finds nothing.
    BackgroundWork::run(
        *QThreadPool::globalInstance(), this, [standardized] { return scan(standardized); },
        BackgroundWork::neverSuperseded,
        [this, roots, importID, behavior, count](BackgroundWork::Outcome<QList<ImportedSource>> imported) {
            finishImport(imported.value_or(QList<ImportedSource>()), roots, importID, behavior, count);
        });
}

void Batch::finishImport(const QList<ImportedSource>& imported, const QList<ImportRoot>& roots, const QUuid& importID,
                         ImportBehavior behavior, qint64 urlCount)
{
    // The floor of zero matters when clear() resets the count while a scan is still running.
    editActivity([urlCount](BatchActivity& activity) {
        activity.importingCount = std::max<qint64>(0, activity.importingCount - urlCount);
    });

    QList<AssetSet> fresh;
    QSet<FileIdentity> seen;
    for (const ImportedSource& item : imported) {
        if (seen.contains(item.identity))
            continue;
        seen.insert(item.identity);
        if (identities_.contains(item.identity))
            continue;
        AssetSet set{item.source, {}, std::nullopt, std::nullopt};
        // An unsupported file still joins the batch, without outputs, and its identity is
        // recorded, so importing it again adds nothing.
        if (item.source.kind == SourceKind::unsupported)
            set.rejection = ImportFailure::unsupported;
        else
            set.outputs = makeOutputs(item.source);
        identities_.insert(item.identity, item.source.id);
        fresh.append(std::move(set));
    }

    if (fresh.isEmpty()) {
        // No lease will own these roots, so their access has to end here.
        for (const ImportRoot& root : roots) {
            if (root.didStart)
                access_->stopAccessing(root.url);
        }
        postNotice(BatchNotice::Kind::importAddedNothing, addedNothingMessage);
        setLastImport(ImportOutcome{QUuid::createUuid(), {}, std::nullopt});
        return;
    }

    setUndoRecords({});
    QSet<QUuid> newIDs;
    for (const AssetSet& set : fresh)
        newIDs.insert(set.id());
    std::optional<QUuid> priority;
    for (const AssetSet& set : fresh) {
        if (!set.rejection) {
            priority = set.id();
            break;
        }
    }
    // New items go in front: importing C and D into A, B gives C, D, A, B.
    QList<AssetSet> sets = fresh;
    sets.append(assetSets_);
    setAssetSets(std::move(sets));

    // Every root's lease names all new assets, because the scan doesn't report which root a file
    // came from.
    for (const ImportRoot& root : roots)
        leases_.append(AccessLease{importID, root.url, newIDs, root.didStart});
    cohorts_.append(ImportCohort{QUuid::createUuid(), newIDs, behavior});
    priorityAssetID_ = priority;
    setLastImport(ImportOutcome{QUuid::createUuid(), newIDs, priority});
    // The items already there are unchanged.
    refreshSnippets(newIDs);
    if (!activity_.isPaused)
        startStaging();
}

QList<Output> Batch::makeOutputs(const SourceImage& source) const
{
    return outputsForMissingDefinitions(source, {});
}
