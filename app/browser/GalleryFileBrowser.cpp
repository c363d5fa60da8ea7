// SPDX-License-Identifier: MIT
#include "GalleryFileBrowser.h"

#include "AssetListModel.h"
#include "BatchViewModel.h"
#include "DesignTokens.h"
#include "FileCells.h"
#include "FlushLayouts.h"
#include "ReduceMotion.h"
#include "ThumbnailStore.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Shows one item large above a sideways strip of thumbnails and keeps the strip centred on the
// primary selection. The nested widgets read model, selection and store when they paint, and
// painting is also what requests missing thumbnails; store signals then bring a repaint. List
// changes, strip resizes and showing lead to relayout, which sizes the canvas before it centres,
// because the scroll range depends on that size. centredSinceShown_ and centreAfterDiff_ decide
// whether centring jumps, glides or waits for the model. Scrolling, layout and selection changes
// emit visibleAreaChanged, after which visibleStripSources gives the sources on screen.
constexpr double largeSymbolSide = 56;
constexpr double spinnerSide = 32;
constexpr int spinnerTickMs = 33;

const MotionToken& centringMotion()
{
    static const MotionToken token = [] {
        // The standard ease-out curve.
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return MotionToken{curve, GalleryFileBrowser::centringMs, 1};
    }();
    return token;
}

} // namespace

