// SPDX-License-Identifier: MIT
#include "PreviewView.h"

#include "BatchViewModel.h"
#include "ByteCountText.h"
#include "CompareSurface.h"
#include "DesignTokens.h"
#include "FlushLayouts.h"
#include "ItemStatus.h"
#include "KitBevel.h"
#include "ReduceMotion.h"
#include "Symbols.h"
#include "session/Batch.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Drives the black comparison screen from the view model's selection. Selection changes, batch
// signals and picker choices all reach refresh(), which builds a request, hands it to the preview
// loader only when it differs from the last one, and updates the content area and bottom bar. The
// loader answers through stateChanged, and showState() turns its state into a compare surface, a
// spinner or a failure text, all sharing one grid cell. Each new request replaces the stop source
// of the one before. Hiding the view stops the load and blocks refresh() until the next show.
const QColor accent(10, 132, 255);

// A tooltip shows its text as rich text when it looks like markup; ours,
// file names included, are plain.
QString plainHelp(const QString& text)
{
    // Converting escapes the markup characters, so a file name containing tags appears as typed
    // instead of being formatted.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
}

QString backHelp()
{
    return QStringLiteral("Back to the list (Esc)");
}

QPalette darkPalette(QPalette palette)
{
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(30, 30, 32));
    palette.setColor(QPalette::AlternateBase, QColor(44, 44, 46));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, QColor(44, 44, 46));
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(44, 44, 46));
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 128));
    // Without a group, setColor() writes the active, inactive and disabled colors alike, so this
    // loop has to follow the whites above or they would overwrite the dimmed text.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(255, 255, 255, 90));
    return palette;
}

