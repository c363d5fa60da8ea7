// SPDX-License-Identifier: MIT
#include "ContentView.h"

#include "AppDelegate.h"
#include "BatchViewModel.h"
#include "CompareSurface.h"
#include "ComparisonPreview.h"
#include "DesignTokens.h"
#include "AccessibilityShield.h"
#include "DropZoneView.h"
#include "EmptyStateView.h"
#include "FileBrowserView.h"
#include "FileClipboard.h"
#include "FileManagerReveal.h"
#include "FlushLayouts.h"
#include "FocusedValues.h"
#include "MarchingAnts.h"
#include "NoticeBanner.h"
#include "OpenFilesDialog.h"
#include "OutputMenus.h"
#include "PreviewView.h"
#include "ReduceMotion.h"
#include "StatusBarView.h"
#include "SymbolIcon.h"
#include "ThumbnailStore.h"
#include "WindowChrome.h"
#include "WindowPalette.h"
#include "WindowPlacement.h"

#include "persistence/InterfaceKeys.h"
#include "persistence/UserDefaults.h"
#include "session/Batch.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QDir>
#include <QFileInfo>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QStringList browserModes{QStringLiteral("list"), QStringLiteral("grid"), QStringLiteral("gallery")};

QIcon symbol(const QString& name, const QWidget* widget)
{
    return SymbolIcon::icon(name, widget->palette().color(QPalette::ButtonText), 16);
}

} // namespace

ContentView::ContentView(BatchViewModel& viewModel, AppDelegate& delegate, FocusedValues& focused,
                         std::function<void()> openSettings, QWidget* parent)
    : ContentView(viewModel, delegate, focused, std::move(openSettings), Environment{}, parent)
{
}

