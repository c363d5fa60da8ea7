// SPDX-License-Identifier: MIT
#pragma once

#include "StatusLine.h"

#include <QWidget>

class BatchViewModel;
class NumericTextLabel;
class QLabel;
class ReduceMotion;
class QProgressBar;
class QPushButton;
class QSlider;

// The bottom band of the main window: where the session stands (the plan,
// the staging progress, or the totals of what was staged and written) and
// its main actions: Retry Failed, and one of Cancel Encoding, Writing…,
// Importing…, Resume or Convert. In grid mode it carries the thumbnail-size
// slider. It shows the session's `StatusLine`, rolling the numbers that
// change: the window calls `rebuild` (once per event-loop iteration) after the
// session or the view model changed.
class StatusBarView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumGridWidth = 120;
    static constexpr int maximumGridWidth = 300;

    using MainAction = StatusLine::MainAction;

    // `reduceMotion` may be null (full motion) and outlives the bar.
    StatusBarView(BatchViewModel& viewModel, const ReduceMotion* reduceMotion, QWidget* parent = nullptr);

    void rebuild();
    // The slider follows the window's settings; following them writes nothing.
    void setGridMode(bool grid);
    void setGridItemWidth(double width);

    // What is shown, for the window and its tests.
    QString statusLine() const;
    MainAction shownAction() const { return shown_; }
    bool showsRetry() const;
    QPushButton* convertButton() const { return convert_; }
    QSlider* thumbnailSlider() const { return slider_; }
    int rebuildCount() const { return rebuilds_; }

Q_SIGNALS:
    // The user moved the slider.
    void gridItemWidthEdited(double width);

private:
    QLabel* addLabel(const QColor& color, bool medium = false);
    NumericTextLabel* addNumericLabel(const QColor& color, bool medium, bool countsDown);
    void apply(const StatusLine& line);

    BatchViewModel& viewModel_;
    const ReduceMotion* reduceMotion_;
    QWidget* line_;
    QList<QLabel*> parts_;
    QProgressBar* spinner_;
    NumericTextLabel* progress_;
    QLabel* progressDot_;
    QLabel* counts_;
    QLabel* countsDot_;
    QLabel* originalBytes_;
    QLabel* arrow_;
    NumericTextLabel* outputBytes_;
    QLabel* savingDot_;
    NumericTextLabel* saving_;
    QLabel* plan_;
    QLabel* instantDot_;
    QLabel* bolt_;
    QLabel* instant_;
    QSlider* slider_;
    QPushButton* retry_;
    QPushButton* cancel_;
    QLabel* writing_;
    QLabel* importing_;
    QPushButton* resume_;
    QPushButton* convert_;
    // Which form the progress text had: "Converting…" or the short one.
    bool progressLineShown_ = false;
    MainAction shown_ = MainAction::none;
    int rebuilds_ = 0;
};
