// SPDX-License-Identifier: MIT
#include "EmptyStateView.h"

#include "BatchViewModel.h"
#include "DesignTokens.h"
#include "FlushLayouts.h"
#include "OutputMenus.h"
#include "PlainLabel.h"
#include "SymbolIcon.h"
#include "WindowPalette.h"

#include "session/Batch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Builds two pages in one stack, a busy form and a drop form, and picks between them from the
// session's state. The constructor makes the widgets once and connects three change signals to a
// single sync, which reads the batch and the view model afresh and updates page, glyph,
// destination and badge together. Clicking the open button only runs the callback given at
// construction. The query methods read the widgets back, so they report what sync last put there.
QFont scaled(const QFont& base, double factor, QFont::Weight weight = QFont::Normal)
{
    QFont font(base);
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

} // namespace

// Widgets are created without a parent and get one when their layout or the stack takes them in.
// Label fonts and colours are worked out here, while sync handles the parts that change later.
EmptyStateView::EmptyStateView(BatchViewModel& viewModel, std::function<void()> browse, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), browse_(std::move(browse))
{
    const QFont base = font();
    const QColor secondary = DesignTokens::secondaryColor(palette());
    const QColor tertiary = WindowPalette::tertiary(palette());
    const QColor accent = WindowPalette::accent(palette());

    forms_ = new QStackedWidget(this);
    auto* outer = flushColumn(this);
    outer->addWidget(forms_);

    progressForm_ = new QWidget;
    auto* progress = new QVBoxLayout(progressForm_);
    progress->setSpacing(12);
    // This stretch and its twin at the end share the spare height, which keeps the form centred
    // vertically.
    progress->addStretch();
    auto* spinner = new QProgressBar;
    // An empty range turns the bar into a busy indicator with no percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(120);
    progress->addWidget(spinner, 0, Qt::AlignHCenter);
    progress->addWidget(plainLabel(QStringLiteral("Reading files…"), scaled(base, 1.25), secondary), 0,
                        Qt::AlignHCenter);
    progress->addStretch();
    forms_->addWidget(progressForm_);

    dropForm_ = new QWidget;
    auto* drop = new QVBoxLayout(dropForm_);
    drop->setSpacing(12);
    drop->addStretch();
    glyph_ = new QLabel;
    // A fixed size keeps the labels below in place when sync swaps the glyph.
    glyph_->setFixedSize(82, 82);
    drop->addWidget(glyph_, 0, Qt::AlignHCenter);
    drop->addWidget(plainLabel(QStringLiteral("Drop files here"), scaled(base, 1.55), secondary), 0, Qt::AlignHCenter);

    auto* summary = new QHBoxLayout;
    // No spacing, because the texts carry their own blanks, as in \" · \" and \" instant\", and so
    // read as one line.
    summary->setSpacing(0);
    const QFont callout = scaled(base, 0.95);
    destination_ = plainLabel(QString(), callout, tertiary);
    summary->addWidget(destination_);
    // The separator, bolt and word sit in one widget so that sync can show or hide them with one
    // call.
    badge_ = new QWidget;
    auto* badge = flushRow(badge_, 0);
    badge->addWidget(plainLabel(QStringLiteral(" · "), callout, tertiary));
    auto* bolt = new QLabel;
    // The bolt is as tall as a line of the callout font, to match the words beside it.
    const int boltSide = QFontMetrics(callout).height();
    bolt->setPixmap(SymbolIcon::pixmap(QStringLiteral("bolt.fill"), accent, boltSide, devicePixelRatioF()));
    badge->addWidget(bolt);
    badge->addWidget(plainLabel(QStringLiteral(" instant"), callout, accent));
    summary->addWidget(badge_);
    auto* summaryRow = new QWidget;
    summaryRow->setLayout(summary);
    drop->addWidget(summaryRow, 0, Qt::AlignHCenter);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(10);
    controls->setContentsMargins(0, 8, 0, 0);
    auto* format = new FormatMenu(viewModel_);
    auto* quality = new QualityMenu(viewModel_);
    // The casts give the two menu classes one pointer type, which the braced list needs.
    for (QToolButton* menu : {static_cast<QToolButton*>(format), static_cast<QToolButton*>(quality)}) {
        menu->setToolButtonStyle(Qt::ToolButtonTextOnly);
        menu->setAutoRaise(false);
        menu->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        controls->addWidget(menu);
    }
    auto* open = new QPushButton(QStringLiteral("Open…"));
    open->setObjectName(QStringLiteral("openButton"));
    open->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // An empty std::function throws when called, so a view made without a callback ignores the
    // click.
    connect(open, &QPushButton::clicked, this, [this] {
        if (browse_)
            browse_();
    });
    controls->addWidget(open);
    auto* controlRow = new QWidget;
    controlRow->setLayout(controls);
    drop->addWidget(controlRow, 0, Qt::AlignHCenter);
    drop->addStretch();
    forms_->addWidget(dropForm_);

    Batch& batch = viewModel_.batch();
    connect(&batch, &Batch::activityChanged, this, &EmptyStateView::sync);
    connect(&batch, &Batch::outputPlanChanged, this, &EmptyStateView::sync);
    connect(&viewModel_, &BatchViewModel::instantConvertChanged, this, &EmptyStateView::sync);
    // The signals report only later changes; this call fills in the state the session already has.
    sync();
}

bool EmptyStateView::showsProgress() const
{
    return forms_->currentWidget() == progressForm_;
}

// The badge is tested against the drop form rather than with isVisible, which would be false while
// the window is hidden or the progress form is in front. With the label \"Pictures\" and instant
// convert on, the result is \"Pictures · instant\".
QString EmptyStateView::summaryText() const
{
    return destination_->text() + (badge_->isVisibleTo(dropForm_) ? QStringLiteral(" · instant") : QString());
}

// Rebuilds everything from current values whichever signal fired, so extra calls and any order of
// signals give the same result.
void EmptyStateView::sync()
{
    const Batch& batch = viewModel_.batch();
    // A count of 0 shows the drop form; 1 or more, also with several imports at once, shows the
    // progress form.
    forms_->setCurrentWidget(batch.activity().importingCount >= 1 ? progressForm_ : dropForm_);
    const bool instant = viewModel_.instantConvert();
    glyphName_ = instant ? QStringLiteral("bolt.fill") : QStringLiteral("square.and.arrow.down");
    const QColor color = instant ? WindowPalette::over(palette(), WindowPalette::accent(palette()), 0.4)
                                 : WindowPalette::quaternary(palette());
    glyph_->setPixmap(SymbolIcon::pixmap(glyphName_, color, 82, devicePixelRatioF()));
    destination_->setText(batch.outputPlan().destinationLabel());
    badge_->setVisible(instant);
}
