// SPDX-License-Identifier: MIT
#pragma once

#include "model/OutputFormat.h"
#include "model/PipelinePreset.h"
#include "model/QualityPreset.h"

#include <QToolButton>

#include <optional>

class BatchViewModel;
class QAction;
class QActionGroup;
class QMenu;

// The two pull-downs that change the plan without opening Settings. They
// hold nothing of their own: every label, tooltip, check and enabled state
// is read back from the session's plan whenever it changes (also while a
// menu is open), and a choice becomes one plan change through the view
// model. Re-choosing what a picker already shows changes nothing: the
// exclusive groups trigger their checked entry again, and the session
// would restage every item for it. While files are written every choice is
// passed on, to wait in the session's queue in the order made.
namespace OutputMenus {

inline const QString settingsTitle = QStringLiteral("Settings…");

// Asks the main window to open Settings on its General pane: a fresh
// request each time, even when General is already shown.
void openGeneralSettings(BatchViewModel& viewModel);

} // namespace OutputMenus

// Output format or a built-in multi-output preset.
class FormatMenu final : public QToolButton {
    Q_OBJECT

public:
    explicit FormatMenu(BatchViewModel& viewModel, QWidget* parent = nullptr);

    // None while a preset is active, else the plan's format.
    std::optional<OutputFormat> formatSelection() const;
    // Applies only a choice the pickers do not already show, or any while
    // files are written.
    void chooseFormat(OutputFormat format);
    void choosePreset(const std::optional<PipelinePreset>& preset);

    QMenu* presetMenu() const { return presetMenu_; }

protected:
    void initStyleOption(QStyleOptionToolButton* option) const override;

private:
    void sync();

    BatchViewModel& viewModel_;
    QActionGroup* formats_;
    QActionGroup* presets_;
    QMenu* presetMenu_;
};

// A quality preset, or automatic quality where the engine offers it.
class QualityMenu final : public QToolButton {
    Q_OBJECT

public:
    explicit QualityMenu(BatchViewModel& viewModel, QWidget* parent = nullptr);

    void chooseQuality(QualityPreset preset);
    void setAutomatic(bool on);

    QAction* automaticAction() const { return automatic_; }

protected:
    void initStyleOption(QStyleOptionToolButton* option) const override;

private:
    void sync();

    BatchViewModel& viewModel_;
    QActionGroup* qualities_;
    QAction* automaticSeparator_;
    QAction* automatic_;
};