ContentView::ContentView(BatchViewModel& viewModel, AppDelegate& delegate, FocusedValues& focused,
                         std::function<void()> openSettings, Environment environment, QWidget* parent)
    : QMainWindow(parent),
      viewModel_(viewModel),
      delegate_(delegate),
      openSettings_(std::move(openSettings)),
      environment_(std::move(environment))
{
    if (!environment_.reduceMotion)
        ownReduceMotion_ = std::make_unique<ReduceMotion>(false, nullptr);
    reduceMotion_ = environment_.reduceMotion ? environment_.reduceMotion : ownReduceMotion_.get();
    if (!environment_.reveal)
        environment_.reveal = std::make_shared<FileManagerReveal>();
    connect(environment_.reveal.get(), &FileManagerReveal::notShown, this, [this](const QList<QUrl>& urls) {
        viewModel_.batch().postFailureNotice(FileManagerReveal::notShownMessage(urls.size()));
    });
    if (!environment_.openPanel)
        environment_.openPanel = &OpenFilesDialog::present;
    if (!environment_.makeBrowser)
        environment_.makeBrowser = [](BatchViewModel&, ContentView& window) { return window.makeFileBrowser(); };
    if (!environment_.makePreview)
        environment_.makePreview = [](BatchViewModel&, ContentView& window) { return window.makePreviewScreen(); };
    thumbnails_ = new ThumbnailStore(
        viewModel_.pipeline(), [this] { return ThumbnailStore::screenScale(this); }, this);

    UserDefaults& settings = viewModel_.settings();
    const QString defaultMode = QString::fromLatin1(InterfaceKeys::fileBrowserModeDefault);
    fileBrowserMode_ = settings.value(QString::fromLatin1(InterfaceKeys::fileBrowserMode), defaultMode).toString();
    if (!browserModes.contains(fileBrowserMode_))
        fileBrowserMode_ = defaultMode;
    bool numeric = false;
    const double storedWidth = settings.value(QString::fromLatin1(InterfaceKeys::gridItemWidth)).toDouble(&numeric);
    gridItemWidth_ = numeric ? storedWidth : InterfaceKeys::gridItemWidthDefault;

    setWindowTitle(QStringLiteral("Dorv"));
    setMinimumSize(minimumWidth, minimumHeight);
    resize(900, 600);
    if (const auto placement = WindowPlacement::fromText(
            settings.value(QString::fromLatin1(InterfaceKeys::mainWindowGeometry)).toString())) {
        QList<QRect> screens;
        for (const QScreen* screen : QGuiApplication::screens())
            screens.append(screen->availableGeometry());
        setGeometry(placement->onScreens(screens));
        if (placement->maximized)
            setWindowState(windowState() | Qt::WindowMaximized);
    }
    setAcceptDrops(true);

    root_ = new QWidget;
    root_->installEventFilter(this);
    auto* rootLayout = flushColumn(root_);
    mainColumn_ = new AccessibilityShield;
    rootLayout->addWidget(mainColumn_);
    auto* column = flushColumn(mainColumn_, 0);

    contentArea_ = new QStackedWidget;
    contentArea_->installEventFilter(this);
    emptyState_ = new EmptyStateView(viewModel_, [this] { viewModel_.setFileImporterPresented(true); });
    contentArea_->addWidget(emptyState_);
    browser_ = environment_.makeBrowser(viewModel_, *this);
    contentArea_->addWidget(browser_);
    column->addWidget(contentArea_, 1);
    accessRow_ = buildAccessRow();
    column->addWidget(accessRow_);
    statusBar_ = new StatusBarView(viewModel_, reduceMotion_);
    column->addWidget(statusBar_);
    connect(statusBar_, &StatusBarView::gridItemWidthEdited, this, &ContentView::setGridItemWidth);
    // The default action: live only while Convert shows and is enabled.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(QKeySequence(key), statusBar_->convertButton());
        connect(shortcut, &QShortcut::activated, statusBar_->convertButton(), &QPushButton::click);
    }
    rootLayout->addWidget(new WindowChrome(root_));

    dropZone_ = new DropZoneView(root_);
    ants_ = new MarchingAnts(*reduceMotion_, this);
    connect(ants_, &MarchingAnts::phaseChanged, dropZone_, &DropZoneView::setDashPhase);
    noticeBanner_ = new NoticeBanner(reduceMotion_, root_);
    noticeBanner_->hide();
    connect(noticeBanner_, &NoticeBanner::revealClicked, this, &ContentView::revealNoticeFiles);
    connect(noticeBanner_, &NoticeBanner::undoClicked, &viewModel_, &BatchViewModel::undoConvert);
    noticeTimer_ = new QTimer(this);
    noticeTimer_->setSingleShot(true);
    noticeTimer_->setInterval(environment_.noticeDuration);
    connect(noticeTimer_, &QTimer::timeout, &viewModel_, &BatchViewModel::dismissLatestNotice);
    // A notice the pointer rests on stays: it may be on its way to Reveal.
    connect(noticeBanner_, &NoticeBanner::hoveredChanged, this, [this](bool hovered) {
        if (hovered && noticeTimer_->isActive()) {
            pausedNoticeTime_ = std::chrono::milliseconds(std::max(0, noticeTimer_->remainingTime()));
            noticeTimer_->stop();
        } else if (!hovered && pausedNoticeTime_) {
            noticeTimer_->start(*std::exchange(pausedNoticeTime_, std::nullopt));
        }
    });
    setCentralWidget(root_);

    buildToolBar();
    buildHiddenKeys();

    focused.publishBrowser(this, &viewModel_);
    Batch& batch = viewModel_.batch();
    // Changes only: the request held at launch opens nothing.
    connect(&viewModel_, &BatchViewModel::settingsRequestChanged, this, [this] { openSettings_(); });
    connect(&batch, &Batch::lastImportChanged, &viewModel_, &BatchViewModel::selectImportedPriority);
    connect(&viewModel_, &BatchViewModel::isFileImporterPresentedChanged, this, [this] {
        if (viewModel_.isFileImporterPresented())
            presentOpenPanel();
    });
    for (auto signal : {&Batch::outputPlanChanged, &Batch::assetSetsChanged, &Batch::activityChanged,
                        &Batch::noticesChanged, &Batch::accessRequestChanged, &Batch::overwriteRequestChanged})
        connect(&batch, signal, this, &ContentView::scheduleSync);
    for (auto signal : {&BatchViewModel::instantConvertChanged, &BatchViewModel::isPreviewPresentedChanged,
                        &BatchViewModel::selectedItemIDChanged})
        connect(&viewModel_, signal, this, &ContentView::scheduleSync);
    sync();
}

