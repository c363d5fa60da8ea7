// SPDX-License-Identifier: MIT
#include "OutputMenus.h"

#include "BatchViewModel.h"
#include "MenuText.h"
#include "SymbolIcon.h"
#include "Symbols.h"

#include "session/Batch.h"

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionToolButton>
#include <QTextDocument>
#include <QUuid>

namespace {

// Builds two tool buttons whose menus are filled once, in the constructors; afterwards only texts,
// checks and visibility change. A click runs a choose method, which hands the choice to the view
// model and then calls `sync`. `sync` also runs on `Batch::outputPlanChanged`, so a plan changed
// elsewhere reaches the buttons by the same path. Entries carry a raw value or preset id as action
// data, and `sync` compares that with the current state to find the one to check.
const QString formatToolTipPrefix = QStringLiteral("Output format — ");
const QString qualityToolTipPrefix = QStringLiteral("Output quality — ");
const QString automaticToolTip =
    QStringLiteral("Quality — automatic: each image is encoded several ways and the best result is kept");

// Tooltips take rich text when it looks like markup; ours is plain.
QString plainToolTip(const QString& text)
{
    // A label such as "<b>x</b>" would otherwise be rendered as bold; the conversion escapes it so
    // the tags show as typed. Ordinary text needs no HTML wrapping.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
}

// While files are written a choice waits in the session's queue and the
// pickers still show the plan before it, so what they show says nothing of
// the plan to come: every choice goes to the queue, and the last one wins.
bool isQueueing(const BatchViewModel& viewModel)
{
    return viewModel.batch().activity().isWriting;
}

// The menu must already have an owner: `setMenu` does not take ownership, so both constructors
// parent it to the button.
void setUp(QToolButton& button, QMenu* menu, const QString& symbol)
{
    button.setMenu(menu);
    // A click opens the menu at once; the button has no action of its own.
    button.setPopupMode(QToolButton::InstantPopup);
    button.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button.setIcon(SymbolIcon::icon(symbol, button.palette().color(QPalette::ButtonText), 24));
    button.setAutoRaise(true);
}

} // namespace

void OutputMenus::openGeneralSettings(BatchViewModel& viewModel)
{
    // The pane is set before the request, so whatever reacts to the request already finds General
    // selected.
    viewModel.setSettingsPane(SettingsPane::general);
    viewModel.setSettingsRequest(QUuid::createUuid());
}

FormatMenu::FormatMenu(BatchViewModel& viewModel, QWidget* parent) : QToolButton(parent), viewModel_(viewModel)
{
    auto* menu = new QMenu(this);
    formats_ = new QActionGroup(this);
    formats_->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (OutputFormat format : OutputFormat::allCases()) {
        QAction* action = menu->addAction(menuText(format.displayName()));
        action->setCheckable(true);
        action->setData(format.rawValue());
        formats_->addAction(action);
        // `triggered` fires for a user's choice but not for `setChecked`, so the checks made in
        // `sync` cannot loop back into a choice.
        connect(action, &QAction::triggered, this, [this, format] { chooseFormat(format); });
    }
    menu->addSeparator();

    presetMenu_ = menu->addMenu(QStringLiteral("Preset"));
    presets_ = new QActionGroup(this);
    presets_->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    // The leading `nullopt` becomes the "None" entry, which clears the active preset through the
    // same `choosePreset`.
    QList<std::optional<PipelinePreset>> choices{std::nullopt};
    for (const PipelinePreset& preset : PipelinePreset::builtIn())
        choices.append(preset);
    for (const std::optional<PipelinePreset>& preset : choices) {
        QAction* action = presetMenu_->addAction(preset ? menuText(preset->name) : QStringLiteral("None"));
        action->setCheckable(true);
        // "None" carries a null string, the same value `sync` derives when no preset is active, so
        // it is checked then.
        action->setData(preset ? preset->id : QString());
        presets_->addAction(action);
        connect(action, &QAction::triggered, this, [this, preset] { choosePreset(preset); });
    }
    menu->addSeparator();
    connect(menu->addAction(OutputMenus::settingsTitle), &QAction::triggered, this,
            [this] { OutputMenus::openGeneralSettings(viewModel_); });

    setUp(*this, menu, QStringLiteral("photo"));
    connect(&viewModel_.batch(), &Batch::outputPlanChanged, this, &FormatMenu::sync);
    // The signal reports later changes only; this first call fills in the text and checks.
    sync();
}

std::optional<OutputFormat> FormatMenu::formatSelection() const
{
    if (viewModel_.activePreset())
        return std::nullopt;
    return viewModel_.format();
}

void FormatMenu::chooseFormat(OutputFormat format)
{
    // With a preset active the selection is `nullopt`, which differs from every format, so even
    // the format the plan already has is passed on and can replace the preset.
    if (isQueueing(viewModel_) || formatSelection() != format)
        viewModel_.setFormat(format);
    // Needed even when nothing was applied or the choice was only queued: the click has already
    // moved the check mark, and no plan change may follow to put it back.
    sync();
}

