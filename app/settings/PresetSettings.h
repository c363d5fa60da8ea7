// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <optional>

class BatchViewModel;
class QLabel;

// One choice of the Presets pane: a mark, the title over its detail, and
// the preset's file count. The whole row is one button, so a click
// anywhere in it chooses it, and one accessible element whose checked
// state is its selection.
class PresetRow final : public QAbstractButton {
    Q_OBJECT

public:
    // `count` is none for the row without a preset.
    PresetRow(const QString& title, const QString& detail, std::optional<qsizetype> count, QWidget* parent = nullptr);

    const QString& detail() const { return detail_; }
    QLabel* detailLabel() const { return detailLabel_; }
    QLabel* countLabel() const { return countLabel_; }
    // The mark's symbol: the filled check while selected, else the circle.
    QString markSymbol() const;

    // Title, detail and count, as assistive technology reads the row.
    QString accessibleText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Programmatic selection sends no signal but still moves the mark.
    void checkStateSet() override;

private:
    void updateMark();

    QString detail_;
    QLabel* mark_ = nullptr;
    QLabel* detailLabel_ = nullptr;
    QLabel* countLabel_ = nullptr;
};

// The Presets pane: one output per image ("None") or one of the built-in
// presets. A click applies its choice, also on the row already chosen (the
// session keeps what is staged when nothing changes); the marks always show
// the session's plan.
class PresetSettings final : public QWidget {
    Q_OBJECT

public:
    explicit PresetSettings(BatchViewModel& viewModel, QWidget* parent = nullptr);

    // "None" first, then one row per built-in preset, in their order.
    const QList<PresetRow*>& rows() const { return rows_; }

private:
    void sync();

    BatchViewModel& viewModel_;
    QList<PresetRow*> rows_;
};