ContentView::~ContentView()
{
    // The dialog's answer must not reach a session whose window is gone.
    if (overwriteDialog_)
        overwriteDialog_->disconnect(this);
    // The views go before the thumbnail store they draw from.
    root_->removeEventFilter(this);
    contentArea_->removeEventFilter(this);
    delete root_;
}

QWidget* ContentView::buildAccessRow()
{
    auto* row = new QWidget;
    auto* layout = flushColumn(row, 0);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);
    auto* contents = new QHBoxLayout;
    contents->setContentsMargins(20, 8, 20, 8);
    contents->setSpacing(10);
    auto* lock = new QLabel;
    lock->setPixmap(SymbolIcon::pixmap(QStringLiteral("lock.badge.exclamationmark"), DesignTokens::orangeColor(), 16,
                                       devicePixelRatioF()));
    contents->addWidget(lock);
    accessText_ = new QLabel;
    accessText_->setTextFormat(Qt::PlainText);
    QFont callout = accessText_->font();
    callout.setPointSizeF(callout.pointSizeF() * 0.95);
    accessText_->setFont(callout);
    contents->addWidget(accessText_);
    contents->addStretch();
    accessReveal_ = new QPushButton(QStringLiteral("Reveal"));
    connect(accessReveal_, &QPushButton::clicked, this, &ContentView::revealAccessFolder);
    contents->addWidget(accessReveal_);
    accessChooseFolder_ = new QPushButton(QStringLiteral("Choose Another Folder…"));
    connect(accessChooseFolder_, &QPushButton::clicked, &viewModel_, &BatchViewModel::chooseOtherExportFolder);
    contents->addWidget(accessChooseFolder_);
    accessGrant_ = new QPushButton(QStringLiteral("Grant Access…"));
    connect(accessGrant_, &QPushButton::clicked, &viewModel_, &BatchViewModel::grantFolderAccess);
    contents->addWidget(accessGrant_);
    layout->addLayout(contents);
    return row;
}

QWidget* ContentView::makeFileBrowser()
{
    std::shared_ptr<FileManagerReveal> reveal = environment_.reveal;
    auto* browser = new FileBrowserView(viewModel_, *thumbnails_, reduceMotion_,
                                        [reveal](const QList<QUrl>& urls) { reveal->reveal(urls); });
    const auto showMode = [browser](const QString& raw) {
        if (const std::optional<FileBrowserMode> mode = FileBrowserModes::fromRawValue(raw))
            browser->setMode(*mode);
    };
    showMode(fileBrowserMode_);
    browser->setGridItemWidth(gridItemWidth_);
    connect(this, &ContentView::fileBrowserModeChanged, browser, showMode);
    connect(this, &ContentView::gridItemWidthChanged, browser, &FileBrowserView::setGridItemWidth);
    connect(browser, &FileBrowserView::modeChanged, this,
            [this](FileBrowserMode mode) { setFileBrowserMode(FileBrowserModes::rawValue(mode)); });
    return browser;
}

QWidget* ContentView::makePreviewScreen()
{
    return new PreviewView(viewModel_, std::make_unique<ComparisonPreview>(viewModel_.pipeline()), reduceMotion_);
}

void ContentView::syncActiveSources()
{
    QSet<QUuid> ids;
    for (const AssetSet& set : viewModel_.batch().assetSets())
        ids.insert(set.id());
    if (ids != thumbnails_->activeSources())
        thumbnails_->updateActiveSources(ids);
}

