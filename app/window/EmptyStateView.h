// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <functional>

class BatchViewModel;
class QLabel;
class QStackedWidget;

// What the main window shows while the session holds no items: an
// invitation to drop files, where they will go and whether instant convert
// is on, the format and quality menus and "Open…"; while an import reads
// its files, a progress form instead. Holds no state: every change of the
// session's activity, plan or instant convert redraws it.
class EmptyStateView final : public QWidget {
    Q_OBJECT

public:
    // `browse` runs when "Open…" is clicked.
    EmptyStateView(BatchViewModel& viewModel, std::function<void()> browse, QWidget* parent = nullptr);

    bool showsProgress() const;
    // The glyph's symbol name and the summary line as shown.
    QString glyphName() const { return glyphName_; }
    QString summaryText() const;

private:
    void sync();

    BatchViewModel& viewModel_;
    std::function<void()> browse_;
    QStackedWidget* forms_;
    QWidget* progressForm_;
    QWidget* dropForm_;
    QLabel* glyph_;
    QLabel* destination_;
    QWidget* badge_;
    QString glyphName_;
};
