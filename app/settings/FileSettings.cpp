// SPDX-License-Identifier: MIT
#include "FileSettings.h"

#include "BatchViewModel.h"
#include "DesignTokens.h"
#include "FlushLayouts.h"
#include "SettingsForm.h"
#include "SymbolIcon.h"

#include "model/UrlPath.h"
#include "session/Batch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// Builds the form for the destination, the suffix and instant conversion, and keeps it in step
// with the output plan and the view model. A gesture calls a setter of the view model, and sync()
// then reads the stored state back into the controls. The same sync() runs when the batch or the
// view model reports a change. While a suffix is being typed, suffixEditing_ keeps sync() from
// replacing the text in the field.
const QString overwriteNoteText =
    QStringLiteral("Overwrite is unavailable because this Output Plan creates multiple files per image.");
const QString instantNoteText =
    QStringLiteral("Alt-drop inverts this for one batch. Never applies when overwriting originals.");

// After "Save to".
constexpr int folderRowIndex = 1;

} // namespace

FileSettings::FileSettings(BatchViewModel& viewModel, QWidget* parent) : QWidget(parent), viewModel_(viewModel)
{
    QVBoxLayout* pane = SettingsForm::paneLayout(this);

    destinationForm_ = SettingsForm::addSection(pane);
    // The note lives inside the "Save to" row, so the row itself stays.
    auto* saveToCell = new QWidget;
    auto* saveToLayout = flushColumn(saveToCell, 4);
    saveTo_ = new QComboBox;
    // The order of the entries matters: the handler below uses the row as an index into
    // allCases(), and sync() uses the choice's number as the row.
    for (DestinationChoice choice : DestinationChoice::allCases())
        saveTo_->addItem(choice.title());
    saveToLayout->addWidget(saveTo_);
    overwriteNote_ = SettingsForm::note(overwriteNoteText);
    saveToLayout->addWidget(overwriteNote_);
    SettingsForm::addRow(destinationForm_, QStringLiteral("Save to"), saveToCell, {saveTo_});
    folderButton_ = new QPushButton;
    folderButton_->setIcon(SymbolIcon::icon(QStringLiteral("folder"), palette().color(QPalette::ButtonText), 16));
    folderLabel_ = SettingsForm::addRow(destinationForm_, QStringLiteral("Folder"), folderButton_);
    suffix_ = new QLineEdit;
    suffix_->setPlaceholderText(QStringLiteral("none"));
    suffix_->setAccessibleName(QStringLiteral("Filename suffix"));
    SettingsForm::addRow(destinationForm_, QStringLiteral("Filename suffix"), suffix_);

    QFormLayout* dropForm = SettingsForm::addSection(pane);
    instantConvert_ = new QCheckBox(QStringLiteral("Convert immediately on drop"));
    instantConvert_->setIcon(SymbolIcon::icon(QStringLiteral("bolt.fill"), palette().color(QPalette::WindowText), 16));
    dropForm->addRow(instantConvert_);
    instantNote_ = SettingsForm::note(instantNoteText);
    dropForm->addRow(instantNote_);
    pane->addStretch(1);

    // activated comes only from the user, not from setCurrentIndex() in sync(). The sync() after
    // the setter puts the old entry back if the choice was not taken over.
    connect(saveTo_, &QComboBox::activated, this, [this](int index) {
        viewModel_.setDestinationKind(DestinationChoice::allCases()[index]);
        sync();
    });
    // The button only sets a flag in the view model and opens no dialog itself.
    connect(folderButton_, &QPushButton::clicked, this, [this] { viewModel_.setFolderPickerPresented(true); });
    connect(suffix_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Set before the suffix is passed on, because that can change the plan and run sync() at
        // once, which would rewrite the field during typing.
        suffixEditing_ = true;
        viewModel_.setFilenameSuffix(text);
        sync();
    });
    // Return sends both signals, so the edit may end twice; the second time changes nothing.
    // Losing the focus sends editingFinished alone.
    connect(suffix_, &QLineEdit::returnPressed, this, &FileSettings::endSuffixEditing);
    connect(suffix_, &QLineEdit::editingFinished, this, &FileSettings::endSuffixEditing);
    connect(instantConvert_, &QCheckBox::clicked, this, [this](bool on) {
        viewModel_.setInstantConvert(on);
        sync();
    });

    connect(&viewModel_.batch(), &Batch::outputPlanChanged, this, &FileSettings::sync);
    connect(&viewModel_, &BatchViewModel::instantConvertChanged, this, &FileSettings::sync);
    connect(&viewModel_, &BatchViewModel::isFolderPickerPresentedChanged, this, &FileSettings::sync);
    sync();
}

void FileSettings::endSuffixEditing()
{
    suffixEditing_ = false;
    sync();
}

bool FileSettings::isFolderRowShown() const
{
    return SettingsForm::isRowShown(destinationForm_, folderButton_);
}

bool FileSettings::isChoiceEnabled(int index) const
{
    const auto* model = qobject_cast<const QStandardItemModel*>(saveTo_->model());
    // A row outside the list has no item and counts as not enabled.
    return model && model->item(index) && model->item(index)->isEnabled();
}

void FileSettings::sync()
{
    const Batch& batch = viewModel_.batch();
    const OutputPlan& plan = batch.outputPlan();

    const bool overwriteAllowed = batch.allowedDestinationKinds().contains(OutputDestination::Kind::overwrite);
    // The entry is greyed out and not removed, so the rows of the other choices stay the same.
    if (auto* model = qobject_cast<QStandardItemModel*>(saveTo_->model()))
        model->item(int(DestinationChoice::overwrite))->setEnabled(overwriteAllowed);
    {
        // Keeps currentIndexChanged silent while the box follows the plan.
        const QSignalBlocker blocker(saveTo_);
        saveTo_->setCurrentIndex(int(viewModel_.destinationKind().value()));
    }
    overwriteNote_->setVisible(!overwriteAllowed);

    const std::optional<QUrl> folder = viewModel_.destinationFolder();
    // The row appears only when the destination has a folder. In the button's text a name such as
    // "R&D" is written "R&&D", which shows one ampersand.
    SettingsForm::setRowShown(destinationForm_, folderRowIndex, folderLabel_, folderButton_, folder.has_value());
    // A folder name is shown as it is, never as a mnemonic.
    folderButton_->setText(folder ? UrlPath::lastPathComponent(*folder).replace(QLatin1Char('&'), QStringLiteral("&&"))
                                  : QString());

    // An equal text is left alone, since setText() would move the cursor to the end and clear the
    // undo history.
    if (!suffixEditing_ && suffix_->text() != plan.filenameSuffix())
        suffix_->setText(plan.filenameSuffix());

    // setChecked() does not send clicked, so this does not write back to the view model.
    instantConvert_->setChecked(viewModel_.instantConvert());
}
