// SPDX-License-Identifier: MIT
#include "BatchViewModel.h"

#include "FileClipboard.h"
#include "ItemStatus.h"

#include "persistence/InterfaceKeys.h"
#include "persistence/UserDefaults.h"
#include "pipeline/ImagePipeline.h"
#include "session/Batch.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScopedValueRollback>

#include <algorithm>
#include <cstdlib>

// Holds the window's state for a batch of images: the selection, the presented panels, the recent
// documents and the instant-convert preference. The items and the output plan stay in the batch;
// getters read them from there and edits are handed to it as changes. Selection changes all end in
// write(), which stores them, emits the signals and asks the batch to prioritize the primary item.
// Ids kept here can outlive their items, so methods look them up in the batch's current list
// before using them.
OutputPlan BatchViewModel::fallbackPlan()
{
    return OutputPlan(OutputFormat::avif, 0.82, std::nullopt, QString(), OutputDestination::alongside(), 2048);
}

// The application's own wiring: the standard settings, a real Batch and the live keyboard.
// queryKeyboardModifiers asks for the keys held at the moment of the call, not those of the last
// event received.
BatchViewModel::BatchViewModel(std::shared_ptr<ViewModelDialogs> dialogs, QObject* parent)
    : BatchViewModel(
          &UserDefaults::standard(),
          [](const OutputPlan& plan, const EncoderRegistry& registry) {
              return std::make_unique<Batch>(plan, registry);
          },
          RecentDocuments(&UserDefaults::standard()), std::move(dialogs),
          [] { return QGuiApplication::queryKeyboardModifiers(); }, parent)
{
}

// Takes its collaborators as arguments so they can be replaced. `settings` must not be null, since
// the body reads from it at once. batch_ is built from registry_, so registry_ has to be declared
// before it in the class: members are initialized in declaration order, whatever the order of this
// list.
BatchViewModel::BatchViewModel(UserDefaults* settings, const BatchFactory& makeBatch, RecentDocuments recentDocuments,
                               std::shared_ptr<ViewModelDialogs> dialogs, ModifierQuery modifiers, QObject* parent)
    : QObject(parent),
      pipeline_(std::make_shared<const ImagePipeline>()),
      registry_(EncoderRegistry::ofProcess()),
      settingsRequest_(QUuid::createUuid()),
      batch_(makeBatch(fallbackPlan(), registry_)),
      settings_(settings),
      recentDocuments_(recentDocuments),
      dialogs_(std::move(dialogs)),
      modifiers_(std::move(modifiers))
{
    // Assigned directly rather than through setInstantConvert, which would write the value just
    // read back to the settings.
    instantConvert_ =
        settings_->value(QString::fromLatin1(InterfaceKeys::instantConvert), InterfaceKeys::instantConvertDefault)
            .toBool();
    recentDocumentURLs_ = recentDocuments_.urls();
}

BatchViewModel::~BatchViewModel() = default;