// Holds four pixmaps: normal and disabled, each at ratio 1 and 2.
QIcon symbolIcon(const QString& name, QColor color)
{
    QIcon icon;
    for (const double ratio : {1.0, 2.0}) {
        // At ratio 2 this is 26 by 26 pixels, but the device pixel ratio lets the painter keep
        // working in 13 by 13 units, so one rectangle serves both sizes.
        QPixmap pixmap(QSize(13, 13) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        Symbols::draw(painter, name, QRectF(0, 0, 13, 13), color);
        painter.end();
        icon.addPixmap(pixmap, QIcon::Normal);
        // An explicit disabled pixmap, the normal one at 35% opacity, keeps the style from
        // generating its own.
        QPixmap disabled(pixmap.size());
        disabled.setDevicePixelRatio(ratio);
        disabled.fill(Qt::transparent);
        QPainter faded(&disabled);
        faded.setOpacity(0.35);
        faded.drawPixmap(0, 0, pixmap);
        faded.end();
        icon.addPixmap(disabled, QIcon::Disabled);
    }
    return icon;
}

// A large indeterminate progress indicator in white: twelve spokes, the
// bright one turning (still under Reduce Motion).
class Spinner final : public QWidget {
public:
    Spinner(const ReduceMotion* reduceMotion, QWidget* parent) : QWidget(parent), reduceMotion_(reduceMotion)
    {
        setFixedSize(32, 32);
        // The spinner shares its grid cell with the compare surface and is raised over it, so it
        // must not catch the mouse.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Twelve steps of 80 ms make one turn in just under a second.
        timer_.setInterval(80);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            step_ = (step_ + 1) % 12;
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override
    {
        // The timer runs only while the spinner is visible. A null reduceMotion_ counts as motion
        // allowed.
        if (!reduceMotion_ || !reduceMotion_->isOn())
            timer_.start();
    }
    void hideEvent(QHideEvent*) override { timer_.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.translate(width() / 2.0, height() / 2.0);
        for (int i = 0; i < 12; ++i) {
            // Steps since spoke i was the bright one; adding 12 keeps the remainder from going
            // negative. At step 3, spoke 3 has age 0 and alpha 255, spoke 2 has age 1 and alpha
            // 238, and spoke 4 has age 11 and alpha 68.
            const int age = (step_ - i + 12) % 12;
            QPen pen(QColor(255, 255, 255, 255 - age * 17), 3, Qt::SolidLine, Qt::RoundCap);
            painter.setPen(pen);
            painter.drawLine(QPointF(0, -8), QPointF(0, -14));
            // Rotations add up, so the same line is drawn at twelve angles of 30 degrees,
            // clockwise from the top.
            painter.rotate(30);
        }
    }

private:
    const ReduceMotion* reduceMotion_;
    QTimer timer_;
    int step_ = 0;
};

// The control capsule's glass: a faint light capsule with a bevel.
class Capsule final : public QWidget {
public:
    explicit Capsule(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QPainterPath shape = KitBevel::capsule(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        painter.fillPath(shape, QColor(255, 255, 255, 28));
        KitBevel(shape).paint(painter, devicePixelRatioF());
    }
};

// A vertical divider 16 tall with 6 of horizontal padding.
class Separator final : public QWidget {
public:
    // The width is 6 of padding, the line of 1 painted at x = 6, and 6 more.
    explicit Separator(QWidget* parent) : QWidget(parent) { setFixedSize(13, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(6, 0, 1, 16), QColor(255, 255, 255, 70));
    }
};

// One line of plain text, elided in the middle to the width it gets.
class MiddleElidedLabel final : public QLabel {
public:
    explicit MiddleElidedLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }
    // QLabel's own minimum is the width of the whole text, which would stop the layout from
    // narrowing the label and leave nothing to elide.
    QSize minimumSizeHint() const override { return QSize(40, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Eliding happens only while painting, so text() keeps the full name and each new width is
        // elided afresh.
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), int(alignment()), fontMetrics().elidedText(text(), Qt::ElideMiddle, width()));
    }
};

// The button has no text, so the help string doubles as its accessible name. That name takes the
// raw string, while the tooltip needs the escaped one.
QToolButton* iconButton(const QString& symbol, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(26, 26);
    button->setIconSize(QSize(13, 13));
    button->setIcon(symbolIcon(symbol, Qt::white));
    button->setToolTip(plainHelp(help));
    button->setAccessibleName(help);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// Takes no keyboard focus, unlike the icon buttons, so a click leaves the focus where it was.
QPushButton* textButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QString fileName(const QUrl& url)
{
    return url.fileName();
}

} // namespace

// Widgets and the timer are created first, signals connected next, and refresh() comes last
// because it touches parts of both the content area and the bar.
PreviewView::PreviewView(BatchViewModel& viewModel, std::unique_ptr<ComparisonPreview> preview,
                         const ReduceMotion* reduceMotion, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), preview_(std::move(preview)), reduceMotion_(reduceMotion)
{
    // Has to precede the children: buildBottomBar() copies this palette to the picker's list, and
    // the orange and accent palettes below start from the inherited one.
    setPalette(darkPalette(palette()));
    setAutoFillBackground(false);

    content_ = new QWidget(this);
    auto* stack = new QGridLayout(content_);
    stack->setContentsMargins(0, 0, 0, 0);
    progress_ = new Spinner(reduceMotion, content_);
    // The spinner, the failure box and later the surface all go into cell 0, 0; showState()
    // decides which of them is visible.
    stack->addWidget(progress_, 0, 0, Qt::AlignCenter);

    auto* failureBox = new QWidget(content_);
    auto* failureRow = new QHBoxLayout(failureBox);
    auto* failureIcon = new QLabel(failureBox);
    failureIcon->setPixmap(symbolIcon(QStringLiteral("exclamationmark.triangle"), DesignTokens::orangeColor())
                               .pixmap(QSize(13, 13), devicePixelRatioF()));
    failure_ = new QLabel(failureBox);
    failure_->setTextFormat(Qt::PlainText);
    failure_->setWordWrap(true);
    QPalette orange = failure_->palette();
    orange.setColor(QPalette::WindowText, DesignTokens::orangeColor());
    failure_->setPalette(orange);
    failureRow->addWidget(failureIcon, 0, Qt::AlignTop);
    failureRow->addWidget(failure_, 1);
    stack->addWidget(failureBox, 0, 0, Qt::AlignCenter);
    failureBox->hide();

    auto* bar = new QWidget(this);
    buildBottomBar(bar);

    auto* column = flushColumn(this, 0);
    column->addWidget(content_, 1);
    column->addWidget(bar);

    snippetReset_ = new QTimer(this);
    snippetReset_->setSingleShot(true);
    snippetReset_->setInterval(snippetConfirmationMs);
    connect(snippetReset_, &QTimer::timeout, this, [this] { setCopiedSnippet(false); });

    connect(&viewModel_, &BatchViewModel::selectedItemIDChanged, this, &PreviewView::selectionChanged);
    Batch& batch = viewModel_.batch();
    connect(&batch, &Batch::assetSetsChanged, this, &PreviewView::refresh);
    connect(&batch, &Batch::activityChanged, this, &PreviewView::refresh);
    // Goes to showState() rather than refresh(), so an answer from the loader never starts another
    // load.
    connect(preview_.get(), &ComparisonPreview::stateChanged, this, &PreviewView::showState);
    refresh();
}

PreviewView::~PreviewView()
{
    // Runs before any member is destroyed, so a load still in progress is told to stop before
    // preview_ goes away.
    loadStop_.request_stop();
}

void PreviewView::buildBottomBar(QWidget* bar)
{
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(20, 12, 20, 12);
    column->setSpacing(8);

    row_ = new QWidget(bar);
    auto* row = flushRow(row_, 10);
    fileName_ = new MiddleElidedLabel(row_);
    fileName_->setAlignment(Qt::AlignCenter);
    pickerLabel_ = new QLabel(QStringLiteral("Output"), row_);
    picker_ = new QComboBox(row_);
    picker_->setMaximumWidth(320);
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    picker_->setToolTip(QStringLiteral("Choose the output to compare"));
    picker_->setFocusPolicy(Qt::StrongFocus);
    // The popup list lives in a window of its own, and palettes do not pass from a parent to a
    // separate window by default, so the view and its window get the dark one explicitly.
    picker_->view()->setPalette(palette());
    picker_->view()->window()->setPalette(palette());
    // activated is emitted for the user's choices only, so the index set in refillPicker() is not
    // taken for one.
    connect(picker_, &QComboBox::activated, this, &PreviewView::pickerActivated);
    for (QWidget* w :
         {static_cast<QWidget*>(fileName_), static_cast<QWidget*>(pickerLabel_), static_cast<QWidget*>(picker_)})
        w->setFont(DesignTokens::calloutFont(w->font()));
    row->addStretch(1);
    row->addWidget(fileName_);
    row->addWidget(pickerLabel_);
    row->addWidget(picker_);
    row->addStretch(1);
    column->addWidget(row_);

    auto* capsule = new Capsule(bar);
    auto* controls = new QHBoxLayout(capsule);
    controls->setContentsMargins(8, 4, 8, 4);
    controls->setSpacing(2);
    back_ = iconButton(QStringLiteral("xmark"), backHelp(), capsule);
    previous_ = iconButton(QStringLiteral("chevron.left"), QStringLiteral("Previous file (\u2190)"), capsule);
    next_ = iconButton(QStringLiteral("chevron.right"), QStringLiteral("Next file (\u2192)"), capsule);
    snippetSeparator_ = new Separator(capsule);
    snippet_ =
        iconButton(QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("Copy Snippet"), capsule);
    retrySeparator_ = new Separator(capsule);
    retry_ = textButton(QStringLiteral("Retry Failed"), capsule);
    convertSeparator_ = new Separator(capsule);
    convert_ = textButton(QStringLiteral("Convert"), capsule);
    QFont medium = convert_->font();
    medium.setWeight(QFont::Medium);
    convert_->setFont(medium);
    QPalette accentText = convert_->palette();
    accentText.setColor(QPalette::ButtonText, accent);
    convert_->setPalette(accentText);
    // The order here is the order on screen. The separator after back_ stays visible and needs no
    // field; the other three are kept so that updateBar() can hide each along with the button
    // after it.
    for (QWidget* w :
         {static_cast<QWidget*>(back_), static_cast<QWidget*>(new Separator(capsule)), static_cast<QWidget*>(previous_),
          static_cast<QWidget*>(next_), snippetSeparator_, static_cast<QWidget*>(snippet_), retrySeparator_,
          static_cast<QWidget*>(retry_), convertSeparator_, static_cast<QWidget*>(convert_)})
        controls->addWidget(w, 0, Qt::AlignVCenter);
    column->addWidget(capsule, 0, Qt::AlignHCenter);

    connect(back_, &QToolButton::clicked, this, [this] { viewModel_.setPreviewPresented(false); });
    connect(previous_, &QToolButton::clicked, this, [this] { viewModel_.stepPreview(-1); });
    connect(next_, &QToolButton::clicked, this, [this] { viewModel_.stepPreview(+1); });
    connect(snippet_, &QToolButton::clicked, this, &PreviewView::copySnippet);
    connect(retry_, &QPushButton::clicked, &viewModel_, &BatchViewModel::retryFailed);
    connect(convert_, &QPushButton::clicked, &viewModel_, &BatchViewModel::convertStaged);
}

// The choice is remembered by definition, not by output, so it carries over between items. If the
// second output was picked on one item, the next item shows its output of the same definition, or
// its first output if it has none. An item without outputs gives nullopt.
std::optional<Output> PreviewView::selectedOutput() const
{
    const std::optional<AssetSet> item = viewModel_.selectedItem();
    if (!item || item->outputs.isEmpty())
        return std::nullopt;
    if (selectedDefinitionID_) {
        for (const Output& output : item->outputs)
            if (output.definitionID() == *selectedDefinitionID_)
                return output;
    }
    return item->outputs.front();
}

// Nothing is requested without a selection or for a rejected item. An item that has no outputs
// still gives a request, with neither output nor preview URL, so its original can be shown alone.
std::optional<ComparisonPreview::Request> PreviewView::request() const
{
    const std::optional<AssetSet> item = viewModel_.selectedItem();
    if (!item || item->rejection)
        return std::nullopt;
    const std::optional<Output> output = selectedOutput();
    return ComparisonPreview::Request{item->source, output,
                                      output ? viewModel_.batch().previewURL(output->id) : std::nullopt};
}

bool PreviewView::canStep(int direction) const
{
    const QList<QUuid> ids = viewModel_.previewableIDs();
    const std::optional<QUuid>& selected = viewModel_.selectedItemID();
    const qsizetype index = selected ? ids.indexOf(*selected) : -1;
    // With no selection, or one that is not in the list, a step in either direction is possible as
    // long as the list has an entry.
    if (index < 0)
        return !ids.isEmpty();
    // With three ids and the last selected, index 2, a step of +1 gives 3 and is refused, while -1
    // gives 1 and is allowed.
    const qsizetype target = index + direction;
    return target >= 0 && target < ids.size();
}

QString PreviewView::originalLabel(const ComparisonPreview::Snapshot& snapshot)
{
    return QStringLiteral("Original · ") + ByteCountText::format(snapshot.request.source.fileSize);
}

// Takes one of three forms: no output, an output without a decoded image, or the full line of
// format, dimensions, size, saving and status. The dimensions come from the decoded image, the
// size from the output's byte count.
QString PreviewView::convertedLabel(const ComparisonPreview::Snapshot& snapshot)
{
    const std::optional<Output>& output = snapshot.request.output;
    if (!output)
        return QStringLiteral("Original only");
    const QString format = output->format().displayName();
    const QString status = statusText(*output);
    // Matches showState(), which puts the original on both sides when there is no converted image.
    if (!snapshot.converted)
        return format + QStringLiteral(" · ") + status + QStringLiteral(" · showing original");
    const qint64 original = snapshot.request.source.fileSize;
    const qint64 size = output->outputBytes();
    return format + QStringLiteral(" · ") + QString::number(snapshot.converted->width()) + QStringLiteral(" × ") +
           QString::number(snapshot.converted->height()) + QStringLiteral(" · ") + ByteCountText::format(size) +
           QStringLiteral(" · ") + ByteCountText::signedSavingPercent(original, size) + QStringLiteral(" · ") + status;
}

// The check mark belongs to the item just left, so it is cleared at once and its timer stopped.
// selectedDefinitionID_ is deliberately not reset here.
void PreviewView::selectionChanged()
{
    setCopiedSnippet(false);
    snippetReset_->stop();
    refresh();
}

void PreviewView::refresh()
{
    // Batch and selection signals keep arriving while the view is hidden; showEvent() catches up
    // with them.
    if (dismissed_)
        return;
    const std::optional<ComparisonPreview::Request> wanted = request();
    // The session signals every staging event; only a new request loads.
    if (!hasLoaded_ || wanted != loadedRequest_) {
        // Tells "nothing loaded yet" from "loaded an empty request", since loadedRequest_ is
        // nullopt in both cases. Without it, the first refresh with no selection would skip the
        // reset.
        hasLoaded_ = true;
        // Stored before load() or reset() is called, so that a stateChanged raised from inside
        // them is compared with the new request.
        loadedRequest_ = wanted;
        loadStop_.request_stop();
        // A stop source cannot be rearmed once stopped, so every request needs a new one;
        // otherwise its token would be stopped from the start.
        loadStop_ = std::stop_source();
        if (wanted)
            preview_->load(*wanted, loadStop_.get_token());
        else
            preview_->reset();
    }
    showState();
    // Runs even when the request is unchanged, because the bar also depends on batch state that is
    // not part of it, such as canConvert().
    updateBar();
}

void PreviewView::showState()
{
    const ComparisonPreview::State& state = preview_->state();
    const std::optional<ComparisonPreview::Snapshot> snapshot = ComparisonPreview::shownSnapshot(state);
    const std::optional<ComparisonPreview::Request>& current = loadedRequest_;
    // The box has no field of its own and is found through the label, which must therefore remain
    // its direct child.
    QWidget* failureBox = failure_->parentWidget();

    if (snapshot && current && snapshot->request.source.id == current->source.id) {
        // Same source but perhaps another request: after a different output is picked, the old
        // snapshot may still be the one shown. The surface then stays alive but hidden behind the
        // spinner until the matching snapshot arrives.
        const bool isCurrent = snapshot->request == *current;
        const QImage& encoded = snapshot->converted ? *snapshot->converted : snapshot->original;
        // surface_ is a QPointer and turns null on delete, so the next check creates a surface for
        // the new source.
        if (surface_ && surfaceSourceID_ != current->source.id)
            delete surface_;
        if (!surface_) {
            surface_ = new CompareSurface(snapshot->original, encoded, originalLabel(*snapshot),
                                          convertedLabel(*snapshot), reduceMotion_, content_);
            surfaceSourceID_ = current->source.id;
            static_cast<QGridLayout*>(content_->layout())->addWidget(surface_, 0, 0);
        } else {
            surface_->setContent(snapshot->original, encoded, originalLabel(*snapshot), convertedLabel(*snapshot));
        }
        surface_->setVisible(isCurrent);
        progress_->setVisible(!isCurrent);
        // The surface is added later than the spinner and would otherwise lie above it.
        progress_->raise();
        failureBox->hide();
        return;
    }
    // Another source, or nothing to show: the next source gets a new surface.
    delete surface_;
    // A failure counts only if it belongs to the current request; one left over from an earlier
    // request keeps the spinner visible.
    const auto* failed = std::get_if<ComparisonPreview::Failed>(&state);
    const bool showsFailure = failed && current && failed->request == *current;
    if (showsFailure)
        failure_->setText(failed->message);
    failureBox->setVisible(showsFailure);
    progress_->setVisible(!showsFailure);
}

void PreviewView::updateBar()
{
    const std::optional<AssetSet> item = viewModel_.selectedItem();
    row_->setVisible(item.has_value());
    if (item) {
        const QString name = fileName(item->source.url);
        fileName_->setToolTip(plainHelp(name));
        fileName_->setText(name);
        // A single output leaves nothing to choose, so the picker and its label appear from two
        // outputs on.
        const bool picks = item->outputs.size() >= 2;
        pickerLabel_->setVisible(picks);
        picker_->setVisible(picks);
        if (picks)
            refillPicker(*item);
    }
    previous_->setEnabled(canStep(-1));
    next_->setEnabled(canStep(+1));
    const bool hasSnippet = item && item->snippet;
    snippetSeparator_->setVisible(hasSnippet);
    snippet_->setVisible(hasSnippet);
    const Batch& batch = viewModel_.batch();
    retrySeparator_->setVisible(batch.canRetryFailed());
    retry_->setVisible(batch.canRetryFailed());
    convertSeparator_->setVisible(batch.canConvert());
    convert_->setVisible(batch.canConvert());
}

void PreviewView::refillPicker(const AssetSet& item)
{
    QList<std::pair<QUuid, QString>> entries;
    for (const Output& output : item.outputs)
        entries.append({output.id, fileName(output.plannedURL)});
    // Clearing, filling and selecting all move the current index; the blocker keeps the picker
    // from signalling those changes.
    const QSignalBlocker blocker(picker_);
    // Batch signals can come often, and rebuilding each time would pull the list from under an
    // open popup. Only changed ids or names cause a refill.
    if (entries != pickerEntries_) {
        pickerEntries_ = entries;
        picker_->clear();
        for (const auto& [id, name] : entries)
            picker_->addItem(name, id);
    }
    const std::optional<Output> selected = selectedOutput();
    // Looked up by id, as two outputs may have the same file name. An index of -1 leaves the
    // picker with no current entry.
    picker_->setCurrentIndex(selected ? picker_->findData(selected->id) : -1);
}

// Translates the chosen output's id into its definition. If the item no longer has that output,
// the choice stays empty and selectedOutput() falls back to the first one.
void PreviewView::pickerActivated(int index)
{
    const QUuid id = picker_->itemData(index).toUuid();
    const std::optional<AssetSet> item = viewModel_.selectedItem();
    selectedDefinitionID_.reset();
    if (item) {
        for (const Output& output : item->outputs)
            if (output.id == id)
                selectedDefinitionID_ = output.definitionID();
    }
    refresh();
}

void PreviewView::copySnippet()
{
    viewModel_.copySnippet();
    setCopiedSnippet(true);
    snippetReset_->start(); // a second copy restarts the two seconds
}

void PreviewView::setCopiedSnippet(bool copied)
{
    // Callers need not know the current state; a repeated value costs no new icon.
    if (copiedSnippet_ == copied)
        return;
    copiedSnippet_ = copied;
    snippet_->setIcon(
        symbolIcon(copied ? QStringLiteral("checkmark") : QStringLiteral("chevron.left.forwardslash.chevron.right"),
                   copied ? accent : QColor(Qt::white)));
}

void PreviewView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored, and must not move the focus or reload.
    if (event->spontaneous())
        return;
    back_->setFocus(Qt::OtherFocusReason);
    if (dismissed_) {
        // Cleared before refresh(), which would return at once otherwise. On the very first show
        // dismissed_ is still false, and the load begun by the constructor stands.
        dismissed_ = false;
        refresh();
    }
}

void PreviewView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // Dismissed: nothing loads on, and the next presentation starts afresh.
    dismissed_ = true;
    // dismissed_ is already set here, so a signal arriving during the cleanup cannot start a new
    // load.
    loadStop_.request_stop();
    preview_->reset();
    loadedRequest_.reset();
    // Makes the next refresh() load even if the selection has not changed. The chosen definition
    // is kept across dismissals.
    hasLoaded_ = false;
    snippetReset_->stop();
    setCopiedSnippet(false);
}

void PreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Automatic background filling is off, so this is what makes the screen black behind the
    // children.
    painter.fillRect(rect(), Qt::black);
}