// The displayed item's large picture: the store's gallery image fitted by
// its own pixel size, an indeterminate spinner only while the store makes
// it, else the "photo" symbol.
class GalleryFileBrowser::LargeImage final : public QWidget {
public:
    explicit LargeImage(GalleryFileBrowser& gallery) : gallery_(gallery)
    {
        setAcceptDrops(false);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        clock_.start();
        ticker_.setInterval(spinnerTickMs);
        // The ticks just ask for repaints; the spinner's position comes from clock_, so a late
        // tick does not slow it.
        connect(&ticker_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    }

    bool showsSpinner() const { return spinning_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        spinning_ = false;
        const std::optional<AssetSet> item = gallery_.displayedItem();
        if (!item) {
            ticker_.stop();
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QRectF area = QRectF(rect()).adjusted(imagePadding, imagePadding, -imagePadding, -imagePadding);
        ThumbnailStore& store = gallery_.store_;
        // Asking also starts the making of a missing image, so this comes before isGenerating; the
        // other way round, the first paint could miss the spinner.
        const QImage image = store.thumbnail(item->source, ThumbnailStore::Usage::gallery);
        if (!image.isNull()) {
            CellPicture::paint(painter, area, image, largeSymbolSide, palette());
        } else if (store.isGenerating({item->source.id, ThumbnailStore::Usage::gallery})) {
            spinning_ = true;
            paintSpinner(painter, area.center());
        } else {
            CellPicture::paint(painter, area, QImage(), largeSymbolSide, palette());
        }
        // Starting a running timer would restart its interval, and frequent repaints could then
        // hold back the next tick.
        if (spinning_ && !ticker_.isActive())
            ticker_.start();
        else if (!spinning_)
            ticker_.stop();
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        event->accept();
        if (event->button() != Qt::LeftButton)
            return;
        if (const std::optional<AssetSet> item = gallery_.displayedItem(); item && gallery_.actions_.openPreview)
            gallery_.actions_.openPreview(item->id());
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        gallery_.setFocus(Qt::MouseFocusReason);
        event->accept();
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        event->accept();
        if (const std::optional<AssetSet> item = gallery_.displayedItem(); item && gallery_.actions_.showMenu)
            gallery_.actions_.showMenu(item->id(), event->globalPos());
    }

    // A hidden widget gets no paint event that could stop the ticker; the next paint starts it
    // again if needed.
    void hideEvent(QHideEvent*) override { ticker_.stop(); }

private:
    void paintSpinner(QPainter& painter, const QPointF& centre) const
    {
        const QColor color = DesignTokens::secondaryColor(palette());
        // Twelve steps a second: at 250 ms the lead is 250 * 12 / 1000 = 3, and at 1250 ms it is 3
        // again.
        const int lead = int((clock_.elapsed() % 1000) * 12 / 1000);
        const double radius = spinnerSide / 2;
        for (int i = 0; i < 12; ++i) {
            // Spokes stand 30 degrees apart, clockwise from the top, as y grows downwards: spoke 3
            // has angle 0 and points right.
            const double angle = i * std::numbers::pi / 6 - std::numbers::pi / 2;
            // Steps since the lead passed this spoke. With lead 3, spoke 2 has age 1 and spoke 4
            // has age (3 - 4 + 12) % 12 = 11; adding 12 keeps the remainder from going negative.
            const int age = (lead - i + 12) % 12;
            QColor spoke = color;
            spoke.setAlphaF(float(color.alphaF() * (1.0 - age / 13.0)));
            painter.setPen(QPen(spoke, 3, Qt::SolidLine, Qt::RoundCap));
            const QPointF direction(std::cos(angle), std::sin(angle));
            painter.drawLine(centre + direction * radius * 0.45, centre + direction * radius);
        }
    }

    GalleryFileBrowser& gallery_;
    QElapsedTimer clock_;
    QTimer ticker_;
    bool spinning_ = false;
};

// The strip's thumbnails in one row.
class GalleryFileBrowser::StripCanvas final : public FileCellCanvas {
public:
    using FileCellCanvas::FileCellCanvas;

    double pitch() const { return GalleryThumbnail::width() + stripGap; }
    double contentWidth() const
    {
        // One gap fewer than thumbnails; the max below keeps an empty list from subtracting a gap,
        // leaving the two side paddings, 32.
        const qsizetype n = count();
        return 2 * stripSidePadding + double(n) * GalleryThumbnail::width() +
               double(std::max<qsizetype>(0, n - 1)) * stripGap;
    }

    QRectF cellRect(qsizetype index) const override
    {
        return QRectF(stripSidePadding + double(index) * pitch(), stripEndPadding, GalleryThumbnail::width(),
                      GalleryThumbnail::height(font()));
    }

    std::pair<qsizetype, qsizetype> indicesIn(const QRectF& area) const override
    {
        // An empty range is first 0, last -1. Without items the clamps below would get an upper
        // bound of -1 under their lower bound of 0, which std::clamp does not allow.
        if (count() == 0 || area.isEmpty() || area.right() < stripSidePadding || area.left() > contentWidth())
            return {0, -1};
        // A gap counts to the thumbnail on its left. With a pitch of 110, an area from 120 to 340
        // gives floor(104 / 110) = 0 and floor(324 / 110) = 2.
        const qsizetype first =
            std::clamp<qsizetype>(qsizetype(std::floor((area.left() - stripSidePadding) / pitch())), 0, count() - 1);
        const qsizetype last =
            std::clamp<qsizetype>(qsizetype(std::floor((area.right() - stripSidePadding) / pitch())), 0, count() - 1);
        return {first, last};
    }

protected:
    void paintCell(QPainter& painter, qsizetype index, const QRectF& rect) override
    {
        const AssetSet& item = *itemAt(index);
        const QUuid id = item.id();
        // Painting a cell also requests its picture and marks it as used lately in the store. The
        // callbacks keep the id by value, not the item reference, which need not outlive this
        // paint.
        const GalleryThumbnail thumbnail{item, store().thumbnail(item.source, ThumbnailStore::Usage::browser),
                                         isSelected(id), [this, id] { actions().select(id); },
                                         [this, id] { actions().openPreview(id); }};
        thumbnail.paint(painter, rect, font(), palette());
    }

    QRectF statusRect(const QRectF& cell) const override { return GalleryThumbnail::statusRect(cell, font()); }
};

// Scrolls sideways only, its scroll bar hidden, so a plain vertical wheel
// turns into a sideways scroll.
class GalleryFileBrowser::Strip final : public QScrollArea {
public:
    explicit Strip(GalleryFileBrowser& gallery) : gallery_(gallery)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(false);
        setFocusPolicy(Qt::NoFocus);
        setAcceptDrops(false);
        viewport()->setAcceptDrops(false);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        horizontalScrollBar()->setSingleStep(20);
    }

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        // Pixel deltas, as touchpads send them, are used as they are; angle deltas are scaled: one
        // notch of 120 with 3 lines and a step of 20 gives 120 * 3 * 20 / 120 = 60 pixels. In
        // both, a sideways part takes precedence over a vertical one.
        const QPoint pixels = event->pixelDelta();
        const QPoint angle = event->angleDelta();
        int delta = 0;
        if (!pixels.isNull())
            delta = pixels.x() != 0 ? pixels.x() : pixels.y();
        else
            delta = (angle.x() != 0 ? angle.x() : angle.y()) * QApplication::wheelScrollLines() *
                    horizontalScrollBar()->singleStep() / 120;
        if (delta == 0) {
            event->ignore();
            return;
        }
        // The user's scroll wins over a centring under way.
        if (gallery_.centring_)
            gallery_.centring_->stop();
        QScrollBar& bar = *horizontalScrollBar();
        bar.setValue(bar.value() - delta);
        event->accept();
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        gallery_.relayout();
    }