void ContentView::buildToolBar()
{
    toolBar_ = addToolBar(QStringLiteral("Toolbar"));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setContextMenuPolicy(Qt::PreventContextMenu);
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar_->toggleViewAction()->setVisible(false);

    previous_ = toolBar_->addAction(symbol(QStringLiteral("chevron.left"), this), QStringLiteral("Previous File"));
    previous_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    previous_->setToolTip(QStringLiteral("Previous File (Ctrl+[)"));
    connect(previous_, &QAction::triggered, this, [this] { viewModel_.moveSelection(-1, false); });
    next_ = toolBar_->addAction(symbol(QStringLiteral("chevron.right"), this), QStringLiteral("Next File"));
    next_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
    next_->setToolTip(QStringLiteral("Next File (Ctrl+])"));
    connect(next_, &QAction::triggered, this, [this] { viewModel_.moveSelection(1, false); });
    navigationItems_ = {previous_, next_};

    auto* flexible = new QWidget;
    flexible->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar_->addWidget(flexible);

    auto* format = new FormatMenu(viewModel_);
    auto* quality = new QualityMenu(viewModel_);
    format->setToolButtonStyle(Qt::ToolButtonIconOnly);
    quality->setToolButtonStyle(Qt::ToolButtonIconOnly);
    primaryItems_.append(toolBar_->addWidget(format));
    primaryItems_.append(toolBar_->addWidget(quality));
    auto* fixed = new QWidget;
    fixed->setFixedWidth(12);
    primaryItems_.append(toolBar_->addWidget(fixed));

    previewAction_ = toolBar_->addAction(symbol(QStringLiteral("eye"), this), QStringLiteral("Preview"));
    previewAction_->setToolTip(QStringLiteral("Preview the selected file (Space)"));
    connect(previewAction_, &QAction::triggered, &viewModel_, &BatchViewModel::openPreview);
    primaryItems_.append(previewAction_);

    auto* picker = new QWidget;
    picker->setAccessibleName(QStringLiteral("View"));
    picker->setToolTip(QStringLiteral("Choose how files are displayed"));
    auto* segments = flushRow(picker, 0);
    modes_ = new QButtonGroup(picker);
    modes_->setExclusive(true);
    const std::pair<QString, QString> modeLabels[] = {{QStringLiteral("List"), QStringLiteral("list.bullet")},
                                                      {QStringLiteral("Grid"), QStringLiteral("square.grid.2x2")},
                                                      {QStringLiteral("Gallery"), QStringLiteral("rectangle.stack")}};
    for (int i = 0; i < 3; ++i) {
        auto* segment = new QToolButton;
        segment->setCheckable(true);
        segment->setIcon(symbol(modeLabels[i].second, this));
        segment->setText(modeLabels[i].first);
        segment->setAccessibleName(modeLabels[i].first);
        segment->setToolTip(QStringLiteral("Choose how files are displayed"));
        segment->setToolButtonStyle(Qt::ToolButtonIconOnly);
        modes_->addButton(segment, i);
        segments->addWidget(segment);
    }
    connect(modes_, &QButtonGroup::idClicked, this, [this](int id) {
        setFileBrowserMode(browserModes.at(id));
        // A click gives keyboard focus to the view it chose; a segment
        // reached with Tab keeps it.
        if (!modes_->button(id)->hasFocus())
            focusBrowser();
    });
    primaryItems_.append(toolBar_->addWidget(picker));

    addFiles_ =
        toolBar_->addAction(symbol(QStringLiteral("square.and.arrow.down"), this), QStringLiteral("Add Files…"));
    addFiles_->setToolTip(QStringLiteral("Add images or a folder (Ctrl+O)"));
    connect(addFiles_, &QAction::triggered, this, [this] { viewModel_.setFileImporterPresented(true); });
    settings_ = toolBar_->addAction(symbol(QStringLiteral("slider.horizontal.3"), this), QStringLiteral("Settings…"));
    settings_->setToolTip(QStringLiteral("Change conversion settings (Ctrl+,)"));
    connect(settings_, &QAction::triggered, this, [this] { OutputMenus::openGeneralSettings(viewModel_); });
    primaryItems_.append(addFiles_);
    primaryItems_.append(settings_);

    // Reached with Tab, never taken by a click: the arrow keys stay with
    // the browser.
    for (QToolButton* button : toolBar_->findChildren<QToolButton*>())
        button->setFocusPolicy(Qt::TabFocus);
}

void ContentView::buildHiddenKeys()
{
    // On the window, never on a hidden widget; one set live at a time, since
    // two live shortcuts on one key both stay silent.
    const auto key = [this](int code, bool repeats, auto action) {
        auto* shortcut = new QShortcut(QKeySequence(code), this);
        shortcut->setAutoRepeat(repeats);
        connect(shortcut, &QShortcut::activated, this, action);
        return shortcut;
    };
    previewKeys_ = {
        key(Qt::Key_Escape, false, [this] { closePreview(); }),
        key(Qt::Key_Space, false, [this] { closePreview(); }),
        key(Qt::Key_Left, true, [this] { viewModel_.stepPreview(-1); }),
        key(Qt::Key_Right, true, [this] { viewModel_.stepPreview(1); }),
    };
    openPreviewKey_ = key(Qt::Key_Space, false, [this] { viewModel_.openPreview(); });
}

