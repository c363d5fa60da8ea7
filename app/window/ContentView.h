// SPDX-License-Identifier: MIT
#pragma once

#include "AccessibilityShield.h"

#include "persistence/InterfaceKeys.h"

#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppDelegate;
class BatchViewModel;
class DropZoneView;
class EmptyStateView;
class FileManagerReveal;
class FocusedValues;
class MarchingAnts;
class NoticeBanner;
class QAction;
class QButtonGroup;
class QLabel;
class QPushButton;
class QShortcut;
class QStackedWidget;
class QTimer;
class QToolBar;
class ReduceMotion;
class StatusBarView;
class ThumbnailStore;
struct BatchNotice;

// The main window: where files enter the session (drop, open panel, paste,
// files the system opens) and where the session reports and is driven
// (notice and access banners, the overwrite question, toolbar, status bar,
// empty state). Its central widget holds the main column (content area,
// access banner row, status bar) and overlays placed over it: the drop
// zone, the notice banner and, while open, the preview.
//
// Everything shown is read from the view model and its session; changes
// arrive as signals, often one per item edited, so the window redraws once
// per event-loop iteration.
class ContentView final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 720;
    static constexpr int minimumHeight = 440;
    static constexpr int noticeLift = 56;
    // The least room between the notice and the bars below the content.
    static constexpr int noticeClearance = 8;

    // Presents the open panel over `window`; `done` gets the chosen files
    // and folders, nothing when cancelled.
    using OpenPanel = std::function<void(QWidget* window, std::function<void(const QList<QUrl>&)> done)>;
    // Makes the content of a slot (the browser, the preview).
    using SlotFactory = std::function<QWidget*(BatchViewModel& viewModel, ContentView& window)>;

    // The parts given from outside; empty ones get what the app uses.
    struct Environment {
        // Owned by the app; a fixed "off" when null.
        const ReduceMotion* reduceMotion = nullptr;
        // Over the session bus when null.
        std::shared_ptr<FileManagerReveal> reveal;
        // The widget file dialog when empty.
        OpenPanel openPanel;
        // How long a notice stays.
        std::chrono::milliseconds noticeDuration{6000};
        // The browser beside the empty state, made once; the file browser
        // when empty.
        SlotFactory makeBrowser;
        // The preview over the whole window, made afresh for each opening;
        // the comparison preview when empty.
        SlotFactory makePreview;
    };

    // `openSettings` opens the Settings window or brings it forward.
    ContentView(BatchViewModel& viewModel, AppDelegate& delegate, FocusedValues& focused,
                std::function<void()> openSettings, QWidget* parent = nullptr);
    ContentView(BatchViewModel& viewModel, AppDelegate& delegate, FocusedValues& focused,
                std::function<void()> openSettings, Environment environment, QWidget* parent = nullptr);
    ~ContentView() override;

    // Import paths. Every one notes its URLs as recent documents, then
    // imports them; an empty list does nothing.
    // Files the system asked the app to open.
    void importOpenedURLs(const QList<QUrl>& urls);
    // The launch task: the delegate's open-file handler becomes this
    // window's import, and the files queued so far arrive as one import.
    void installOpenURLHandler();
    // The window's Paste: the clipboard's files as one import.
    void pasteFileURLs();
    // A drop: Alt flips instant convert for this import. Always true.
    bool handleDrop(const QList<QUrl>& urls, Qt::KeyboardModifiers modifiers);
    // The open panel's answer; Alt is not consulted.
    void importPickedFiles(const QList<QUrl>& urls);

    // Window state the browser binds to, stored in the view model's settings.
    QString fileBrowserMode() const { return fileBrowserMode_; }
    void setFileBrowserMode(const QString& mode);
    double gridItemWidth() const { return gridItemWidth_; }
    void setGridItemWidth(double width);

    // The parts, for the slots' owners and the tests.
    BatchViewModel& viewModel() const { return viewModel_; }
    const ReduceMotion& reduceMotion() const { return *reduceMotion_; }
    // The window's one thumbnail cache, kept for its whole life.
    ThumbnailStore& thumbnails() const { return *thumbnails_; }
    bool isDropTargeted() const { return isDropTargeted_; }
    QStackedWidget* contentArea() const { return contentArea_; }
    EmptyStateView* emptyState() const { return emptyState_; }
    QWidget* browser() const { return browser_; }
    QWidget* preview() const { return preview_.data(); }
    QWidget* mainColumn() const { return mainColumn_; }
    DropZoneView* dropZone() const { return dropZone_; }
    NoticeBanner* noticeBanner() const { return noticeBanner_; }
    QWidget* accessBanner() const { return accessRow_; }
    QLabel* accessBannerText() const { return accessText_; }
    // The banner offers a grant, or, for a folder whose own permissions
    // refuse, Reveal and another export folder.
    QPushButton* accessGrantButton() const { return accessGrant_; }
    QPushButton* accessRevealButton() const { return accessReveal_; }
    QPushButton* accessChooseFolderButton() const { return accessChooseFolder_; }
    StatusBarView* statusBar() const { return statusBar_; }
    QToolBar* toolBar() const { return toolBar_; }
    QMessageBox* overwriteDialog() const { return overwriteDialog_.data(); }
    QAction* previousAction() const { return previous_; }
    QAction* nextAction() const { return next_; }
    QAction* previewAction() const { return previewAction_; }
    QAction* addFilesAction() const { return addFiles_; }
    QAction* settingsAction() const { return settings_; }
    // Whether the toolbar's conditional items are shown.
    bool showsToolbarItems() const;
    // The hidden keys' shortcuts, for the tests.
    QList<QShortcut*> hiddenKeys() const;
    // Redraws now what waits for the next event-loop iteration.
    void syncNow();

