// SPDX-License-Identifier: MIT
#include "GeneralSettings.h"

#include "BatchViewModel.h"
#include "DesignTokens.h"
#include "FlushLayouts.h"
#include "PlainLabel.h"
#include "SettingsForm.h"
#include "SymbolIcon.h"

#include "session/Batch.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Builds the form for format, quality and down-scaling, and keeps its controls equal to the
// batch's output plan. A gesture calls a setter of the view model, and sync() then reads the plan
// back into the controls; it also runs when the batch reports a changed plan. The longest edge
// takes another path: typing only sets edgeEdited_, and commitMaxDimension() applies the number
// when the edit ends. sync() must not set off the gesture handlers, or showing the plan would
// change it.
const QString automaticNoteText =
    QStringLiteral("Each image is encoded several ways and the best result is kept; the slider does not apply.");

// The titles follow allCases(), because a clicked segment is used as an index into that list and
// sync() selects a segment by the format's number.
QStringList formatTitles()
{
    QStringList titles;
    for (OutputFormat format : OutputFormat::allCases())
        titles.append(format.displayName());
    return titles;
}

// Same rule as for the formats: segment numbers and the order of allCases() must agree.
QStringList qualityTitles()
{
    QStringList titles;
    for (QualityPreset preset : QualityPreset::allCases())
        titles.append(preset.title());
    return titles;
}

// Starts from the label's own palette and replaces only the text colour, so its other colours
// stay.
void setSecondary(QLabel* label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, DesignTokens::secondaryColor(palette));
    label->setPalette(palette);
}

} // namespace