QList<QShortcut*> ContentView::hiddenKeys() const
{
    return previewKeys_ + QList<QShortcut*>{openPreviewKey_};
}

void ContentView::closePreview()
{
    viewModel_.setPreviewPresented(false);
}

void ContentView::setFileBrowserMode(const QString& mode)
{
    if (!browserModes.contains(mode))
        return;
    viewModel_.settings().setValue(QString::fromLatin1(InterfaceKeys::fileBrowserMode), mode);
    if (fileBrowserMode_ == mode)
        return;
    fileBrowserMode_ = mode;
    Q_EMIT fileBrowserModeChanged(mode);
    scheduleSync();
}

void ContentView::setGridItemWidth(double width)
{
    viewModel_.settings().setValue(QString::fromLatin1(InterfaceKeys::gridItemWidth), width);
    if (gridItemWidth_ == width)
        return;
    gridItemWidth_ = width;
    Q_EMIT gridItemWidthChanged(width);
    scheduleSync();
}

void ContentView::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    syncActiveSources();
    QTimer::singleShot(0, this, &ContentView::installOpenURLHandler);
}

void ContentView::closeEvent(QCloseEvent* event)
{
    const WindowPlacement placement{normalGeometry(), isMaximized()};
    viewModel_.settings().setValue(QString::fromLatin1(InterfaceKeys::mainWindowGeometry), placement.text());
    QMainWindow::closeEvent(event);
}

void ContentView::installOpenURLHandler()
{
    AppDelegate* delegate = &delegate_;
    delegate_.setOpenURLHandler([window = QPointer<ContentView>(this), delegate](const QList<QUrl>& urls) {
        // The handler outlives the window; files then wait for the next one.
        if (window)
            window->importOpenedURLs(urls);
        else
            delegate->pendingURLs().append(urls);
    });
    if (delegate_.pendingURLs().isEmpty())
        return;
    const QList<QUrl> queued = std::exchange(delegate_.pendingURLs(), {});
    importOpenedURLs(queued);
}

void ContentView::importOpenedURLs(const QList<QUrl>& urls)
{
    importPickedFiles(urls);
}

void ContentView::importPickedFiles(const QList<QUrl>& urls)
{
    viewModel_.importURLs(urls, Qt::NoModifier);
}

void ContentView::pasteFileURLs()
{
    viewModel_.pasteFromClipboard();
}

bool ContentView::handleDrop(const QList<QUrl>& urls, Qt::KeyboardModifiers modifiers)
{
    viewModel_.importURLs(urls, modifiers);
    return true;
}

void ContentView::presentOpenPanel()
{
    environment_.openPanel(this, [window = QPointer<ContentView>(this)](const QList<QUrl>& urls) {
        if (!window)
            return;
        window->viewModel_.setFileImporterPresented(false);
        window->importPickedFiles(urls);
    });
}

// Only a copy is taken: a source that offers nothing but a move would
// delete what it moved.
static bool canCopy(const QDropEvent* event)
{
    return event->mimeData()->hasUrls() && event->possibleActions().testFlag(Qt::CopyAction);
}

void ContentView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!canCopy(event)) {
        event->ignore();
        return;
    }
    // Never a move: the source might delete what it moved.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setDropTargeted(true);
}

void ContentView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!canCopy(event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ContentView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropTargeted(false);
    event->accept();
}

void ContentView::dropEvent(QDropEvent* event)
{
    setDropTargeted(false);
    if (!canCopy(event)) {
        event->ignore();
        return;
    }
    const QList<QUrl> urls = FileClipboard::dropped(event->mimeData());
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setDropTargeted(false);
    handleDrop(urls, event->modifiers());
}

