// SPDX-License-Identifier: MIT
#include "StatusBarView.h"

#include "BatchViewModel.h"
#include "DesignTokens.h"
#include "FlushLayouts.h"
#include "NumericTextLabel.h"
#include "ReduceMotion.h"
#include "SymbolIcon.h"
#include "WindowPalette.h"

#include "session/Batch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// The platform's default animation: ease in and out over 0.35 s.
const MotionToken& defaultMotion()
{
    // Built on the first call and then shared by every rolling number in the bar.
    static const MotionToken token{QEasingCurve(QEasingCurve::InOutQuad), 350, 1};
    return token;
}

} // namespace

// Creates every widget the bar can ever show; `apply` later only sets texts and toggles
// visibility. Widgets made without a parent get one when their layout is attached to the bar. The
// labels are created in reading order, which `statusLine` depends on.
StatusBarView::StatusBarView(BatchViewModel& viewModel, const ReduceMotion* reduceMotion, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), reduceMotion_(reduceMotion)
{
    QFont callout = font();
    // Scales the inherited size: 10 pt becomes 9.5 pt.
    callout.setPointSizeF(callout.pointSizeF() * 0.95);
    setFont(callout);
    QPalette secondary = palette();
    // Dims the bar's own text to 60% opacity. This must come before `text` is read from the
    // palette below, so the labels get the dimmed colour.
    secondary.setColor(QPalette::WindowText, WindowPalette::withAlpha(palette().color(QPalette::WindowText), 0.6));
    setPalette(secondary);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 6, 20, 16);
    column->setSpacing(8);

    line_ = new QWidget;
    auto* line = flushRow(line_, 6);
    // Together with the stretch at the end, this keeps the visible parts centred as others come
    // and go.
    line->addStretch();
    spinner_ = new QProgressBar;
    // An empty range makes the bar a busy indicator with no percentage.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(36, 8);
    line->addWidget(spinner_);
    const QColor text = palette().color(QPalette::WindowText);
    const QColor tertiary = WindowPalette::tertiary(palette());
    const QColor accent = WindowPalette::accent(palette());
    progress_ = addNumericLabel(text, false, false);
    progressDot_ = addLabel(tertiary);
    counts_ = addLabel(text);
    countsDot_ = addLabel(tertiary);
    originalBytes_ = addLabel(text);
    // The arrow and the bolt are pixmaps made without `addLabel`, so they are not in `parts_`, and
    // `statusLine` has to treat the arrow separately.
    arrow_ = new QLabel;
    // Icons are three quarters of the text height, rounded down: 16 pixels of text give 12, and so
    // do 17.
    const int side = QFontMetrics(callout).height() * 3 / 4;
    arrow_->setPixmap(SymbolIcon::pixmap(QStringLiteral("arrow.right"), tertiary, side, devicePixelRatioF()));
    outputBytes_ = addNumericLabel(text, true, true);
    savingDot_ = addLabel(tertiary);
    saving_ = addNumericLabel(accent, true, false);
    plan_ = addLabel(text);
    instantDot_ = addLabel(text);
    bolt_ = new QLabel;
    bolt_->setPixmap(SymbolIcon::pixmap(QStringLiteral("bolt.fill"), accent, side, devicePixelRatioF()));
    instant_ = addLabel(accent);
    for (QLabel* dot : {progressDot_, countsDot_, savingDot_})
        dot->setText(QStringLiteral("·"));
    // The spaces are part of the texts because this group's row has no spacing of its own.
    instantDot_->setText(QStringLiteral(" · "));
    instant_->setText(QStringLiteral(" instant"));
    for (QWidget* part : std::initializer_list<QWidget*>{progress_, progressDot_, counts_, countsDot_, originalBytes_,
                                                         arrow_, outputBytes_, savingDot_, saving_, plan_})
        line->addWidget(part);
    // The plan line's parts sit tight, as one text.
    auto* instantPart = flushRow(nullptr, 0);
    instantPart->addWidget(instantDot_);
    instantPart->addWidget(bolt_);
    instantPart->addWidget(instant_);
    line->addLayout(instantPart);
    line->setSpacing(6);
    line->addStretch();
    column->addWidget(line_);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(12);
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setRange(minimumGridWidth, maximumGridWidth);
    slider_->setFixedWidth(110);
    slider_->setToolTip(QStringLiteral("Adjust grid thumbnail size"));
    slider_->setAccessibleName(QStringLiteral("Thumbnail Size"));
    // Fires for any change of value, so code that moves the slider must block its signals, as
    // `setGridItemWidth` does.
    connect(slider_, &QSlider::valueChanged, this, [this](int value) { Q_EMIT gridItemWidthEdited(value); });
    controls->addWidget(slider_);
    controls->addStretch();
    Batch& batch = viewModel_.batch();
    retry_ = new QPushButton(QStringLiteral("Retry Failed"));
    connect(retry_, &QPushButton::clicked, &viewModel_, &BatchViewModel::retryFailed);
    cancel_ = new QPushButton(QStringLiteral("Cancel Encoding"));
    connect(cancel_, &QPushButton::clicked, &batch, &Batch::cancelEncoding);
    writing_ = new QLabel(QStringLiteral("Writing…"));
    importing_ = new QLabel(QStringLiteral("Importing…"));
    resume_ = new QPushButton(QStringLiteral("Resume"));
    connect(resume_, &QPushButton::clicked, &batch, &Batch::resumeEncoding);
    convert_ = new QPushButton(QStringLiteral("Convert"));
    convert_->setObjectName(QStringLiteral("convertButton"));
    connect(convert_, &QPushButton::clicked, &viewModel_, &BatchViewModel::convertStaged);
    // These two start or continue work and get the accent colour; the other buttons keep the
    // normal palette.
    for (QPushButton* prominent : {resume_, convert_}) {
        QPalette accented = prominent->palette();
        accented.setColor(QPalette::Button, accent);
        accented.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
        prominent->setPalette(accented);
    }
    // All six sit in the row at once; `apply` leaves visible at most one of the last five, plus
    // Retry Failed when it applies.
    for (QWidget* action : std::initializer_list<QWidget*>{retry_, cancel_, writing_, importing_, resume_, convert_})
        controls->addWidget(action);
    controls->addStretch();
    column->addLayout(controls);

    setGridMode(false);
    // Gives the widgets their first state; without it every part would appear when the window is
    // shown.
    rebuild();
}

