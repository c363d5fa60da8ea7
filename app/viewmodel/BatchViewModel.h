// SPDX-License-Identifier: MIT
#pragma once

#include "RecentDocuments.h"
#include "SelectionMode.h"
#include "SettingsPane.h"
#include "ViewModelDialogs.h"

#include "encoders/EncoderRegistry.h"
#include "model/AssetSet.h"
#include "model/DestinationChoice.h"
#include "model/OutputFormat.h"
#include "model/OutputPlan.h"
#include "model/PipelinePreset.h"
#include "model/QualityPreset.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Batch;
class ImagePipeline;
class UserDefaults;

// The one object through which the interface acts on the session. Owns the
// session, the interface's image pipeline and the encoder registry; holds
// the interface state that is not the session's: the selection, the
// presentation flags, the requested Settings pane, "Convert immediately on
// drop" and the recent documents. Main thread only; made after the
// application object and destroyed before it.
//
// Every observed field has its own change signal, emitted only when a write
// changes the value. Writing a primary selection (not none) always asks the
// session to stage that item first; writing instantConvert always stores it.
class BatchViewModel final : public QObject {
    Q_OBJECT

public:
    // Makes the session from the fallback plan and the registry.
    using BatchFactory =
        std::function<std::unique_ptr<Batch>(const OutputPlan& fallbackPlan, const EncoderRegistry& registry)>;
    // The keyboard modifiers held now.
    using ModifierQuery = std::function<Qt::KeyboardModifiers()>;

    // One AVIF output at 0.82, alongside, remembering 2048 px.
    static OutputPlan fallbackPlan();

    // The user's settings and the session over the process's encoders;
    // `dialogs` asks the user (the app hands it the widget toolkit's).
    explicit BatchViewModel(std::shared_ptr<ViewModelDialogs> dialogs, QObject* parent = nullptr);
    // `settings` holds "instantConvert" and outlives the view model.
    BatchViewModel(UserDefaults* settings, const BatchFactory& makeBatch, RecentDocuments recentDocuments,
                   std::shared_ptr<ViewModelDialogs> dialogs, ModifierQuery modifiers, QObject* parent = nullptr);
    ~BatchViewModel() override;

    // Owned parts.
    const std::shared_ptr<const ImagePipeline>& pipeline() const { return pipeline_; }
    const EncoderRegistry& registry() const { return registry_; }
    Batch& batch() const { return *batch_; }
    // The settings store the view model reads and writes; windows keep
    // their own settings there too.
    UserDefaults& settings() const { return *settings_; }

    // Observed fields.
    const std::optional<QUuid>& selectedItemID() const { return selectedItemID_; }
    void setSelectedItemID(const std::optional<QUuid>& id);
    const QSet<QUuid>& selectedItemIDs() const { return selectedItemIDs_; }
    void setSelectedItemIDs(const QSet<QUuid>& ids);
    const std::optional<QUuid>& selectionAnchorID() const { return selectionAnchorID_; }
    void setSelectionAnchorID(const std::optional<QUuid>& id);
    bool instantConvert() const { return instantConvert_; }
    void setInstantConvert(bool on);
    bool isFileImporterPresented() const { return isFileImporterPresented_; }
    void setFileImporterPresented(bool presented);
    bool isFolderPickerPresented() const { return isFolderPickerPresented_; }
    void setFolderPickerPresented(bool presented);
    SettingsPane settingsPane() const { return settingsPane_; }
    void setSettingsPane(SettingsPane pane);
    const QUuid& settingsRequest() const { return settingsRequest_; }
    void setSettingsRequest(const QUuid& request);
    bool isPreviewPresented() const { return isPreviewPresented_; }
    void setPreviewPresented(bool presented);
    const QList<QUrl>& recentDocumentURLs() const { return recentDocumentURLs_; }

    // Derived values, read from the session on every call.
    // A copy: the session's list is rewritten by later changes.
    std::optional<AssetSet> selectedItem() const;
    qsizetype validItemCount() const;
    // (finished, total) over the items without a rejection; finished ones
    // are past staging.
    std::pair<qsizetype, qsizetype> stagingProgress() const;
    QList<QUrl> accessRequestFolders() const;
    std::optional<QUrl> destinationFolder() const;