void ContentView::setDropTargeted(bool targeted)
{
    if (isDropTargeted_ == targeted)
        return;
    isDropTargeted_ = targeted;
    ants_->setHovering(targeted);
    const bool empty = viewModel_.batch().assetSets().isEmpty();
    dropZone_->setTargeted(targeted, reduceMotion_->isOn());
    dropZone_->setShown(empty || targeted, Animation::dropHighlight(), reduceMotion_->isOn());
    placeOverlays();
}

void ContentView::revealNoticeFiles(const BatchNotice& notice)
{
    environment_.reveal->reveal(notice.revealURLs);
}

void ContentView::revealAccessFolder()
{
    environment_.reveal->reveal(viewModel_.accessRequestFolders());
}

void ContentView::syncNotice()
{
    const QList<BatchNotice>& notices = viewModel_.batch().notices();
    if (notices.isEmpty()) {
        noticeTimer_->stop();
        timedNoticeID_.reset();
        pausedNoticeTime_.reset();
        noticeBanner_->hide();
        return;
    }
    const BatchNotice& last = notices.last();
    // The banner moves and fades itself.
    if (noticeBanner_->notice() != last || noticeBanner_->isHidden()) {
        noticeBanner_->show(last);
        noticeBanner_->setVisible(true);
    }
    // Each notice gets its full time from when it became the last one.
    if (timedNoticeID_ != last.id) {
        timedNoticeID_ = last.id;
        if (noticeBanner_->isHovered()) {
            noticeTimer_->stop();
            pausedNoticeTime_ = environment_.noticeDuration;
        } else {
            pausedNoticeTime_.reset();
            noticeTimer_->start(environment_.noticeDuration);
        }
    }
}

void ContentView::syncOverwriteDialog()
{
    const bool presented = viewModel_.isOverwriteConfirmationPresented();
    if (!presented) {
        if (overwriteDialog_) {
            // Cleared elsewhere (a plan change, a new conversion): close
            // without answering.
            QMessageBox* dialog = overwriteDialog_;
            overwriteDialog_ = nullptr;
            dialog->disconnect(this);
            dialog->done(QDialog::Rejected);
            dialog->deleteLater();
        }
        return;
    }
    if (overwriteDialog_)
        return;
    auto* dialog = new QMessageBox(this);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setIcon(QMessageBox::Warning);
    dialog->setWindowTitle(QStringLiteral("Overwrite the original files?"));
    dialog->setTextFormat(Qt::PlainText);
    dialog->setText(QStringLiteral("Overwrite the original files?"));
    dialog->setInformativeText(
        QStringLiteral("Each source file will be replaced by its converted version. This can't be undone."));
    QPushButton* overwrite = dialog->addButton(QStringLiteral("Overwrite Originals"), QMessageBox::DestructiveRole);
    QPushButton* cancel = dialog->addButton(QMessageBox::Cancel);
    // Return (or a repeating key) after Convert must not replace anything.
    dialog->setDefaultButton(cancel);
    dialog->setEscapeButton(cancel);
    overwrite->setAutoDefault(false);
    WindowChrome::makeRoomForTitle(*dialog);
    connect(dialog, &QDialog::finished, this, [this, dialog, overwrite] {
        const bool confirmed = dialog->clickedButton() == overwrite;
        overwriteDialog_ = nullptr;
        dialog->deleteLater();
        if (confirmed)
            viewModel_.confirmOverwrite();
        viewModel_.batch().dismissOverwriteRequest();
    });
    overwriteDialog_ = dialog;
    dialog->open();
    cancel->setFocus();
}

void ContentView::scheduleSync()
{
    if (syncQueued_)
        return;
    syncQueued_ = true;
    QMetaObject::invokeMethod(this, &ContentView::sync, Qt::QueuedConnection);
}

void ContentView::syncNow()
{
    sync();
}