namespace {

// Tells whether the field really changed, so setters can emit only then. That also stops two-way
// bindings from echoing a value back and forth.
template <class T> bool store(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

void BatchViewModel::setSelectedItemID(const std::optional<QUuid>& id)
{
    write({.primary = id});
}

void BatchViewModel::setSelectedItemIDs(const QSet<QUuid>& ids)
{
    write({.ids = ids});
}

void BatchViewModel::setSelectionAnchorID(const std::optional<QUuid>& id)
{
    write({.anchor = id});
}

// The value is written and synced even when it equals the one held, so a default that was never
// stored becomes an explicit setting. Only the signal depends on a change.
void BatchViewModel::setInstantConvert(bool on)
{
    const bool changed = store(instantConvert_, on);
    settings_->setValue(QString::fromLatin1(InterfaceKeys::instantConvert), on);
    settings_->sync();
    if (changed)
        Q_EMIT instantConvertChanged();
}

void BatchViewModel::setFileImporterPresented(bool presented)
{
    if (store(isFileImporterPresented_, presented))
        Q_EMIT isFileImporterPresentedChanged();
}

void BatchViewModel::setFolderPickerPresented(bool presented)
{
    if (store(isFolderPickerPresented_, presented))
        Q_EMIT isFolderPickerPresentedChanged();
}

void BatchViewModel::setSettingsPane(SettingsPane pane)
{
    if (store(settingsPane_, pane))
        Q_EMIT settingsPaneChanged();
}

void BatchViewModel::setSettingsRequest(const QUuid& request)
{
    if (store(settingsRequest_, request))
        Q_EMIT settingsRequestChanged();
}

void BatchViewModel::setPreviewPresented(bool presented)
{
    if (store(isPreviewPresented_, presented))
        Q_EMIT isPreviewPresentedChanged();
}

void BatchViewModel::setRecentDocumentURLs(QList<QUrl> urls)
{
    if (store(recentDocumentURLs_, urls))
        Q_EMIT recentDocumentURLsChanged();
}

// A field left unset in `selection` keeps its present value. The primary and the anchor are
// optionals inside optionals: an outer value holding an empty inner one clears the field, so
// {.primary = std::optional<QUuid>()} deselects the primary item while {.ids = ids} does not touch
// it.
void BatchViewModel::write(const SelectionWrite& selection)
{
    // All three fields are stored before the first signal goes out, so no slot sees new ids beside
    // an old primary item.
    const bool idsChanged = selection.ids && store(selectedItemIDs_, *selection.ids);
    const bool primaryChanged = selection.primary && store(selectedItemID_, *selection.primary);
    const bool anchorChanged = selection.anchor && store(selectionAnchorID_, *selection.anchor);
    if (idsChanged)
        Q_EMIT selectedItemIDsChanged();
    if (primaryChanged)
        Q_EMIT selectedItemIDChanged();
    if (anchorChanged)
        Q_EMIT selectionAnchorIDChanged();
    // Runs even when the primary item was already the one given, so selecting it again repeats the
    // request. Clearing the primary item asks for nothing.
    if (selection.primary && *selection.primary)
        batch_->prioritize(**selection.primary);
}

// Returns a copy of the item, found by a walk through the list. The result is also empty when the
// stored id names an item that has left the batch.
std::optional<AssetSet> BatchViewModel::selectedItem() const
{
    if (!selectedItemID_)
        return std::nullopt;
    for (const AssetSet& set : batch_->assetSets()) {
        if (set.id() == *selectedItemID_)
            return set;
    }
    return std::nullopt;
}

qsizetype BatchViewModel::validItemCount() const
{
    const QList<AssetSet>& sets = batch_->assetSets();
    return std::count_if(sets.cbegin(), sets.cend(), [](const AssetSet& set) { return !set.rejection; });
}

// Rejected items count on neither side, and an item counts as finished once it is past staging,
// however it came out. With one item rejected, one pending, one staging and two in later phases,
// the result is {2, 4}.
std::pair<qsizetype, qsizetype> BatchViewModel::stagingProgress() const
{
    qsizetype finished = 0, total = 0;
    for (const AssetSet& set : batch_->assetSets()) {
        if (set.rejection)
            continue;
        ++total;
        const AssetSetPhase::Case phase = set.phase().value;
        if (phase != AssetSetPhase::Case::pending && phase != AssetSetPhase::Case::staging)
            ++finished;
    }
    return {finished, total};
}

QList<QUrl> BatchViewModel::accessRequestFolders() const
{
    if (const auto& request = batch_->accessRequest())
        return {request->folder};
    return {};
}

std::optional<QUrl> BatchViewModel::destinationFolder() const
{
    return plan().destination().folderURL();
}

const OutputPlan& BatchViewModel::plan() const
{
    return batch_->outputPlan();
}

// The plan setters below hand their edits to the batch through here, and the getters read the
// batch's plan, so what they show is what the batch holds.
void BatchViewModel::applyChange(const OutputPlan::Change& change)
{
    batch_->apply(change);
}

OutputFormat BatchViewModel::format() const
{
    return plan().format();
}
void BatchViewModel::setFormat(OutputFormat format)
{
    applyChange(OutputPlan::Change::setFormat(format));
}
double BatchViewModel::quality() const
{
    return plan().quality();
}
void BatchViewModel::setQuality(double quality)
{
    applyChange(OutputPlan::Change::setQuality(quality));
}
bool BatchViewModel::autoOptimize() const
{
    return plan().autoOptimize();
}
void BatchViewModel::setAutoOptimize(bool on)
{
    applyChange(OutputPlan::Change::setAutoOptimize(on));
}
bool BatchViewModel::isQualityLocked() const
{
    // Quality is locked when the format has none, or when it is chosen automatically and the batch
    // can do so. If automatic optimizing is on but the batch does not support it, the setting
    // stays editable.
    return !plan().supportsQuality() || (plan().autoOptimize() && batch().supportsAutomaticQuality());
}
bool BatchViewModel::isResizeEnabled() const
{
    return plan().isResizeEnabled();
}
void BatchViewModel::setResizeEnabled(bool on)
{
    applyChange(OutputPlan::Change::setResizeEnabled(on));
}
qint64 BatchViewModel::maxDimension() const
{
    return plan().maxDimensionSetting();
}
void BatchViewModel::setMaxDimension(qint64 limit)
{
    applyChange(OutputPlan::Change::setMaxDimension(limit));
}
QString BatchViewModel::filenameSuffix() const
{
    return plan().filenameSuffix();
}

void BatchViewModel::setFilenameSuffix(const QString& suffix)
{
    applyChange(OutputPlan::Change::setFilenameSuffix(suffix));
}

DestinationChoice BatchViewModel::destinationKind() const
{
    switch (plan().destination().kind()) {
    case OutputDestination::Kind::alongside:
        return DestinationChoice::alongside;
    case OutputDestination::Kind::folder:
        return DestinationChoice::folder;
    case OutputDestination::Kind::overwrite:
        return DestinationChoice::overwrite;
    }
    // Reached only by a value outside the enumerators; it gives the function a result on that path
    // too.
    return DestinationChoice::alongside;
}

void BatchViewModel::setDestinationKind(DestinationChoice kind)
{
    switch (kind.value()) {
    case DestinationChoice::alongside:
        applyChange(OutputPlan::Change::setDestination(OutputDestination::alongside()));
        return;
    case DestinationChoice::overwrite:
        applyChange(OutputPlan::Change::setDestination(OutputDestination::overwrite()));
        return;
    case DestinationChoice::folder:
        // Only a folder the plan already has can be applied here. Without one, the picker is asked
        // for and the plan stays as it was, so destinationKind() still reports the old choice.
        if (const std::optional<QUrl> folder = destinationFolder())
            applyChange(OutputPlan::Change::setDestination(OutputDestination::folder(*folder)));
        else
            setFolderPickerPresented(true);
        return;
    }
}

std::optional<PipelinePreset> BatchViewModel::activePreset() const
{
    return plan().activePreset();
}

void BatchViewModel::setActivePreset(const std::optional<PipelinePreset>& preset)
{
    applyChange(OutputPlan::Change::setPreset(preset));
}

std::optional<QualityPreset> BatchViewModel::qualityPreset() const
{
    return QualityPreset::matching(plan().quality());
}

void BatchViewModel::setQualityPreset(std::optional<QualityPreset> preset)
{
    // No preset means the quality matches none of them, which is no value to apply, so the quality
    // stays as it is.
    if (preset)
        applyChange(OutputPlan::Change::setQuality(preset->quality()));
}

void BatchViewModel::noteRecentDocuments(const QList<QUrl>& urls)
{
    recentDocuments_.note(urls);
    // Read back from the store instead of being built from `urls`, so the published list is the
    // one the store keeps.
    setRecentDocumentURLs(recentDocuments_.urls());
}

void BatchViewModel::clearRecentDocuments()
{
    recentDocuments_.clear();
    setRecentDocumentURLs({});
}

void BatchViewModel::importURLs(const QList<QUrl>& urls, Qt::KeyboardModifiers modifiers)
{
    if (urls.isEmpty())
        return;
    noteRecentDocuments(urls);
    // On two booleans != is an exclusive or, so holding Alt reverses the preference for this
    // import: on with Alt only stages, off with Alt converts.
    const bool convert = instantConvert_ != modifiers.testFlag(Qt::AltModifier);
    batch_->importURLs(urls, convert ? ImportBehavior::convertWhenStaged : ImportBehavior::stageOnly);
}

// The index holds only until the batch's list changes; look it up again after anything that adds
// or removes items.
std::optional<qsizetype> BatchViewModel::indexOf(const QUuid& id) const
{
    const QList<AssetSet>& sets = batch_->assetSets();
    for (qsizetype i = 0; i < sets.size(); ++i) {
        if (sets[i].id() == id)
            return i;
    }
    return std::nullopt;
}

bool BatchViewModel::contains(const QUuid& id) const
{
    return indexOf(id).has_value();
}

namespace {

// The first item of `sets` whose id is in `ids`.
std::optional<QUuid> firstIn(const QList<AssetSet>& sets, const QSet<QUuid>& ids)
{
    for (const AssetSet& set : sets) {
        if (ids.contains(set.id()))
            return set.id();
    }
    return std::nullopt;
}

// Of the items in `ids`, the one farthest from `anchor`; the earlier on a tie.
std::optional<QUuid> farthestFrom(const QList<AssetSet>& sets, const QSet<QUuid>& ids, const QUuid& anchor)
{
    qsizetype anchorIndex = -1;
    for (qsizetype i = 0; i < sets.size(); ++i) {
        if (sets[i].id() == anchor)
            anchorIndex = i;
    }
    // The anchor is no longer in the list, so no distance can be measured and the first selected
    // item stands in.
    if (anchorIndex < 0)
        return firstIn(sets, ids);
    std::optional<QUuid> farthest;
    qsizetype distance = -1;
    for (qsizetype i = 0; i < sets.size(); ++i) {
        if (!ids.contains(sets[i].id()))
            continue;
        const qsizetype d = std::abs(i - anchorIndex);
        // The strict comparison keeps the earlier item on a tie: with the anchor at 3 and ids at 1
        // and 5, both are 2 away and 1 wins. Starting from -1 lets the anchor itself, at distance
        // 0, win when it is the only one.
        if (d > distance) {
            distance = d;
            farthest = sets[i].id();
        }
    }
    return farthest;
}

} // namespace

// Applies one click or key step to the selection. An id that is not in the batch is ignored, so
// the selection never moves to a missing item this way.
void BatchViewModel::select(const QUuid& id, SelectionMode mode)
{
    const std::optional<qsizetype> index = indexOf(id);
    if (!index)
        return;
    const QList<AssetSet>& sets = batch_->assetSets();
    switch (mode) {
    case SelectionMode::replace:
        write({QSet<QUuid>{id}, id, id});
        return;
    case SelectionMode::toggle: {
        QSet<QUuid> ids = selectedItemIDs_;
        std::optional<QUuid> primary;
        // remove() tells whether the item was selected. If it was, the first remaining item in
        // list order becomes primary, or none when the set is now empty; otherwise the item just
        // added does. The anchor follows the primary in both cases.
        if (ids.remove(id)) {
            primary = firstIn(sets, ids);
        } else {
            ids.insert(id);
            primary = id;
        }
        write({ids, primary, primary});
        return;
    }
    case SelectionMode::extend: {
        // The anchor may name an item that has since been removed. That counts as having none, and
        // the click then selects just the one item and sets a new anchor.
        const std::optional<qsizetype> anchor = selectionAnchorID_ ? indexOf(*selectionAnchorID_) : std::nullopt;
        if (!anchor) {
            select(id, SelectionMode::replace);
            return;
        }
        QSet<QUuid> range;
        // The range covers both ends in either direction and replaces the former selection. With
        // the anchor at 4, extending to 2 selects 2 to 4; the anchor is not written, so extending
        // next to 6 selects 4 to 6.
        for (qsizetype i = std::min(*anchor, *index); i <= std::max(*anchor, *index); ++i)
            range.insert(sets[i].id());
        write({.ids = range, .primary = id});
        return;
    }
    }
}

// Takes a complete set of ids, as a list view reports it, and works out which item is primary and
// where the anchor goes. The cases are tried in order: nothing selected, Shift held, one item
// added, primary item still selected, and last the first selected item.
void BatchViewModel::setSelection(const QSet<QUuid>& ids)
{
    const QList<AssetSet>& sets = batch_->assetSets();
    // Ids the batch does not hold are dropped, so a report that is behind the list cannot select
    // items already removed.
    QSet<QUuid> filtered;
    for (const AssetSet& set : sets) {
        if (ids.contains(set.id()))
            filtered.insert(set.id());
    }
    // Has to be worked out before any write, which would replace the old selection it is compared
    // with.
    const QSet<QUuid> added = QSet<QUuid>(filtered).subtract(selectedItemIDs_);
    const bool shift = modifiers_().testFlag(Qt::ShiftModifier);

    if (filtered.isEmpty()) {
        // An empty selection with Shift held keeps the anchor, so the next range can still grow
        // from it; without Shift the anchor goes too.
        if (shift)
            write({.ids = filtered, .primary = std::optional<QUuid>()});
        else
            write({filtered, std::optional<QUuid>(), std::optional<QUuid>()});
        return;
    }
    // With Shift the anchor stays put and the far end of the range becomes primary: with the
    // anchor at 2 and items 2 to 5 selected, that is 5.
    if (shift && selectionAnchorID_) {
        if (const std::optional<QUuid> farthest = farthestFrom(sets, filtered, *selectionAnchorID_))
            write({.ids = filtered, .primary = farthest});
        else
            write({.ids = filtered});
        return;
    }
    // Exactly one new item is taken as the one just clicked, so it becomes both the primary item
    // and the anchor, even if others left the selection at the same time.
    if (added.size() == 1) {
        const QUuid only = *added.cbegin();
        write({filtered, only, only});
        return;
    }
    // The primary item survived, as when another item is deselected, so it and the anchor stay
    // where they are.
    if (selectedItemID_ && filtered.contains(*selectedItemID_)) {
        write({.ids = filtered});
        return;
    }
    const std::optional<QUuid> first = firstIn(sets, filtered);
    write({filtered, first, first});
}

std::optional<QUuid> BatchViewModel::farthestSelection(const QUuid& anchor) const
{
    return farthestFrom(batch_->assetSets(), selectedItemIDs_, anchor);
}

// The selection is a QSet, which has no order, so the batch's list is walked to give one.
QList<QUuid> BatchViewModel::orderedSelection() const
{
    QList<QUuid> ordered;
    for (const AssetSet& set : batch_->assetSets()) {
        if (selectedItemIDs_.contains(set.id()))
            ordered.append(set.id());
    }
    return ordered;
}

std::optional<qsizetype> BatchViewModel::selectedIndex() const
{
    return selectedItemID_ ? indexOf(*selectedItemID_) : std::nullopt;
}

// Steps from the primary item, not from the anchor. A step past either end is ignored, neither
// wrapped nor shortened: in a list of three, +1 from index 2 gives 3 and nothing happens.
void BatchViewModel::moveSelection(qsizetype offset, bool extending)
{
    const std::optional<qsizetype> index = selectedIndex();
    if (!index) {
        selectFirstIfNeeded();
        return;
    }
    const QList<AssetSet>& sets = batch_->assetSets();
    const qsizetype target = *index + offset;
    if (target < 0 || target >= sets.size())
        return;
    // The id is copied because select() takes it by reference and emits signals, and a slot may
    // change the list it came from.
    select(QUuid(sets[target].id()), extending ? SelectionMode::extend : SelectionMode::replace);
}

void BatchViewModel::selectFirstIfNeeded()
{
    const QList<AssetSet>& sets = batch_->assetSets();
    // Looks at the set of ids, not at the primary item, so an existing selection without a primary
    // item is left alone.
    if (selectedItemIDs_.isEmpty() && !sets.isEmpty())
        select(QUuid(sets.first().id()), SelectionMode::replace);
}

void BatchViewModel::selectAll()
{
    const QList<AssetSet>& sets = batch_->assetSets();
    if (sets.isEmpty())
        return;
    QSet<QUuid> all;
    for (const AssetSet& set : sets)
        all.insert(set.id());
    // Keeps the primary item and moves the anchor to it, so a following range selection starts
    // there. With no primary item, the first in the list takes both parts.
    if (selectedItemID_) {
        write({.ids = all, .anchor = selectedItemID_});
    } else {
        const QUuid first = sets.first().id();
        write({all, first, first});
    }
}

void BatchViewModel::clearSelection()
{
    // The typed empty optionals matter: a bare std::nullopt would leave the outer optional unset,
    // and write() would then keep the old primary item and anchor.
    write({QSet<QUuid>(), std::optional<QUuid>(), std::optional<QUuid>()});
}

QList<QUuid> BatchViewModel::previewableIDs() const
{
    QList<QUuid> ids;
    for (const AssetSet& set : batch_->assetSets()) {
        if (!set.rejection)
            ids.append(set.id());
    }
    return ids;
}

// Counts positions among the items that were not rejected, so a step passes over the rejected
// ones: from the first of three with the second rejected, +1 lands on the third. As in
// moveSelection, a step beyond the ends does nothing.
void BatchViewModel::stepPreview(qsizetype offset)
{
    const QList<QUuid> ids = previewableIDs();
    if (ids.isEmpty())
        return;
    const qsizetype position = selectedItemID_ ? ids.indexOf(*selectedItemID_) : -1;
    // Without a primary item, or with a rejected one, the offset is ignored and the preview starts
    // at the first item it can show.
    if (position < 0) {
        select(ids.first(), SelectionMode::replace);
        return;
    }
    const qsizetype target = position + offset;
    if (target < 0 || target >= ids.size())
        return;
    select(ids[target], SelectionMode::replace);
}

void BatchViewModel::openPreview()
{
    const std::optional<AssetSet> item = selectedItem();
    // A missing or rejected selection gives way to the first item that can be previewed, if there
    // is one.
    if (!item || item->rejection) {
        const QList<QUuid> ids = previewableIDs();
        if (!ids.isEmpty())
            select(ids.first(), SelectionMode::replace);
    }
    // Looked up again because the selection may just have moved; with no item selected the preview
    // stays closed.
    if (selectedItem())
        setPreviewPresented(true);
}

void BatchViewModel::selectImportedPriority()
{
    const std::optional<ImportOutcome>& outcome = batch_->lastImport();
    if (outcome && outcome->priorityAssetID)
        select(QUuid(*outcome->priorityAssetID), SelectionMode::replace);
}

bool BatchViewModel::shouldTerminate()
{
    // A second quit request while the alert is up: the first one decides.
    if (isAskingToQuit_)
        return false;
    // Restores the flag on every return below, so a refused quit does not block the next request.
    const QScopedValueRollback<bool> asking(isAskingToQuit_, true);

    const BatchActivity& activity = batch_->activity();
    // Tested before the unfinished work, because a quit during writing is refused outright and
    // offers no choice to discard.
    if (activity.isWriting) {
        dialogs_->showWritingAlert();
        return false;
    }
    // Work is unfinished while the batch processes or imports, or when an output exists that was
    // not written. Items without outputs do not count by themselves, so a batch that is only
    // staged quits without a question.
    bool unfinished = batch_->isProcessing() || activity.importingCount > 0;
    for (const AssetSet& set : batch_->assetSets()) {
        for (const Output& output : set.outputs)
            unfinished = unfinished || !output.isWritten();
    }
    return unfinished ? dialogs_->confirmDiscard() : true;
}

void BatchViewModel::pasteFromClipboard()
{
    const QList<QUrl> urls = FileClipboard::read(QGuiApplication::clipboard()->mimeData());
    if (urls.isEmpty())
        return;
    // Passes no modifier, so keys held during the paste cannot reverse the instant-convert
    // preference.
    importURLs(urls, Qt::NoModifier);
}

// Removes the items and then selects the one that has moved into the place of the first removed,
// so repeated deletes work down the list.
void BatchViewModel::removeItems(const QSet<QUuid>& ids)
{
    if (ids.isEmpty())
        return;
    // Copied before the first removal, which rewrites the list.
    QList<QUuid> doomed;
    qsizetype first = -1;
    const QList<AssetSet>& sets = batch_->assetSets();
    for (qsizetype i = 0; i < sets.size(); ++i) {
        if (!ids.contains(sets[i].id()))
            continue;
        if (first < 0)
            first = i;
        doomed.append(sets[i].id());
    }
    for (const QUuid& id : doomed)
        batch_->remove(id);

    const QList<AssetSet>& remaining = batch_->assetSets();
    if (remaining.isEmpty()) {
        clearSelection();
        return;
    }
    // Of five items, removing those at 1 and 3 selects index 1, formerly 2. Removing the last two
    // gives first = 3 with three left, so the index is held to 2. If no id was found, first is
    // still -1 and the first item is selected.
    const qsizetype target = std::min(std::max<qsizetype>(first, 0), remaining.size() - 1);
    select(QUuid(remaining[target].id()), SelectionMode::replace);
}

// One written file decides for the whole selection: if only one of three items has been written,
// just its files are returned. The sources are used only when there are no written files at all.
QList<QUrl> BatchViewModel::urlsForCopy(const QSet<QUuid>& ids) const
{
    QList<QUrl> written, sources;
    for (const AssetSet& set : batch_->assetSets()) {
        if (!ids.contains(set.id()))
            continue;
        written.append(writtenURLs(set));
        sources.append(set.source.url);
    }
    return written.isEmpty() ? sources : written;
}

void BatchViewModel::copyToPasteboard(const QSet<QUuid>& ids)
{
    const QList<QUrl> urls = urlsForCopy(ids);
    if (urls.isEmpty())
        return;
    // The clipboard takes ownership of the data, so the unique pointer has to let go of it.
    QGuiApplication::clipboard()->setMimeData(FileClipboard::mimeData(urls).release());
}

void BatchViewModel::copySnippet()
{
    const std::optional<AssetSet> item = selectedItem();
    if (!item || !item->snippet)
        return;
    QGuiApplication::clipboard()->setText(item->snippet->html);
}

void BatchViewModel::grantFolderAccess()
{
    // Copied rather than held by reference, since the batch's request can change while the chooser
    // is open.
    const std::optional<AccessRequest> request = batch_->accessRequest();
    if (!request)
        return;
    // Taken before the chooser runs: a request replaced meanwhile has another
    // id, and the session then ignores the grant.
    const QUuid requestID = request->id;
    if (const std::optional<QUrl> folder = dialogs_->chooseFolderAccess(request->folder))
        batch_->grantFolderAccess(*folder, requestID);
}

void BatchViewModel::chooseOtherExportFolder()
{
    const std::optional<AccessRequest> request = batch_->accessRequest();
    if (!request)
        return;
    const QUuid requestID = request->id;
    const std::optional<QUrl> folder = dialogs_->chooseExportFolder();
    // The chooser may have been cancelled, and the request may have been answered or replaced
    // meanwhile. The choice counts only for a local folder and the same request.
    if (!folder || !folder->isLocalFile() || !batch_->accessRequest() || batch_->accessRequest()->id != requestID)
        return;
    // The folder is set before the retry so that the failed items run with the new destination,
    // and the request is dismissed first because this choice answers it.
    batch_->setExportFolder(*folder);
    batch_->dismissAccessRequest();
    batch_->retryFailed();
}

bool BatchViewModel::isOverwriteConfirmationPresented() const
{
    return batch_->overwriteRequest().has_value();
}

void BatchViewModel::confirmOverwrite()
{
    // The id is copied because `request` refers to the batch's own state, which confirming may
    // change.
    if (const auto& request = batch_->overwriteRequest())
        batch_->confirmOverwrite(QUuid(request->id));
}

void BatchViewModel::dismissLatestNotice()
{
    const QList<BatchNotice>& notices = batch_->notices();
    if (!notices.isEmpty())
        batch_->dismissNotice(QUuid(notices.last().id));
}

void BatchViewModel::undoConvert()
{
    // The ids are gathered first, since dismissing a notice while walking the batch's list could
    // change that list under the loop.
    QList<QUuid> undoable;
    for (const BatchNotice& notice : batch_->notices()) {
        if (notice.undoable)
            undoable.append(notice.id);
    }
    // Notices that offer an undo go away before the conversion is undone, so none is left offering
    // it; other notices stay.
    for (const QUuid& id : undoable)
        batch_->dismissNotice(id);
    batch_->undoLastConvert();
}

void BatchViewModel::convertStaged()
{
    batch_->convertStaged();
}

void BatchViewModel::retryFailed()
{
    batch_->retryFailed();
}

// Only sets the folder. Unlike chooseOtherExportFolder, it leaves a pending access request and the
// failed items alone.
void BatchViewModel::setExportFolder(const QUrl& folder)
{
    batch_->setExportFolder(folder);
}