void FormatMenu::choosePreset(const std::optional<PipelinePreset>& preset)
{
    const std::optional<PipelinePreset> active = viewModel_.activePreset();
    // Presets are compared by id, with no preset standing as a null string. "None" chosen while no
    // preset is active therefore compares equal and is dropped, unless files are being written.
    if (isQueueing(viewModel_) || (active ? active->id : QString()) != (preset ? preset->id : QString()))
        viewModel_.setActivePreset(preset);
    sync();
}

void FormatMenu::sync()
{
    const OutputPlan& plan = viewModel_.batch().outputPlan();
    const QString label = plan.formatLabel();
    setText(menuText(label));
    setToolTip(plainToolTip(formatToolTipPrefix + label));

    // Empty while a preset is active, which unchecks every format; an exclusive group allows that
    // when it is done from code.
    const std::optional<OutputFormat> selection = formatSelection();
    for (QAction* action : formats_->actions())
        action->setChecked(selection && action->data().toString() == selection->rawValue());
    const std::optional<PipelinePreset> active = viewModel_.activePreset();
    const QString activeID = active ? active->id : QString();
    for (QAction* action : presets_->actions())
        action->setChecked(action->data().toString() == activeID);
}

void FormatMenu::initStyleOption(QStyleOptionToolButton* option) const
{
    QToolButton::initStyleOption(option);
    // Stops the style from drawing its menu arrow. Only the painting changes: the menu still opens
    // on a click.
    option->features &= ~QStyleOptionToolButton::HasMenu;
}

QualityMenu::QualityMenu(BatchViewModel& viewModel, QWidget* parent) : QToolButton(parent), viewModel_(viewModel)
{
    auto* menu = new QMenu(this);
    qualities_ = new QActionGroup(this);
    qualities_->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (QualityPreset preset : QualityPreset::allCases()) {
        QAction* action = menu->addAction(preset.title());
        action->setCheckable(true);
        action->setData(preset.rawValue());
        qualities_->addAction(action);
        connect(action, &QAction::triggered, this, [this, preset] { chooseQuality(preset); });
    }
    automaticSeparator_ = menu->addSeparator();
    // Kept out of `qualities_`, so it can be checked beside a quality preset and is not disabled
    // with that group.
    automatic_ = menu->addAction(QStringLiteral("Automatic"));
    automatic_->setCheckable(true);
    // `triggered` passes the state after the click, so clicking the unchecked entry calls
    // `setAutomatic(true)`.
    connect(automatic_, &QAction::triggered, this, &QualityMenu::setAutomatic);
    menu->addSeparator();
    connect(menu->addAction(OutputMenus::settingsTitle), &QAction::triggered, this,
            [this] { OutputMenus::openGeneralSettings(viewModel_); });

    setUp(*this, menu, QStringLiteral("dial.medium"));
    connect(&viewModel_.batch(), &Batch::outputPlanChanged, this, &QualityMenu::sync);
    sync();
}

void QualityMenu::chooseQuality(QualityPreset preset)
{
    if (isQueueing(viewModel_) || viewModel_.qualityPreset() != preset)
        viewModel_.setQualityPreset(preset);
    sync();
}

void QualityMenu::setAutomatic(bool on)
{
    if (isQueueing(viewModel_) || viewModel_.autoOptimize() != on)
        viewModel_.setAutoOptimize(on);
    // The click has already toggled the check; this sets it back to the plan's value if the change
    // is still queued.
    sync();
}

void QualityMenu::sync()
{
    const Batch& batch = viewModel_.batch();
    const OutputPlan& plan = batch.outputPlan();
    const QString label = batch.qualityLabel();
    const bool automaticOffered = batch.supportsAutomaticQuality();
    setText(menuText(label));
    // The automatic text needs both conditions: a plan may have automatic on while the batch does
    // not support it, and then the plain quality label is shown.
    setToolTip(plainToolTip(plan.autoOptimize() && automaticOffered ? automaticToolTip : qualityToolTipPrefix + label));

    // Empty when no preset corresponds to the current quality; then no entry is checked.
    const std::optional<QualityPreset> matching = viewModel_.qualityPreset();
    for (QAction* action : qualities_->actions())
        action->setChecked(matching && action->data().toString() == matching->rawValue());
    // Greys out the preset entries only; Automatic and Settings stay usable.
    qualities_->setEnabled(!viewModel_.isQualityLocked());

    automaticSeparator_->setVisible(automaticOffered);
    automatic_->setVisible(automaticOffered);
    // Set even while the entry is hidden, so it is right as soon as it is offered again.
    automatic_->setChecked(plan.autoOptimize());
}

void QualityMenu::initStyleOption(QStyleOptionToolButton* option) const
{
    QToolButton::initStyleOption(option);
    option->features &= ~QStyleOptionToolButton::HasMenu;
}
