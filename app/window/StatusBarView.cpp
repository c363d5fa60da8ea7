// SPDX-License-Identifier: MIT
#include "StatusBarView.h"

#include "BatchViewModel.h"
#include "ByteCountText.h"
#include "DesignTokens.h"
#include "FlushLayouts.h"
#include "NumericTextLabel.h"
#include "ReduceMotion.h"
#include "SymbolIcon.h"
#include "WindowPalette.h"

#include "session/Batch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace {

QString counted(qint64 n, const QString& noun)
{
    return QLocale().toString(n) + QLatin1Char(' ') + noun + (n == 1 ? QString() : QStringLiteral("s"));
}

// The platform's default animation: ease in and out over 0.35 s.
const MotionToken& defaultMotion()
{
    static const MotionToken token{QEasingCurve(QEasingCurve::InOutQuad), 350, 1};
    return token;
}

bool isBusy(const Batch& batch)
{
    return batch.isProcessing() || batch.activity().isWriting || batch.activity().importingCount >= 1;
}

} // namespace

StatusBarView::MainAction StatusBarView::mainAction(const Batch& batch)
{
    const BatchActivity& activity = batch.activity();
    if (batch.isStaging())
        return MainAction::cancelEncoding;
    if (activity.isWriting)
        return MainAction::writing;
    if (activity.importingCount >= 1)
        return MainAction::importing;
    if (activity.isPaused)
        return MainAction::resume;
    if (batch.canConvert())
        return MainAction::convert;
    return MainAction::none;
}

StatusBarView::StatusBarView(BatchViewModel& viewModel, const ReduceMotion* reduceMotion, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), reduceMotion_(reduceMotion)
{
    QFont callout = font();
    callout.setPointSizeF(callout.pointSizeF() * 0.95);
    setFont(callout);
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, WindowPalette::withAlpha(palette().color(QPalette::WindowText), 0.6));
    setPalette(secondary);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 6, 20, 16);
    column->setSpacing(8);

    line_ = new QWidget;
    auto* line = flushRow(line_, 6);
    line->addStretch();
    spinner_ = new QProgressBar;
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
    arrow_ = new QLabel;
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
    connect(slider_, &QSlider::valueChanged, this, [this](int value) { Q_EMIT gridItemWidthEdited(value); });
    controls->addWidget(slider_);
    controls->addStretch();
    Batch& batch = viewModel_.batch();
    retry_ = new QPushButton(QStringLiteral("Retry Failed"));
    connect(retry_, &QPushButton::clicked, &batch, &Batch::retryFailed);
    cancel_ = new QPushButton(QStringLiteral("Cancel Encoding"));
    connect(cancel_, &QPushButton::clicked, &batch, &Batch::cancelEncoding);
    writing_ = new QLabel(QStringLiteral("Writing…"));
    importing_ = new QLabel(QStringLiteral("Importing…"));
    resume_ = new QPushButton(QStringLiteral("Resume"));
    connect(resume_, &QPushButton::clicked, &batch, &Batch::resumeEncoding);
    convert_ = new QPushButton(QStringLiteral("Convert"));
    convert_->setObjectName(QStringLiteral("convertButton"));
    connect(convert_, &QPushButton::clicked, &batch, &Batch::convertStaged);
    for (QPushButton* prominent : {resume_, convert_}) {
        QPalette accented = prominent->palette();
        accented.setColor(QPalette::Button, accent);
        accented.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
        prominent->setPalette(accented);
    }
    for (QWidget* action : std::initializer_list<QWidget*>{retry_, cancel_, writing_, importing_, resume_, convert_})
        controls->addWidget(action);
    controls->addStretch();
    column->addLayout(controls);

    setGridMode(false);
    rebuild();
}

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
    parts_.append(label);
    return label;
}

void StatusBarView::setGridMode(bool grid)
{
    slider_->setVisible(grid);
}

