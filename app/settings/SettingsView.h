// SPDX-License-Identifier: MIT
#pragma once

#include <QUrl>
#include <QWidget>

#include "SettingsPane.h"

#include <array>
#include <functional>
#include <optional>

class BatchViewModel;
class FileSettings;
class GeneralSettings;
class PresetSettings;
class QGraphicsOpacityEffect;
class QTabWidget;
class QVariantAnimation;
class ReduceMotion;

// The Settings window: the General, Presets, Files and Updates panes as
// tabs. One top-level window, made on first opening and only hidden when
// closed; it keeps no settings of its own, every pane reads and writes the
// session's plan and the view model's flags.
//
// Two records of the pane: the view model's requested pane (written by the
// tabs, the menus, the toolbar and "Change…") and the displayed one, which
// follows it with an animated switch. The window is 460 wide and as tall as
// the displayed pane, its top edge kept.
class SettingsView final : public QWidget {
    Q_OBJECT

public:
    using Pane = SettingsPane;

    static constexpr std::array<Pane, 4> allPanes()
    {
        return {Pane::general, Pane::presets, Pane::files, Pane::updates};
    }
    static QString rawValue(Pane pane);
    // None for a text that names no pane.
    static std::optional<Pane> paneFromRawValue(const QString& raw);
    static QString title(Pane pane);
    static QString symbolName(Pane pane);

    // Asks the user for the export folder over `window` and calls `done`
    // once, when the chooser closes, with the folder or none.
    using FolderChoice = std::function<void(std::optional<QUrl>)>;
    using FolderChooser = std::function<void(QWidget* window, FolderChoice done)>;

    static constexpr int windowWidth = 460;
    static constexpr int paneBottomPadding = 20;

    // `updatesPane` (owned from here on) is the Updates tab; without one an
    // interim pane says that updates are not part of this build. Without a
    // chooser the export folder is chosen with the toolkit's file dialog.
    SettingsView(BatchViewModel& viewModel, const ReduceMotion& reduceMotion, QWidget* updatesPane = nullptr,
                 FolderChooser chooseFolder = {}, QWidget* parent = nullptr);
    ~SettingsView() override;

    // The answer to a settings request: shows the window on the requested
    // pane, or brings the open one forward (it then switches panes itself,
    // following the request).
    void open();
    // Requests `pane` and opens the window.
    void showPane(Pane pane);

    Pane displayedPane() const { return displayedPane_; }
    bool isSwitchingPanes() const { return isSwitchingPanes_; }
    int switchToken() const { return switchToken_; }
    // The opacity of a pane's content: 0 while a switch hides it.
    qreal paneOpacity(Pane pane) const;
    // The height of the window showing `pane`.
    int windowHeightFor(Pane pane) const;

    QTabWidget* tabs() const { return tabs_; }
    GeneralSettings* general() const { return general_; }
    PresetSettings* presets() const { return presets_; }
    FileSettings* files() const { return files_; }
    QWidget* paneContent(Pane pane) const;

    // Shows `pane`: at once under Reduce Motion or while hidden, otherwise
    // with its content hidden while the height springs to the new pane.
    void switchPane(Pane pane);
    // The export folder chooser closed with `folder` (none: cancelled).
    void handleFolderImport(std::optional<QUrl> folder);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct PaneSlot {
        QWidget* host = nullptr;
        QWidget* content = nullptr;
        QGraphicsOpacityEffect* effect = nullptr;
    };

    void addPane(Pane pane, QWidget* content);
    // The tab strip's selection: writes the requested pane.
    void requestPane(Pane pane);
    void setDisplayedPane(Pane pane);
    void setSwitchingPanes(bool switching);
    // Sizes the window to the displayed pane, at once or, while a switch
    // runs, as the new end of its spring.
    void fitHeight();
    void presentFolderPickerIfRequested();
    const PaneSlot& slot(Pane pane) const { return slots_[static_cast<size_t>(pane)]; }

    BatchViewModel& viewModel_;
    const ReduceMotion& reduceMotion_;
    FolderChooser chooseFolder_;

    Pane displayedPane_;
    bool isSwitchingPanes_ = false;
    int switchToken_ = 0;

    QTabWidget* tabs_ = nullptr;
    GeneralSettings* general_ = nullptr;
    PresetSettings* presets_ = nullptr;
    FileSettings* files_ = nullptr;
    std::array<PaneSlot, 4> slots_;
    QVariantAnimation* heightAnimation_ = nullptr;
    // Set while the window itself moves the tab strip.
    bool movingTabs_ = false;
    // Counts chooser presentations, so only the open one's answer counts.
    int folderPickerToken_ = 0;
    bool isPresentingFolderPicker_ = false;
};