// requestPane is called without a check when "Change…" is clicked, so it must hold a function.
GeneralSettings::GeneralSettings(BatchViewModel& viewModel, PaneRequest requestPane, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), requestPane_(std::move(requestPane))
{
    QVBoxLayout* pane = SettingsForm::paneLayout(this);

    // Section 1: what each image turns into.
    formatForm_ = SettingsForm::addSection(pane);

    // The rows stay; what comes and goes lives inside them (a form with
    // hidden rows gets its height for a width wrong).
    auto* formatCell = new QWidget;
    auto* formatLayout = flushColumn(formatCell, 4);
    // This row and the format picker share one cell, and sync() shows one of them at a time: the
    // preset's name or the choice of formats.
    presetRow_ = new QWidget;
    auto* presetLayout = flushRow(presetRow_, 6);
    presetName_ = plainLabel();
    changeButton_ = new QPushButton(QStringLiteral("Change…"));
    changeButton_->setFlat(true);
    changeButton_->setCursor(Qt::PointingHandCursor);
    {
        QPalette palette = changeButton_->palette();
        palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
        changeButton_->setPalette(palette);
    }
    presetLayout->addWidget(presetName_);
    presetLayout->addWidget(changeButton_);
    presetLayout->addStretch(1);
    formatLayout->addWidget(presetRow_);
    presetNote_ = SettingsForm::note();
    formatLayout->addWidget(presetNote_);

    formatPicker_ = new SegmentedPicker(formatTitles());
    formatLayout->addWidget(formatPicker_);
    reasonRow_ = new QWidget;
    auto* reasonLayout = flushRow(reasonRow_, 4);
    reasonText_ = SettingsForm::note();
    auto* reasonIcon = new QLabel;
    reasonIcon->setPixmap(SymbolIcon::pixmap(
        QStringLiteral("info.circle"), DesignTokens::secondaryColor(reasonText_->palette()), 14, devicePixelRatioF()));
    reasonLayout->addWidget(reasonIcon, 0, Qt::AlignTop);
    reasonLayout->addWidget(reasonText_, 1);
    formatLayout->addWidget(reasonRow_);
    formatLabel_ = SettingsForm::addRow(formatForm_, QStringLiteral("Format"), formatCell, {presetRow_, formatPicker_});

    qualityPicker_ = new SegmentedPicker(qualityTitles());
    SettingsForm::addRow(formatForm_, QStringLiteral("Quality"), qualityPicker_);

    auto* qualityCell = new QWidget;
    auto* qualityLayout = flushColumn(qualityCell, 6);
    sliderRow_ = new QWidget;
    auto* sliderLayout = flushRow(sliderRow_);
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setRange(sliderMinimum, sliderMaximum);
    // The slider counts in thousandths of the quality, so an arrow key moves it by 1 % and a page
    // step by 5 %.
    slider_->setSingleStep(10);
    slider_->setPageStep(50);
    slider_->setAccessibleName(QStringLiteral("Quality"));
    qualityLabel_ = plainLabel();
    setSecondary(qualityLabel_);
    // 62 points, or wider when this font needs more for the longest label.
    int labelWidth = qualityLabelWidth;
    for (const char* widest : {"Automatic", "Lossless", "Palette", "100%"})
        labelWidth =
            std::max(labelWidth, qualityLabel_->fontMetrics().horizontalAdvance(QString::fromLatin1(widest)) + 2);
    // The fixed width keeps the slider from changing its length when the text switches, for
    // example from "100%" to "Automatic".
    qualityLabel_->setFixedWidth(labelWidth);
    qualityLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sliderLayout->addWidget(slider_, 1, Qt::AlignVCenter);
    sliderLayout->addWidget(qualityLabel_, 0, Qt::AlignVCenter);
    qualityLayout->addWidget(sliderRow_);

    automatic_ = new QCheckBox(QStringLiteral("Automatic quality"));
    qualityLayout->addWidget(automatic_);
    automaticNote_ = SettingsForm::note(automaticNoteText);
    qualityLayout->addWidget(automaticNote_);
    formatForm_->addRow(QString(), qualityCell);

    // Section 2: down-scaling.
    sizeForm_ = SettingsForm::addSection(pane);
    fitWithin_ = new QCheckBox(QStringLiteral("Fit within"));
    sizeForm_->addRow(QString(), fitWithin_);
    edgeRow_ = new QWidget;
    auto* edgeLayout = flushRow(edgeRow_);
    longestEdge_ = new QLineEdit;
    longestEdge_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    longestEdge_->setAccessibleName(QStringLiteral("Longest edge"));
    auto* px = plainLabel(QStringLiteral("px"));
    setSecondary(px);
    edgeLayout->addWidget(longestEdge_, 1);
    edgeLayout->addWidget(px);
    SettingsForm::addRow(sizeForm_, QStringLiteral("Longest edge"), edgeRow_, {longestEdge_});
    pane->addStretch(1);

    // The user's gestures, each one plan change, then the plan shown again:
    // a change the session refused or queued sends no plan signal.
    connect(changeButton_, &QPushButton::clicked, this, [this] { requestPane_(SettingsPane::presets); });
    connect(formatPicker_, &SegmentedPicker::segmentClicked, this, [this](int index) {
        viewModel_.setFormat(OutputFormat::allCases()[index]);
        sync();
    });
    connect(qualityPicker_, &SegmentedPicker::segmentClicked, this, [this](int index) {
        viewModel_.setQualityPreset(QualityPreset::allCases()[index]);
        sync();
    });
    // valueChanged covers dragging, keys and clicks in the groove alike. It would also fire for
    // setValue() in sync(), which therefore blocks it. A position of 850 becomes a quality of
    // 0.85.
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        viewModel_.setQuality(value / 1000.0);
        sync();
    });
    // clicked comes from the user and not from setChecked(), so sync() can set the box without
    // calling back here.
    connect(automatic_, &QCheckBox::clicked, this, [this](bool on) {
        viewModel_.setAutoOptimize(on);
        sync();
    });
    connect(fitWithin_, &QCheckBox::clicked, this, [this](bool on) {
        viewModel_.setResizeEnabled(on);
        sync();
    });
    // The number is not applied while it is typed, as a half-typed "40" on the way to "4096" would
    // already change the plan.
    connect(longestEdge_, &QLineEdit::textEdited, this, [this] { edgeEdited_ = true; });
    // Return sends both signals. The first call clears edgeEdited_, so the second returns at once.
    connect(longestEdge_, &QLineEdit::returnPressed, this, &GeneralSettings::commitMaxDimension);
    connect(longestEdge_, &QLineEdit::editingFinished, this, &GeneralSettings::commitMaxDimension);

    connect(&viewModel_.batch(), &Batch::outputPlanChanged, this, &GeneralSettings::sync);
    sync();
}

QString GeneralSettings::fileCount(qsizetype count)
{
    // Larger counts get the locale's digit grouping, unlike the edge length below.
    return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(QLocale().toString(count));
}