void StatusBarView::setGridItemWidth(double width)
{
    const QSignalBlocker quiet(slider_);
    slider_->setValue(int(std::lround(width)));
}

void StatusBarView::rebuild()
{
    ++rebuilds_;
    const Batch& batch = viewModel_.batch();
    const BatchTotals totals = batch.totals();
    const bool empty = batch.assetSets().isEmpty();
    const bool busy = isBusy(batch);
    const auto [finished, total] = viewModel_.stagingProgress();
    const QLocale locale;

    const bool showTotals = totals.outputCount >= 1;
    const bool showProgress = !showTotals && !empty && busy;
    const bool showPlan = !showTotals && !empty && !busy;
    const bool animated = !(reduceMotion_ && reduceMotion_->isOn());
    const bool progressWasShown = progress_->isVisible();
    const bool totalsWereShown = outputBytes_->isVisible();
    spinner_->setVisible(busy && (showProgress || showTotals));
    // The two forms of the progress text are different texts, not one
    // number changing.
    const bool sameForm = progressLineShown_ == showProgress;
    progressLineShown_ = showProgress;
    if (showProgress)
        progress_->setNumericText(
            QStringLiteral("Converting %1 of %2…").arg(locale.toString(finished), locale.toString(total)),
            defaultMotion(), animated && sameForm && progressWasShown);
    else if (showTotals && busy)
        progress_->setNumericText(QStringLiteral("%1 of %2").arg(locale.toString(finished), locale.toString(total)),
                                  defaultMotion(), animated && sameForm && progressWasShown);
    progress_->setVisible(showProgress || (showTotals && busy));
    progressDot_->setVisible(showTotals && busy);
    for (QWidget* part : std::initializer_list<QWidget*>{counts_, countsDot_, originalBytes_, arrow_, outputBytes_,
                                                         savingDot_, saving_})
        part->setVisible(showTotals);
    if (showTotals) {
        counts_->setText(totals.sourceCount < totals.outputCount
                             ? counted(totals.sourceCount, QStringLiteral("image")) + QStringLiteral(" → ") +
                                   counted(totals.outputCount, QStringLiteral("file"))
                             : counted(totals.outputCount, QStringLiteral("file")));
        originalBytes_->setText(ByteCountText::format(totals.originalBytes));
        outputBytes_->setNumericText(ByteCountText::format(totals.outputBytes), defaultMotion(),
                                     animated && totalsWereShown);
        saving_->setNumericText(QStringLiteral("saved ") +
                                    ByteCountText::savingPercent(totals.originalBytes, totals.outputBytes),
                                defaultMotion(), animated && totalsWereShown);
    }
    plan_->setVisible(showPlan);
    const bool instant = showPlan && viewModel_.instantConvert();
    for (QWidget* part : std::initializer_list<QWidget*>{instantDot_, bolt_, instant_})
        part->setVisible(instant);
    if (showPlan)
        plan_->setText(batch.planSummary());
    line_->setVisible(showTotals || showProgress || showPlan);

    retry_->setVisible(batch.canRetryFailed());
    shown_ = mainAction(batch);
    cancel_->setVisible(shown_ == MainAction::cancelEncoding);
    writing_->setVisible(shown_ == MainAction::writing);
    importing_->setVisible(shown_ == MainAction::importing);
    resume_->setVisible(shown_ == MainAction::resume);
    convert_->setVisible(shown_ == MainAction::convert);
}

QString StatusBarView::statusLine() const
{
    if (!line_->isVisibleTo(this))
        return {};
    QStringList texts;
    for (QLabel* part : parts_) {
        if (part->isVisibleTo(this))
            texts.append(part->text());
    }
    if (arrow_->isVisibleTo(this))
        texts.insert(texts.indexOf(originalBytes_->text()) + 1, QStringLiteral("→"));
    return texts.join(QLatin1Char(' '));
}

bool StatusBarView::showsRetry() const
{
    return retry_->isVisibleTo(this);
}
