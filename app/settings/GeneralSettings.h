// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include "SettingsPane.h"

#include <functional>

class BatchViewModel;
class QAbstractButton;
class QCheckBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class SegmentedPicker;

// The General pane: the plan's format (or its preset), quality, automatic
// quality and down-scaling. Holds no copy of the plan: every control shows
// the session's plan, resynchronised without signals after each change and
// each gesture, and acts only on the user's own gestures.
class GeneralSettings final : public QWidget {
    Q_OBJECT

public:
    // Writes the requested Settings pane, as the tab strip does.
    using PaneRequest = std::function<void(SettingsPane)>;

    // The slider's steps over 0.1 ... 1.0.
    static constexpr int sliderMinimum = 100;
    static constexpr int sliderMaximum = 1000;
    static constexpr int qualityLabelWidth = 62;

    GeneralSettings(BatchViewModel& viewModel, PaneRequest requestPane, QWidget* parent = nullptr);

    // Hands a typed "Longest edge" to the plan, once per edit: on Return,
    // on focus loss and when the window closes. A text that is not a whole
    // number is dropped and the plan's value shown again.
    void commitMaxDimension();

    // "1 file", "3 files": the inflected count of a preset's outputs.
    static QString fileCount(qsizetype count);
    // "Longest edge" in the current locale, without group separators.
    static QString dimensionText(qint64 value);
    // The whole text as a 64-bit integer in the current locale, or none.
    static std::optional<qint64> parseDimension(const QString& text);

    // The controls.
    QLabel* presetName() const { return presetName_; }
    QPushButton* changeButton() const { return changeButton_; }
    QLabel* presetNote() const { return presetNote_; }
    SegmentedPicker* formatPicker() const { return formatPicker_; }
    QLabel* encoderReason() const { return reasonText_; }
    SegmentedPicker* qualityPicker() const { return qualityPicker_; }
    QSlider* qualitySlider() const { return slider_; }
    QLabel* qualityLabel() const { return qualityLabel_; }
    QCheckBox* automaticQuality() const { return automatic_; }
    QLabel* automaticNote() const { return automaticNote_; }
    QCheckBox* fitWithin() const { return fitWithin_; }
    QLineEdit* longestEdge() const { return longestEdge_; }
    // Whether `field` and its row's label (if it has one) are enabled.
    bool isRowEnabled(QWidget* field) const;
    // The lines holding the preset's name and "Change…", the reason, the
    // slider with its label, and the longest edge.
    QWidget* presetRow() const { return presetRow_; }
    QWidget* reasonRow() const { return reasonRow_; }
    QWidget* sliderRow() const { return sliderRow_; }
    QWidget* longestEdgeRow() const { return edgeRow_; }

private:
    void sync();

    BatchViewModel& viewModel_;
    PaneRequest requestPane_;

    QFormLayout* formatForm_ = nullptr;
    QFormLayout* sizeForm_ = nullptr;
    QLabel* formatLabel_ = nullptr;
    QWidget* presetRow_ = nullptr;
    QLabel* presetName_ = nullptr;
    QPushButton* changeButton_ = nullptr;
    QLabel* presetNote_ = nullptr;
    SegmentedPicker* formatPicker_ = nullptr;
    QWidget* reasonRow_ = nullptr;
    QLabel* reasonText_ = nullptr;
    SegmentedPicker* qualityPicker_ = nullptr;
    QWidget* sliderRow_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* qualityLabel_ = nullptr;
    QCheckBox* automatic_ = nullptr;
    QLabel* automaticNote_ = nullptr;
    QCheckBox* fitWithin_ = nullptr;
    QWidget* edgeRow_ = nullptr;
    QLineEdit* longestEdge_ = nullptr;
    // The user typed into "Longest edge" since it last showed the plan.
    bool edgeEdited_ = false;
};