Q_SIGNALS:
    void fileBrowserModeChanged(const QString& mode);
    void gridItemWidthChanged(double width);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeFileBrowser();
    QWidget* makePreviewScreen();
    void syncActiveSources();
    void buildToolBar();
    void buildHiddenKeys();
    QWidget* buildAccessRow();
    void scheduleSync();
    void sync();
    void syncToolBar();
    void syncNotice();
    void syncOverwriteDialog();
    void syncPreview();
    void placeOverlays();
    void setDropTargeted(bool targeted);
    void presentOpenPanel();
    void revealNoticeFiles(const BatchNotice& notice);
    void revealAccessFolder();
    void closePreview();
    // Keyboard focus on the browser, when it is shown.
    void focusBrowser();
    // The incoming page fades in as the leaving one fades out; at once with
    // motion reduced.
    void crossFade(QWidget* leaving, QWidget* shown);
    // The preview comes and goes with a fade and a scale from 1.02 about the
    // centre; with motion reduced, with the fade alone. A leaving screen is
    // deleted once it has faded.
    void transitionPreview(QWidget* preview, bool appearing);

    BatchViewModel& viewModel_;
    AppDelegate& delegate_;
    std::function<void()> openSettings_;
    Environment environment_;
    std::unique_ptr<ReduceMotion> ownReduceMotion_;
    const ReduceMotion* reduceMotion_;
    ThumbnailStore* thumbnails_ = nullptr;

    bool isDropTargeted_ = false;
    QString fileBrowserMode_;
    double gridItemWidth_ = InterfaceKeys::gridItemWidthDefault;

    QWidget* root_ = nullptr;
    AccessibilityShield* mainColumn_ = nullptr;
    QStackedWidget* contentArea_ = nullptr;
    EmptyStateView* emptyState_ = nullptr;
    QWidget* browser_ = nullptr;
    QWidget* accessRow_ = nullptr;
    QLabel* accessText_ = nullptr;
    QPushButton* accessGrant_ = nullptr;
    QPushButton* accessReveal_ = nullptr;
    QPushButton* accessChooseFolder_ = nullptr;
    StatusBarView* statusBar_ = nullptr;
    DropZoneView* dropZone_ = nullptr;
    MarchingAnts* ants_ = nullptr;
    NoticeBanner* noticeBanner_ = nullptr;
    QTimer* noticeTimer_ = nullptr;
    std::optional<QUuid> timedNoticeID_;
    // What was left of the notice's time when the pointer came over it.
    std::optional<std::chrono::milliseconds> pausedNoticeTime_;
    QPointer<QWidget> preview_;
    QPointer<QMessageBox> overwriteDialog_;

    QToolBar* toolBar_ = nullptr;
    QList<QAction*> navigationItems_;
    QList<QAction*> primaryItems_;
    QAction* previous_ = nullptr;
    QAction* next_ = nullptr;
    QAction* previewAction_ = nullptr;
    QAction* addFiles_ = nullptr;
    QAction* settings_ = nullptr;
    QButtonGroup* modes_ = nullptr;

    // Shown with the preview, and without it over a list with items.
    QList<QShortcut*> previewKeys_;
    QShortcut* openPreviewKey_ = nullptr;

    bool syncQueued_ = false;
    std::optional<bool> shownEmpty_;
};