// Also makes a `NumericTextLabel`, but callers use it as a `QLabel` and set its text directly,
// without rolling.
QLabel* StatusBarView::addLabel(const QColor& color, bool medium)
{
    return addNumericLabel(color, medium, false);
}

NumericTextLabel* StatusBarView::addNumericLabel(const QColor& color, bool medium, bool countsDown)
{
    auto* label = new NumericTextLabel(countsDown);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    if (medium) {
        QFont font = label->font();
        font.setWeight(QFont::Medium);
        label->setFont(font);
    }
    // Order matters: `statusLine` joins the labels in the order they were added here, so a new
    // label must be created at its place in the line.
    parts_.append(label);
    return label;
}

void StatusBarView::setGridMode(bool grid)
{
    slider_->setVisible(grid);
}

void StatusBarView::setGridItemWidth(double width)
{
    // Without this, following the settings would emit `gridItemWidthEdited` as if the user had
    // moved the slider.
    const QSignalBlocker quiet(slider_);
    // Rounds to the nearest pixel, 180.6 to 181, and the slider clamps to its range, so 340
    // becomes 300.
    slider_->setValue(int(std::lround(width)));
}

void StatusBarView::rebuild()
{
    ++rebuilds_;
    apply(StatusLine::of(StatusLine::Session::of(viewModel_)));
}

void StatusBarView::apply(const StatusLine& line)
{
    const bool animated = !(reduceMotion_ && reduceMotion_->isOn());
    // Both flags must be read before the visibility changes below. `isVisible` is false until the
    // window is shown, so the first fill never rolls.
    const bool progressWasShown = progress_->isVisible();
    const bool totalsWereShown = outputBytes_->isVisible();
    spinner_->setVisible(line.progress.has_value());
    // Compared with the previous form before that is overwritten. "1 of 3" to "2 of 3" may roll,
    // while "Converting 2 of 3…" to "2 of 3" is set at once.
    const bool sameForm = progressLineShown_ == line.showsProgressAlone();
    progressLineShown_ = line.showsProgressAlone();
    if (line.progress)
        progress_->setNumericText(*line.progress, defaultMotion(), animated && sameForm && progressWasShown);
    progress_->setVisible(line.progress.has_value());
    // The dot separates progress from totals, so it needs both.
    progressDot_->setVisible(line.progress && line.totals);
    for (QWidget* part : std::initializer_list<QWidget*>{counts_, countsDot_, originalBytes_, arrow_, outputBytes_,
                                                         savingDot_, saving_})
        part->setVisible(line.totals.has_value());
    if (line.totals) {
        counts_->setText(line.totals->counts);
        originalBytes_->setText(line.totals->originalBytes);
        // Rolls only from a number that was on screen; a hidden label may still hold a total from
        // earlier.
        outputBytes_->setNumericText(line.totals->outputBytes, defaultMotion(), animated && totalsWereShown);
        saving_->setNumericText(line.totals->saving, defaultMotion(), animated && totalsWereShown);
    }
    plan_->setVisible(line.plan.has_value());
    // `StatusLine::of` sets `instant` only together with a plan, so this part does not appear
    // alone.
    for (QWidget* part : std::initializer_list<QWidget*>{instantDot_, bolt_, instant_})
        part->setVisible(line.instant);
    if (line.plan)
        plan_->setText(*line.plan);
    line_->setVisible(line.showsLine());

    retry_->setVisible(line.retry);
    // At most one of the five comparisons below is true; `none` hides them all.
    shown_ = line.mainAction;
    cancel_->setVisible(shown_ == MainAction::cancelEncoding);
    writing_->setVisible(shown_ == MainAction::writing);
    importing_->setVisible(shown_ == MainAction::importing);
    resume_->setVisible(shown_ == MainAction::resume);
    convert_->setVisible(shown_ == MainAction::convert);
}

QString StatusBarView::statusLine() const
{
    // `isVisibleTo` ignores whether the window itself is shown, so the text can be read before
    // that.
    if (!line_->isVisibleTo(this))
        return {};
    QStringList texts;
    for (QLabel* part : parts_) {
        if (part->isVisibleTo(this))
            texts.append(part->text());
    }
    // Puts the arrow back after the original size. With "3 files", "·", "4 MB", "1 MB", "·",
    // "saved 75%" the size is at index 2, the arrow goes in at 3, and the result reads "3 files ·
    // 4 MB → 1 MB · saved 75%".
    if (arrow_->isVisibleTo(this))
        texts.insert(texts.indexOf(originalBytes_->text()) + 1, QStringLiteral("→"));
    return texts.join(QLatin1Char(' '));
}

bool StatusBarView::showsRetry() const
{
    return retry_->isVisibleTo(this);
}
