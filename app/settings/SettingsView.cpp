// SPDX-License-Identifier: MIT
#include "SettingsView.h"

#include "BatchViewModel.h"
#include "DesignTokens.h"
#include "ExportFolderChooser.h"
#include "FileSettings.h"
#include "FlushLayouts.h"
#include "GeneralSettings.h"
#include "PresetSettings.h"
#include "ReduceMotion.h"
#include "SettingsForm.h"
#include "SymbolIcon.h"

#include <QEvent>
#include <QFormLayout>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

QString SettingsView::rawValue(Pane pane)
{
    switch (pane) {
    case Pane::general:
        return QStringLiteral("general");
    case Pane::presets:
        return QStringLiteral("presets");
    case Pane::files:
        return QStringLiteral("files");
    case Pane::updates:
        return QStringLiteral("updates");
    }
    return {};
}

std::optional<SettingsView::Pane> SettingsView::paneFromRawValue(const QString& raw)
{
    for (Pane pane : allPanes()) {
        if (rawValue(pane) == raw)
            return pane;
    }
    return std::nullopt;
}

QString SettingsView::title(Pane pane)
{
    switch (pane) {
    case Pane::general:
        return QStringLiteral("General");
    case Pane::presets:
        return QStringLiteral("Presets");
    case Pane::files:
        return QStringLiteral("Files");
    case Pane::updates:
        return QStringLiteral("Updates");
    }
    return {};
}

QString SettingsView::symbolName(Pane pane)
{
    switch (pane) {
    case Pane::general:
        return QStringLiteral("gearshape");
    case Pane::presets:
        return QStringLiteral("square.stack.3d.up");
    case Pane::files:
        return QStringLiteral("document");
    case Pane::updates:
        return QStringLiteral("arrow.triangle.2.circlepath");
    }
    return {};
}

namespace {

// Stands in for the updater's pane until this build has one.
QWidget* interimUpdatesPane()
{
    auto* pane = new QWidget;
    QVBoxLayout* layout = SettingsForm::paneLayout(pane);
    QFormLayout* section = SettingsForm::addSection(layout);
    auto* text = new QLabel(QStringLiteral("Update checks are not available in this build."));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    section->addRow(text);
    layout->addStretch(1);
    return pane;
}

} // namespace

SettingsView::SettingsView(BatchViewModel& viewModel, const ReduceMotion& reduceMotion, QWidget* updatesPane,
                           FolderChooser chooseFolder, QWidget* parent)
    : QWidget(parent, Qt::Window),
      viewModel_(viewModel),
      reduceMotion_(reduceMotion),
      chooseFolder_(chooseFolder ? std::move(chooseFolder) : FolderChooser(&ExportFolderChooser::present)),
      displayedPane_(viewModel.settingsPane())
{
    setWindowTitle(QStringLiteral("Dorv Settings"));

    auto* layout = flushColumn(this);
    tabs_ = new QTabWidget;
    tabs_->setDocumentMode(true);
    tabs_->setUsesScrollButtons(false);
    layout->addWidget(tabs_);

    general_ = new GeneralSettings(viewModel_, [this](Pane pane) { requestPane(pane); });
    presets_ = new PresetSettings(viewModel_);
    files_ = new FileSettings(viewModel_);
    addPane(Pane::general, general_);
    addPane(Pane::presets, presets_);
    addPane(Pane::files, files_);
    addPane(Pane::updates, updatesPane ? updatesPane : interimUpdatesPane());

    heightAnimation_ = new QVariantAnimation(this);
    heightAnimation_->setEasingCurve(Animation::panelSpring().curve);
    heightAnimation_->setDuration(Animation::panelSpring().durationMs);
    connect(heightAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setFixedSize(windowWidth, value.toInt()); });
    // The spring ends on the pane's exact height, whatever its last frame.
    connect(heightAnimation_, &QAbstractAnimation::finished, this, &SettingsView::fitHeight);

    // A tab chosen by the user (click, Ctrl+Tab) only requests its pane; the
    // strip moves when the displayed pane follows the request.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (movingTabs_ || index < 0)
            return;
        const Pane chosen = allPanes()[static_cast<size_t>(index)];
        setDisplayedPane(displayedPane_);
        requestPane(chosen);
    });
    connect(&viewModel_, &BatchViewModel::settingsPaneChanged, this, [this] { switchPane(viewModel_.settingsPane()); });
    connect(&viewModel_, &BatchViewModel::isFolderPickerPresentedChanged, this,
            &SettingsView::presentFolderPickerIfRequested);

    setDisplayedPane(displayedPane_);
    setFixedSize(windowWidth, windowHeightFor(displayedPane_));
}

SettingsView::~SettingsView() = default;

void SettingsView::addPane(Pane pane, QWidget* content)
{
    auto* host = new QWidget;
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, paneBottomPadding);
    layout->addWidget(content);
    auto* effect = new QGraphicsOpacityEffect(content);
    effect->setOpacity(1);
    // An enabled effect renders the pane through a pixmap; only a switch
    // needs it.
    effect->setEnabled(false);
    content->setGraphicsEffect(effect);
    host->installEventFilter(this);
    tabs_->addTab(host, SymbolIcon::icon(symbolName(pane), palette().color(QPalette::WindowText), 16), title(pane));
    slots_[static_cast<size_t>(pane)] = PaneSlot{host, content, effect};
}