    // Runs for the user's scrolls and for the steps of a centring alike, so listeners hear of
    // both.
    void scrollContentsBy(int dx, int dy) override
    {
        QScrollArea::scrollContentsBy(dx, dy);
        Q_EMIT gallery_.visibleAreaChanged();
    }

private:
    GalleryFileBrowser& gallery_;
};

GalleryFileBrowser::GalleryFileBrowser(AssetListModel& model, const BatchViewModel& viewModel, ThumbnailStore& store,
                                       const ReduceMotion* reduceMotion, FileCellCanvas::Actions actions,
                                       KeyHandler keys, QWidget* parent)
    : QWidget(parent),
      model_(model),
      viewModel_(viewModel),
      store_(store),
      reduceMotion_(reduceMotion),
      actions_(actions),
      keys_(std::move(keys)),
      large_(new LargeImage(*this)),
      strip_(new Strip(*this))
{
    canvas_ = new StripCanvas(model, viewModel, store, std::move(actions), this);
    strip_->setWidget(canvas_);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(false);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::WindowText, DesignTokens::secondaryColor(dividerPalette));
    divider->setPalette(dividerPalette);

    auto* layout = flushColumn(this, 0);
    layout->addWidget(large_, 1);
    layout->addWidget(divider);
    layout->addWidget(strip_);

    connect(&model_, &AssetListModel::diffApplied, this, &GalleryFileBrowser::relayout);
    connect(&model_, &QAbstractItemModel::dataChanged, this, [this] {
        canvas_->update();
        large_->update();
    });
    connect(&viewModel_, &BatchViewModel::selectedItemIDChanged, this, &GalleryFileBrowser::selectionMoved);
    connect(&viewModel_, &BatchViewModel::selectedItemIDsChanged, canvas_, qOverload<>(&QWidget::update));
    for (auto signal :
         {&ThumbnailStore::thumbnailStored, &ThumbnailStore::thumbnailDropped, &ThumbnailStore::thumbnailFailed}) {
        connect(&store_, signal, this, [this](const ThumbnailStore::Key& key) {
            if (key.usage == ThumbnailStore::Usage::gallery)
                large_->update();
            else if (key.usage == ThumbnailStore::Usage::browser)
                canvas_->update();
        });
    }
    // The store gives nothing and starts nothing for inactive sources, so a repaint has to ask
    // again once they become active.
    connect(&store_, &ThumbnailStore::activeSourcesChanged, this, [this] {
        canvas_->update();
        large_->update();
    });
    relayout();
}

GalleryFileBrowser::~GalleryFileBrowser()
{
    // The animation drives the strip's scroll bar, a child that goes in the base destructor; it is
    // stopped while that still exists.
    if (centring_)
        centring_->stop();
}

std::optional<AssetSet> GalleryFileBrowser::displayedItem() const
{
    const QList<AssetSet>& items = model_.items();
    if (items.isEmpty())
        return std::nullopt;
    if (const std::optional<QUuid> id = viewModel_.selectedItemID()) {
        // The selection can be ahead of the model; an id without a row falls through to the first
        // item.
        if (const std::optional<int> row = model_.rowOf(*id))
            return items[*row];
    }
    return items.first();
}

QWidget& GalleryFileBrowser::largeImage() const
{
    return *large_;
}

QScrollArea& GalleryFileBrowser::thumbnailStrip() const
{
    return *strip_;
}

FileCellCanvas& GalleryFileBrowser::stripCanvas() const
{
    return *canvas_;
}