// Digits are not grouped, because parseDimension() rejects group separators: 4096 must be shown as
// "4096" so that the field's own text can be read back.
QString GeneralSettings::dimensionText(qint64 value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value);
}

// Gives nothing for an empty text, for anything that is not a whole number and for numbers too
// large for 64 bits. The range is not checked here: "0" and "-5" come back as numbers.
std::optional<qint64> GeneralSettings::parseDimension(const QString& text)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const qlonglong value = locale.toLongLong(text, &ok);
    if (!ok)
        return std::nullopt;
    return qint64(value);
}

void GeneralSettings::commitMaxDimension()
{
    // Leaving the field without typing sends editingFinished too, and must not write to the plan.
    if (!edgeEdited_)
        return;
    // Cleared before the setter and sync(), since sync() leaves the field alone while the flag is
    // set. After an unreadable text such as "abc" the stored number thus returns.
    edgeEdited_ = false;
    if (const std::optional<qint64> value = parseDimension(longestEdge_->text()))
        viewModel_.setMaxDimension(*value);
    sync();
}

bool GeneralSettings::isRowEnabled(QWidget* field) const
{
    QFormLayout* form = formatForm_;
    int row = -1;
    QFormLayout::ItemRole role;
    form->getWidgetPosition(field, &row, &role);
    // The row stays -1 when the field is not in the first form, and then the second one is
    // searched for its label.
    if (row < 0)
        form = sizeForm_;
    const QWidget* label = form->labelForField(field);
    // A field without a label is judged by its own state alone.
    return field->isEnabled() && (!label || label->isEnabled());
}

void GeneralSettings::sync()
{
    const Batch& batch = viewModel_.batch();
    const OutputPlan& plan = batch.outputPlan();

    const std::optional<PipelinePreset> preset = plan.activePreset();
    presetRow_->setVisible(preset.has_value());
    presetNote_->setVisible(preset.has_value());
    formatPicker_->setVisible(!preset);
    // Level with the line shown first.
    formatLabel_->setMinimumHeight((preset ? presetRow_ : static_cast<QWidget*>(formatPicker_))->sizeHint().height());
    if (preset) {
        presetName_->setText(preset->name);
        presetNote_->setText(fileCount(preset->outputs.size()) + QStringLiteral(" per image, set by the preset."));
    }
    const OutputFormat format = plan.format();
    // Selected even while the picker is hidden, so it is right as soon as the preset goes.
    formatPicker_->select(int(format.value()));
    const std::optional<QString> reason = batch.encoderAvailability().reason();
    // The reason belongs to the format picker and is hidden along with it.
    reasonRow_->setVisible(!preset && reason.has_value());
    reasonText_->setText(reason.value_or(QString()));

    const std::optional<QualityPreset> qualityPreset = QualityPreset::matching(plan.quality());
    // A quality that matches no preset leaves the picker without a selected segment.
    qualityPicker_->select(qualityPreset ? std::optional<int>(int(qualityPreset->value())) : std::nullopt);
    {
        // Without the blocker the rounded position would be written back as a gesture: a quality
        // of 0.8547 shows as 855 and would turn the plan's value into 0.855.
        const QSignalBlocker blocker(slider_);
        slider_->setValue(int(std::lround(plan.quality() * 1000)));
    }
    qualityLabel_->setText(batch.qualityLabel());

    const bool automaticOffered = batch.supportsAutomaticQuality();
    automatic_->setVisible(automaticOffered);
    automatic_->setChecked(plan.autoOptimize());
    // The note needs both conditions, because the plan may keep the setting on where automatic
    // quality is not offered.
    automaticNote_->setVisible(automaticOffered && plan.autoOptimize());
    const bool qualityLocked = viewModel_.isQualityLocked();
    SettingsForm::setRowEnabled(formatForm_, qualityPicker_, !qualityLocked);
    // The lock covers the presets and the slider but not the "Automatic quality" box in the same
    // cell, so the box can still be switched off.
    sliderRow_->setEnabled(!qualityLocked);

    fitWithin_->setChecked(plan.isResizeEnabled());
    SettingsForm::setRowEnabled(sizeForm_, edgeRow_, plan.isResizeEnabled());
    // A number being typed survives plan changes from elsewhere; commitMaxDimension() ends that
    // state.
    if (!edgeEdited_)
        longestEdge_->setText(dimensionText(plan.maxDimensionSetting()));
}