void ContentView::sync()
{
    syncQueued_ = false;
    const Batch& batch = viewModel_.batch();
    const bool empty = batch.assetSets().isEmpty();
    syncActiveSources();

    const bool firstSync = !shownEmpty_.has_value();
    if (shownEmpty_ != empty) {
        shownEmpty_ = empty;
        QWidget* leaving = contentArea_->currentWidget();
        QWidget* shown = empty ? static_cast<QWidget*>(emptyState_) : browser_;
        if (!firstSync && leaving != shown)
            crossFade(leaving, shown);
        else
            contentArea_->setCurrentWidget(shown);
        // The items that arrive take keyboard focus unless something else has it.
        if (!empty && (!focusWidget() || !focusWidget()->isVisibleTo(this)))
            focusBrowser();
    }
    dropZone_->setListHasItems(!empty);
    dropZone_->setTargeted(isDropTargeted_, reduceMotion_->isOn());
    // The list filling or emptying moves it with the content's spring.
    dropZone_->setShown(empty || isDropTargeted_, Animation::panelSpring(), reduceMotion_->isOn() || firstSync);

    const BatchActivity& activity = batch.activity();
    const std::optional<AccessRequest>& access = batch.accessRequest();
    const bool showAccess = access && !batch.isProcessing() && !activity.isWriting && activity.importingCount < 1;
    if (showAccess) {
        const QList<QUrl> folders = viewModel_.accessRequestFolders();
        // The folder's last component; the root has none and is named as it is.
        const QString path = folders.isEmpty() ? QString() : QDir::cleanPath(folders.first().toLocalFile());
        const QString last = QFileInfo(path).fileName();
        const QString name = last.isEmpty() ? path : last;
        // Choosing a folder cannot change its permissions: a grant is
        // offered only where one could help.
        const bool byPermissions = access->refusedByPermissions;
        accessText_->setText(byPermissions
                                 ? QStringLiteral("Some files couldn't be saved — “") + name +
                                       QStringLiteral("” is not writable for your user.")
                                 : QStringLiteral("Some files couldn't be saved — Dorv needs permission for “") + name +
                                       QStringLiteral("”."));
        accessGrant_->setVisible(!byPermissions);
        accessReveal_->setVisible(byPermissions);
        accessChooseFolder_->setVisible(byPermissions);
    }
    accessRow_->setVisible(showAccess);

    statusBar_->setGridMode(fileBrowserMode_ == QLatin1String("grid"));
    // The stored width is kept as it is; what is shown is in range.
    statusBar_->setGridItemWidth(FileBrowserView::clampedGridItemWidth(gridItemWidth_));
    statusBar_->rebuild();

    syncToolBar();
    syncPreview();
    const bool previewOpen = viewModel_.isPreviewPresented();
    for (QShortcut* shortcut : previewKeys_)
        shortcut->setEnabled(previewOpen);
    openPreviewKey_->setEnabled(!previewOpen && !empty);
    syncNotice();
    syncOverwriteDialog();
    placeOverlays();
}

void ContentView::syncToolBar()
{
    const qsizetype count = viewModel_.batch().assetSets().size();
    const bool previewOpen = viewModel_.isPreviewPresented();
    const bool shown = count > 0 && !previewOpen;
    for (QAction* item : navigationItems_ + primaryItems_)
        item->setVisible(shown);
    const std::optional<qsizetype> index = viewModel_.selectedIndex();
    previous_->setEnabled(index && *index >= 1);
    next_->setEnabled(index && *index <= count - 2);
    previewAction_->setEnabled(viewModel_.validItemCount() > 0);
    if (QAbstractButton* segment = modes_->button(int(browserModes.indexOf(fileBrowserMode_))))
        segment->setChecked(true);
    toolBar_->setVisible(!previewOpen);
}

bool ContentView::showsToolbarItems() const
{
    return previous_->isVisible();
}

void ContentView::syncPreview()
{
    const bool presented = viewModel_.isPreviewPresented();
    mainColumn_->setEnabled(!presented);
    mainColumn_->setShielded(presented);
    if (presented && !preview_) {
        // Made afresh each time, so every opening starts from nothing.
        QWidget* preview = environment_.makePreview(viewModel_, *this);
        preview->setParent(root_);
        preview_ = preview;
        preview->setGeometry(root_->rect());
        preview->show();
        // A screen that placed focus on one of its controls as it appeared
        // keeps it there.
        if (!preview->isAncestorOf(QApplication::focusWidget()))
            preview->setFocus();
        transitionPreview(preview, true);
    } else if (!presented && preview_) {
        QWidget* leaving = preview_.data();
        preview_ = nullptr;
        // Gone for keys, clicks and the window's queries at once; only its
        // picture stays while it fades.
        leaving->setEnabled(false);
        leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Disabling the screen dropped the focus its controls held, and the
        // browser could not take it while the column was still disabled.
        QWidget* held = focusWidget();
        if (!held || leaving->isAncestorOf(held))
            focusBrowser();
        transitionPreview(leaving, false);
    }
}

