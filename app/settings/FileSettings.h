// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class BatchViewModel;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The Files pane: where converted files go, the file-name suffix and
// "Convert immediately on drop". Shows the session's plan and the view
// model's flag, resynchronised after every change and every gesture, and
// acts only on the user's own gestures.
class FileSettings final : public QWidget {
    Q_OBJECT

public:
    explicit FileSettings(BatchViewModel& viewModel, QWidget* parent = nullptr);

    // Ends an edit of the suffix: the field shows the stored suffix again.
    void endSuffixEditing();

    QComboBox* saveTo() const { return saveTo_; }
    QLabel* overwriteNote() const { return overwriteNote_; }
    QPushButton* folderButton() const { return folderButton_; }
    QLineEdit* suffix() const { return suffix_; }
    QCheckBox* instantConvert() const { return instantConvert_; }
    QLabel* instantNote() const { return instantNote_; }
    // Whether the "Folder" row is in the form.
    bool isFolderRowShown() const;
    // Whether "Save to" offers `index` (a DestinationChoice).
    bool isChoiceEnabled(int index) const;

private:
    void sync();

    BatchViewModel& viewModel_;
    QFormLayout* destinationForm_ = nullptr;
    QComboBox* saveTo_ = nullptr;
    QLabel* overwriteNote_ = nullptr;
    QLabel* folderLabel_ = nullptr;
    QPushButton* folderButton_ = nullptr;
    QLineEdit* suffix_ = nullptr;
    QCheckBox* instantConvert_ = nullptr;
    QLabel* instantNote_ = nullptr;
    // The user is typing a suffix: every edit is applied, but the field
    // keeps its text (with inner and trailing spaces) until the edit ends.
    bool suffixEditing_ = false;
};
