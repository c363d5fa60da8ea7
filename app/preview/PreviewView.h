// SPDX-License-Identifier: MIT
#pragma once

#include "CompareSurface.h"
#include "ComparisonPreview.h"
#include "model/AssetSet.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <stop_token>

class BatchViewModel;
class QComboBox;
class QLabel;
class QTimer;
class QToolButton;
class QPushButton;
class ReduceMotion;

// The full-window comparison screen of the selected item: its original
// against one of its outputs on a compare surface, with the file name, an
// output picker and a capsule of controls (back, previous, next, copy
// snippet, retry, convert) below. Always dark. Loads through its own
// ComparisonPreview whenever the request built from the selection changes;
// keeps one surface per source, hidden while a reload of that source runs.
//
// Escape, Space and the arrow keys belong to the hosting window.
class PreviewView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int snippetConfirmationMs = 2000;

    PreviewView(BatchViewModel& viewModel, std::unique_ptr<ComparisonPreview> preview, const ReduceMotion* reduceMotion,
                QWidget* parent = nullptr);
    ~PreviewView() override;

    // Derived from the selection on every call.
    std::optional<Output> selectedOutput() const;
    std::optional<ComparisonPreview::Request> request() const;
    bool canStep(int direction) const;
    static QString originalLabel(const ComparisonPreview::Snapshot& snapshot);
    static QString convertedLabel(const ComparisonPreview::Snapshot& snapshot);

    const ComparisonPreview& preview() const { return *preview_; }
    const std::optional<QString>& selectedDefinitionID() const { return selectedDefinitionID_; }
    bool copiedSnippet() const { return copiedSnippet_; }

    // The parts, for the hosting window and tests.
    CompareSurface* surface() const { return surface_; }
    QWidget* progressIndicator() const { return progress_; }
    QLabel* failureLabel() const { return failure_; }
    QLabel* fileNameLabel() const { return fileName_; }
    QComboBox* outputPicker() const { return picker_; }
    QToolButton* backButton() const { return back_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    QToolButton* snippetButton() const { return snippet_; }
    QPushButton* retryButton() const { return retry_; }
    QPushButton* convertButton() const { return convert_; }

    void copySnippet();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildBottomBar(QWidget* bar);
    void selectionChanged();
    // Rebuilds the request and, when it differs, loads it; then shows.
    void refresh();
    void showState();
    void updateBar();
    void refillPicker(const AssetSet& item);
    void pickerActivated(int index);
    void setCopiedSnippet(bool copied);

    BatchViewModel& viewModel_;
    std::unique_ptr<ComparisonPreview> preview_;
    const ReduceMotion* reduceMotion_;
    std::optional<QString> selectedDefinitionID_;
    bool copiedSnippet_ = false;

    std::optional<ComparisonPreview::Request> loadedRequest_;
    bool hasLoaded_ = false;
    bool dismissed_ = false; // hidden: nothing loads until shown again
    std::stop_source loadStop_;
    QList<std::pair<QUuid, QString>> pickerEntries_;

    QWidget* content_ = nullptr;
    QPointer<CompareSurface> surface_;
    QUuid surfaceSourceID_;
    QWidget* progress_ = nullptr;
    QLabel* failure_ = nullptr;
    QWidget* row_ = nullptr;
    QLabel* fileName_ = nullptr;
    QLabel* pickerLabel_ = nullptr;
    QComboBox* picker_ = nullptr;
    QToolButton* back_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QWidget* snippetSeparator_ = nullptr;
    QToolButton* snippet_ = nullptr;
    QWidget* retrySeparator_ = nullptr;
    QPushButton* retry_ = nullptr;
    QWidget* convertSeparator_ = nullptr;
    QPushButton* convert_ = nullptr;
    QTimer* snippetReset_ = nullptr;
};