void ContentView::transitionPreview(QWidget* preview, bool appearing)
{
    // With motion reduced the fade runs on its own, without a spring.
    static const MotionToken plainFade{QEasingCurve(QEasingCurve::InOutQuad), 200};
    const bool reduced = reduceMotion_->isOn();
    const MotionToken& token = reduced ? plainFade : Animation::panelSpring();

    auto* effect = new QGraphicsOpacityEffect(preview);
    effect->setOpacity(appearing ? 0.0 : 1.0);
    preview->setGraphicsEffect(effect);
    QPropertyAnimation* opacity = Animation::animate(effect, "opacity", appearing ? 1.0 : 0.0, token, false);

    const QRect full = root_->rect();
    const QRect scaled =
        full.marginsAdded(QMargins(full.width() / 100, full.height() / 100, full.width() / 100, full.height() / 100));
    if (!reduced) {
        preview->setGeometry(appearing ? scaled : full);
        Animation::animate(preview, "geometry", appearing ? full : scaled, token, false);
    }
    if (appearing)
        connect(opacity, &QAbstractAnimation::finished, preview, [preview] { preview->setGraphicsEffect(nullptr); });
    else
        connect(opacity, &QAbstractAnimation::finished, preview, &QObject::deleteLater);
}

void ContentView::placeOverlays()
{
    const QRect area(contentArea_->mapTo(root_, QPoint(0, 0)), contentArea_->size());
    QRect zone(QPoint(0, 0), dropZone_->size());
    zone.moveCenter(area.center());
    dropZone_->setGeometry(zone);
    dropZone_->raise();
    if (preview_) {
        preview_->setGeometry(root_->rect());
        preview_->raise();
    }
    if (noticeBanner_->isVisibleTo(root_)) {
        const QSize hint = noticeBanner_->sizeHint();
        const int width = std::min(hint.width(), root_->width() - 40);
        // Never over the totals or the access banner below the content.
        const int bottom = std::min(root_->height() - noticeLift, area.bottom() + 1 - noticeClearance);
        noticeBanner_->setGeometry((root_->width() - width) / 2, bottom - hint.height(), width, hint.height());
        noticeBanner_->raise();
    }
}

bool ContentView::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == root_ || watched == contentArea_) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::LayoutRequest))
        placeOverlays();
    return QMainWindow::eventFilter(watched, event);
}

void ContentView::focusBrowser()
{
    if (contentArea_->currentWidget() == browser_)
        browser_->setFocus(Qt::OtherFocusReason);
}

void ContentView::crossFade(QWidget* leaving, QWidget* shown)
{
    if (reduceMotion_->isOn()) {
        shown->setGraphicsEffect(nullptr);
        contentArea_->setCurrentWidget(shown);
        return;
    }
    // The leaving page's last picture fades out over the incoming page.
    auto* picture = new QLabel(contentArea_);
    picture->setObjectName(QStringLiteral("leavingPage"));
    picture->setPixmap(leaving->grab());
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    picture->setGeometry(leaving->geometry());
    contentArea_->setCurrentWidget(shown);
    picture->show();
    picture->raise();
    auto* leavingEffect = new QGraphicsOpacityEffect(picture);
    picture->setGraphicsEffect(leavingEffect);
    if (QPropertyAnimation* out = Animation::animate(leavingEffect, "opacity", 0.0, Animation::panelSpring(), false))
        connect(out, &QAbstractAnimation::finished, picture, &QObject::deleteLater);

    auto* effect = new QGraphicsOpacityEffect(shown);
    effect->setOpacity(0);
    shown->setGraphicsEffect(effect);
    if (QPropertyAnimation* animation = Animation::animate(effect, "opacity", 1.0, Animation::panelSpring(), false))
        connect(animation, &QAbstractAnimation::finished, shown, [shown] { shown->setGraphicsEffect(nullptr); });
}