double GalleryFileBrowser::stripHeight(const QFont& base)
{
    return GalleryThumbnail::height(base) + 2 * stripEndPadding;
}

void GalleryFileBrowser::relayout()
{
    // The strip may be resized while the gallery is still being made.
    if (!canvas_)
        return;
    const int height = int(std::ceil(stripHeight(canvas_->font())));
    strip_->setFixedHeight(height);
    // At least as wide as the viewport, so a short list still fills the strip. The size must be
    // set before centreOn, which clamps to the scroll range it yields.
    canvas_->resize(std::max(int(std::ceil(canvas_->contentWidth())), strip_->viewport()->width()), height);
    large_->setVisible(displayedItem().has_value());
    canvas_->update();
    large_->update();
    // First layout while visible since showing: jumps to the displayed item, which also settles a
    // centring that was waiting for a diff.
    if (!centredSinceShown_ && isVisible()) {
        centreAfterDiff_ = false;
        if (const std::optional<AssetSet> item = displayedItem())
            centreOn(item->id(), false);
    } else if (centreAfterDiff_ && !model_.hasPendingDiff()) {
        centreAfterDiff_ = false;
        if (const std::optional<QUuid> id = viewModel_.selectedItemID())
            centreOn(*id, centredSinceShown_);
    }
    Q_EMIT visibleAreaChanged();
}

void GalleryFileBrowser::selectionMoved()
{
    large_->update();
    canvas_->update();
    Q_EMIT visibleAreaChanged();
    // An import or removal picks its primary before the strip follows
    // the list: the thumbnail is missing or elsewhere until it does.
    if (model_.hasPendingDiff()) {
        centreAfterDiff_ = true;
        return;
    }
    // The flag is passed as `animated`: the strip jumps until it has been centred once since
    // showing, and glides from then on.
    if (const std::optional<QUuid> id = viewModel_.selectedItemID())
        centreOn(*id, centredSinceShown_);
}

int GalleryFileBrowser::stripTarget() const
{
    // During a centring the bar's own value is just a point on the way.
    if (isCentring())
        return centring_->endValue().toInt();
    return strip_->horizontalScrollBar()->value();
}

bool GalleryFileBrowser::isCentring() const
{
    return centring_ && centring_->state() == QAbstractAnimation::Running;
}

void GalleryFileBrowser::centreOn(const QUuid& id, bool animated)
{
    const std::optional<qsizetype> index = canvas_->indexOf(id);
    if (!index)
        return;
    QScrollBar& bar = *strip_->horizontalScrollBar();
    const double centre = canvas_->cellRect(*index).center().x();
    // Puts the thumbnail's centre in the middle of the viewport. With a viewport of 400 and a
    // maximum of 450, a centre at 700 gives 500, held to 450; a centre at 60 gives -140, held to
    // 0.
    const int target =
        std::clamp(int(std::lround(centre - strip_->viewport()->width() / 2.0)), bar.minimum(), bar.maximum());
    // Two animations must not write the same bar.
    if (centring_)
        centring_->stop();
    const bool reduce = !animated || (reduceMotion_ && reduceMotion_->isOn());
    centring_ = Animation::animate(&bar, "value", target, centringMotion(), reduce);
    // A centring while hidden or without width does not count, so the first real layout still
    // jumps.
    if (isVisible() && strip_->viewport()->width() > 0)
        centredSinceShown_ = true;
}

QSet<QUuid> GalleryFileBrowser::visibleStripSources() const
{
    if (!isVisible())
        return {};
    const QRect area(QPoint(strip_->horizontalScrollBar()->value(), 0), strip_->viewport()->size());
    return canvas_->sourcesIn(area);
}

void GalleryFileBrowser::keyPressEvent(QKeyEvent* event)
{
    // A key the handler declines, or any key without a handler, goes on to the parent.
    if (keys_ && keys_(event))
        event->accept();
    else
        event->ignore();
}

void GalleryFileBrowser::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Reset before relayout, which then jumps to the item instead of gliding from the old place.
    centredSinceShown_ = false;
    relayout();
}

void GalleryFileBrowser::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    centredSinceShown_ = false;
    if (centring_)
        centring_->stop();
}