QWidget* SettingsView::paneContent(Pane pane) const
{
    return slot(pane).content;
}

qreal SettingsView::paneOpacity(Pane pane) const
{
    const PaneSlot& s = slot(pane);
    return s.effect->isEnabled() ? s.effect->opacity() : 1.0;
}

void SettingsView::open()
{
    // A minimized window is still "shown": only a restore brings it back.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void SettingsView::showPane(Pane pane)
{
    requestPane(pane);
    open();
}

void SettingsView::requestPane(Pane pane)
{
    if (viewModel_.settingsPane() != pane)
        viewModel_.setSettingsPane(pane);
}

void SettingsView::setDisplayedPane(Pane pane)
{
    displayedPane_ = pane;
    movingTabs_ = true;
    tabs_->setCurrentIndex(static_cast<int>(pane));
    movingTabs_ = false;
    // The tab widget would take the tallest page's size; only the shown
    // pane counts.
    for (Pane each : allPanes()) {
        const QSizePolicy::Policy policy = each == pane ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        slot(each).host->setSizePolicy(policy, policy);
    }
}

void SettingsView::setSwitchingPanes(bool switching)
{
    isSwitchingPanes_ = switching;
    for (const PaneSlot& s : slots_) {
        s.effect->setOpacity(switching ? 0 : 1);
        s.effect->setEnabled(switching);
    }
}

void SettingsView::switchPane(Pane pane)
{
    if (pane == displayedPane_)
        return;
    if (reduceMotion_.isOn() || !isVisible()) {
        setDisplayedPane(pane);
        fitHeight();
        return;
    }
    const int token = ++switchToken_;
    setSwitchingPanes(true);
    setDisplayedPane(pane);
    heightAnimation_->stop();
    heightAnimation_->setStartValue(height());
    heightAnimation_->setEndValue(windowHeightFor(pane));
    heightAnimation_->start();
    // The switch is complete when its spring has settled; a later switch
    // takes over the hiding.
    QTimer::singleShot(Animation::panelSpring().durationMs, this, [this, token] {
        if (switchToken_ != token)
            return;
        setSwitchingPanes(false);
    });
}

int SettingsView::windowHeightFor(Pane pane) const
{
    QWidget* host = slot(pane).host;
    // A page not shown yet has not taken the style's metrics.
    host->ensurePolished();
    auto* stack = tabs_->findChild<QStackedWidget*>();
    const int width = isVisible() && stack ? stack->width() : windowWidth;
    const int paneHeight = host->hasHeightForWidth() ? host->heightForWidth(width) : host->sizeHint().height();
    // In document mode the strip is all the tab widget adds to its page.
    const int chrome = tabs_->tabBar()->sizeHint().height();
    return chrome + paneHeight;
}

void SettingsView::fitHeight()
{
    const int target = windowHeightFor(displayedPane_);
    if (heightAnimation_->state() == QAbstractAnimation::Running) {
        heightAnimation_->setEndValue(target);
        return;
    }
    if (height() != target || width() != windowWidth)
        setFixedSize(windowWidth, target);
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // Each appearance shows the requested pane at once.
    heightAnimation_->stop();
    ++switchToken_;
    setSwitchingPanes(false);
    setDisplayedPane(viewModel_.settingsPane());
    fitHeight();
    presentFolderPickerIfRequested();
}

void SettingsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // Closing ends the edits in progress.
    general_->commitMaxDimension();
    files_->endSuffixEditing();
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event)
{
    // A pane whose rows came or went asks for a new layout: the window
    // follows the displayed pane's height.
    if (event->type() == QEvent::LayoutRequest && watched == slot(displayedPane_).host)
        QTimer::singleShot(0, this, &SettingsView::fitHeight);
    return QWidget::eventFilter(watched, event);
}

void SettingsView::presentFolderPickerIfRequested()
{
    if (!viewModel_.isFolderPickerPresented() || isPresentingFolderPicker_ || !isVisible())
        return;
    isPresentingFolderPicker_ = true;
    const int token = ++folderPickerToken_;
    QPointer<SettingsView> self(this);
    chooseFolder_(this, [self, token](std::optional<QUrl> folder) {
        if (!self || token != self->folderPickerToken_ || !self->isPresentingFolderPicker_)
            return;
        self->handleFolderImport(std::move(folder));
    });
}

void SettingsView::handleFolderImport(std::optional<QUrl> folder)
{
    isPresentingFolderPicker_ = false;
    // Every close of the chooser lowers the flag, or the next request
    // would find it raised and open nothing.
    viewModel_.setFolderPickerPresented(false);
    // An empty answer is a cancel: the destination stays as it was.
    if (!folder || !folder->isLocalFile() || folder->toLocalFile().isEmpty())
        return;
    viewModel_.setExportFolder(*folder);
}