    // Plan properties: read from the plan, written as one plan change each.
    OutputFormat format() const;
    void setFormat(OutputFormat format);
    double quality() const;
    void setQuality(double quality);
    bool autoOptimize() const;
    void setAutoOptimize(bool on);
    // The quality does not apply: a lossless plan, or automatic quality in
    // effect. A stored automatic flag the session cannot honour (another
    // format, no engine) leaves the quality usable.
    bool isQualityLocked() const;
    bool isResizeEnabled() const;
    void setResizeEnabled(bool on);
    qint64 maxDimension() const;
    void setMaxDimension(qint64 limit);
    QString filenameSuffix() const;
    void setFilenameSuffix(const QString& suffix);
    DestinationChoice destinationKind() const;
    // A folder without a folder destination raises the folder picker.
    void setDestinationKind(DestinationChoice kind);
    std::optional<PipelinePreset> activePreset() const;
    void setActivePreset(const std::optional<PipelinePreset>& preset);
    std::optional<QualityPreset> qualityPreset() const;
    // None changes nothing.
    void setQualityPreset(std::optional<QualityPreset> preset);

    // Recent documents: every import path notes its URLs first.
    void noteRecentDocuments(const QList<QUrl>& urls);
    void clearRecentDocuments();
    // What every import path does: notes `urls`, then imports them, converted
    // once staged when "Convert immediately on drop" is on, or off with Alt
    // held. No URLs do nothing.
    void importURLs(const QList<QUrl>& urls, Qt::KeyboardModifiers modifiers);

    // Selection, in list order (the order of the session's items).
    void select(const QUuid& id, SelectionMode mode);
    // The list's own selection after its click handling; Shift is read from
    // the modifier query.
    void setSelection(const QSet<QUuid>& ids);
    std::optional<QUuid> farthestSelection(const QUuid& anchor) const;
    QList<QUuid> orderedSelection() const;
    std::optional<qsizetype> selectedIndex() const;
    void moveSelection(qsizetype offset, bool extending);
    void selectFirstIfNeeded();
    void selectAll();
    void clearSelection();
    QList<QUuid> previewableIDs() const;
    void stepPreview(qsizetype offset);
    void openPreview();
    void selectImportedPriority();

    // Commands.
    // Asks before quitting with unfinished work; false while its own alert
    // is already open.
    bool shouldTerminate();
    void pasteFromClipboard();
    void removeItems(const QSet<QUuid>& ids);
    QList<QUrl> urlsForCopy(const QSet<QUuid>& ids) const;
    void copyToPasteboard(const QSet<QUuid>& ids);
    void copySnippet();
    void grantFolderAccess();
    // For a folder whose own permissions refuse writing: the export folder
    // chooser; the chosen folder becomes the destination and the failed
    // outputs are retried into it. Only for the request pending when the
    // chooser opened.
    void chooseOtherExportFolder();
    bool isOverwriteConfirmationPresented() const;
    void confirmOverwrite();
    void dismissLatestNotice();
    // Undoes the last conversion after dismissing its own notices, wherever
    // they are in the list: a later notice stays, and no notice is left
    // offering an Undo that no longer applies.
    void undoConvert();
    void convertStaged();
    void retryFailed();
    void setExportFolder(const QUrl& folder);

Q_SIGNALS:
    void selectedItemIDChanged();
    void selectedItemIDsChanged();
    void selectionAnchorIDChanged();
    void instantConvertChanged();
    void isFileImporterPresentedChanged();
    void isFolderPickerPresentedChanged();
    void settingsPaneChanged();
    void settingsRequestChanged();
    void isPreviewPresentedChanged();
    void recentDocumentURLsChanged();

private:
    // Which selection fields a step writes, and with what.
    struct SelectionWrite {
        std::optional<QSet<QUuid>> ids = std::nullopt;
        std::optional<std::optional<QUuid>> primary = std::nullopt;
        std::optional<std::optional<QUuid>> anchor = std::nullopt;
    };
    // Stores every written field, then notifies, then prioritises, so no
    // observer sees a primary outside the set.
    void write(const SelectionWrite& selection);
    std::optional<qsizetype> indexOf(const QUuid& id) const;
    bool contains(const QUuid& id) const;
    void setRecentDocumentURLs(QList<QUrl> urls);
    void applyChange(const OutputPlan::Change& change);
    const OutputPlan& plan() const;

    // In the order the constructor over the user's settings makes them.
    std::shared_ptr<const ImagePipeline> pipeline_;
    EncoderRegistry registry_;
    std::optional<QUuid> selectedItemID_;
    QSet<QUuid> selectedItemIDs_;
    std::optional<QUuid> selectionAnchorID_;
    bool isFileImporterPresented_ = false;
    bool isFolderPickerPresented_ = false;
    SettingsPane settingsPane_ = SettingsPane::general;
    QUuid settingsRequest_;
    bool isPreviewPresented_ = false;
    QList<QUrl> recentDocumentURLs_;
    std::unique_ptr<Batch> batch_;
    bool instantConvert_ = false;

    UserDefaults* settings_;
    RecentDocuments recentDocuments_;
    std::shared_ptr<ViewModelDialogs> dialogs_;
    ModifierQuery modifiers_;
    bool isAskingToQuit_ = false;
};
