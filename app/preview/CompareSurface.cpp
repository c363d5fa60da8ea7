// SPDX-License-Identifier: MIT
#include "CompareSurface.h"

#include "AccessibleFactory.h"
#include "BandedPaint.h"
#include "CachedFill.h"
#include "DesignTokens.h"
#include "KitBevel.h"
#include "ReduceMotion.h"
#include "SplitSlider.h"
#include "SymbolIcon.h"
#include "Symbols.h"
#include "WorkerPools.h"

#include "session/BackgroundWork.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// Lower bound for the divisor in setZoom(), so that a zoom of zero cannot divide by zero.
constexpr double smallestZoom = 2.220446049250313e-16;
// Reduced copies held per image; addReducedCopy() drops the oldest beyond this.
constexpr int copiesKept = 3;
// How long the drawn size must stay the same before reduced copies are made for it.
constexpr int restMs = 120;
// Distance in points that a press must travel before it becomes a pan.
constexpr double panThreshold = 5;

// A caption on a dark capsule, padded 8 x 3, in white at 90 %.
class CaptionChip final : public QLabel {
public:
    explicit CaptionChip(QWidget* parent) : QLabel(parent)
    {
        // A label that happens to contain markup is shown as written.
        setTextFormat(Qt::PlainText);
        // Presses on a caption reach what lies beneath it, so a drag can begin there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFont(DesignTokens::captionFont(font()));
        setContentsMargins(8, 3, 8, 3);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, QColor(255, 255, 255, 230));
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        background_.paint(painter, QRectF(rect()));
        // QLabel opens a painter of its own on this widget, and two may not be active on it at
        // once.
        painter.end();
        QLabel::paintEvent(event);
    }

private:
    CachedFill background_{KitBevel::capsule, QColor(0, 0, 0, 140)};
};

// The controls' box: black at 80 % in a rounded rectangle of radius 10.
class ControlsBox final : public QWidget {
public:
    explicit ControlsBox(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        background_.paint(painter, QRectF(rect()));
    }

private:
    static QPainterPath shape(const QRectF& rect)
    {
        QPainterPath box;
        box.addRoundedRect(rect, 10, 10);
        return box;
    }

    CachedFill background_{shape, QColor(0, 0, 0, 204)};
};

// The zoom menu's button, a class of its own for its accessible element.
class ControlsMenuButton final : public QToolButton {
    Q_OBJECT

public:
    using QToolButton::QToolButton;
};

// The zoom menu's button: named "Comparison controls", its value the zoom
// it shows.
class ControlsMenuAccessible final : public QAccessibleWidget {
public:
    explicit ControlsMenuAccessible(QToolButton* button) : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    // Screen readers get the button's current text, such as "100%", as its value; the other texts,
    // the accessible name among them, come from the base class.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return static_cast<QToolButton*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {QAccessibleActionInterface::showMenuAction()}; }
    void doAction(const QString& name) override
    {
        if (name == QAccessibleActionInterface::showMenuAction())
            static_cast<QToolButton*>(widget())->showMenu();
    }
};

// Returns null for other classes, which lets Qt go on to its other factories. The name matches
// because ControlsMenuButton has its own Q_OBJECT; without that it would report itself as a
// QToolButton.
QAccessibleInterface* controlsMenuFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("ControlsMenuButton") && object)
        return new ControlsMenuAccessible(static_cast<QToolButton*>(object));
    return nullptr;
}

QSizeF scaled(QSizeF size, double factor)
{
    return QSizeF(size.width() * factor, size.height() * factor);
}

// The copy whose width is nearest to `width`, preferring larger ones.
const QImage* nearestCopy(const QList<QImage>& copies, int width)
{
    // Stays null for an empty list, which tells the caller to fall back on the halvings.
    const QImage* best = nullptr;
    for (const QImage& copy : copies) {
        if (!best)
            best = &copy;
        const bool bestLarger = best->width() >= width;
        const bool copyLarger = copy.width() >= width;
        // Being at least as wide comes before being near: for a width of 500, a copy of 900 beats
        // one of 480. Between two on the same side the nearer wins, and a tie keeps the earlier
        // one.
        if (copyLarger != bestLarger ? copyLarger : std::abs(copy.width() - width) < std::abs(best->width() - width))
            best = &copy;
    }
    return best;
}

// `image` at half its width and height (rounded up), each pixel the mean
// of a 2 x 2 block; an odd last row or column is paired with itself.
QImage halved(const QImage& image)
{
    // Both formats hold a pixel in 32 bits, which the loops below rely on. Premultiplied colours
    // are already weighted by their alpha, so transparent pixels do not tint the mean.
    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const QImage source = image.convertToFormat(format);
    const int width = source.width();
    const int height = source.height();
    QImage half((width + 1) / 2, (height + 1) / 2, format);
    for (int y = 0; y < half.height(); ++y) {
        const auto* upper = reinterpret_cast<const quint32*>(source.constScanLine(2 * y));
        // With 5 rows the half has 3; its last takes row 4 as the upper and, as row 5 does not
        // exist, row 4 again as the lower.
        const auto* lower = reinterpret_cast<const quint32*>(source.constScanLine(std::min(2 * y + 1, height - 1)));
        auto* row = reinterpret_cast<quint32*>(half.scanLine(y));
        for (int x = 0; x < half.width(); ++x) {
            const int left = 2 * x;
            const int right = std::min(left + 1, width - 1);
            const quint32 block[] = {upper[left], upper[right], lower[left], lower[right]};
            // Two channels per word, each sum within its 16 bits.
            quint32 even = 0x00020002;
            // The 2 that each sum starts with rounds to nearest: values 1, 2, 2 and 2 give 7, with
            // the 2 it is 9, and 9 >> 2 is 2. The largest sum, 4 x 255 + 2 = 1022, cannot spill
            // into the neighbouring channel.
            quint32 odd = 0x00020002;
            for (const quint32 p : block) {
                even += p & 0x00ff00ff;
                odd += (p >> 8) & 0x00ff00ff;
            }
            // The shift moves the low bits of the upper sum into the lower half of the word, and
            // the mask clears them. The odd channels then go back to the bits they came from.
            row[x] = ((even >> 2) & 0x00ff00ff) | (((odd >> 2) & 0x00ff00ff) << 8);
        }
    }
    return half;
}

// Halves `image`, or the last of `halvings`, until the last one is the
// first not more than twice as wide as `width`.
void extendHalvings(QList<QImage>& halvings, const QImage& image, int width)
{
    // For a width of 900, an image 4000 wide yields copies of 2000 and 1000 and stops, as 500
    // would be too small. A later call with a smaller width goes on from the last copy, and one
    // with a larger width adds nothing.
    for (;;) {
        // Taken anew each round, because appending may move the list's elements.
        const QImage& last = halvings.isEmpty() ? image : halvings.last();
        // The size checks end the loop for tiny images: one pixel rounds up to one pixel again, so
        // with a wanted width of 0 it would go on without end.
        if (last.width() / 2 < width || last.width() < 2 || last.height() < 2)
            return;
        halvings.append(halved(last));
    }
}

// What one paint draws with, settled on the main thread: the images'
// rectangle, the device pixels to cover (in points), the device pixel ratio,
// where the surface's origin lies within a device pixel and whether reduced
// copies apply.
struct Drawing {
    QRectF image;
    // May begin slightly outside the widget: a shift of 0.5 at a scale of 1.25 puts its left edge
    // at -0.4.
    QRectF bounds;
    double scale;
    QPointF shift;
    bool reduced;

    // The width that copies and halvings are compared with: 333.4 points at a scale of 1.5 are
    // 500.1, so 500 pixels.
    int wantedWidth() const { return int(std::lround(image.width() * scale)); }
    // A point in device pixels, whole where the device's pixels begin.
    QPointF toDevice(QPointF point) const { return point * scale + shift; }
    // Makes device pixels the unit of `painter`, on the device's grid.
    void useDevicePixels(QPainter& painter) const
    {
        // The inverse of toDevice(). The painter applies the later call first, so a device point
        // loses the shift and is then divided by the scale: 10 with a shift of 0.5 at scale 2
        // becomes 4.75.
        painter.scale(1 / scale, 1 / scale);
        painter.translate(-shift);
    }

    // Draws `original`, its nearest reduced copy, or before there is one its
    // smallest halving at least as wide as drawn, where it shows within
    // `side`.
    void draw(QPainter& painter, const QImage& original, const QList<QImage>& copies, const QList<QImage>& halvings,
              const QRectF& side) const
    {
        const QRectF visible = image.intersected(side).intersected(bounds);
        if (visible.isEmpty() || original.isNull())
            return;
        // At zoom 1 and above this stays the original without smoothing, so enlarged pixels keep
        // their hard edges.
        const QImage* source = &original;
        bool smooth = false;
        if (reduced) {
            const int wanted = wantedWidth();
            if (const QImage* copy = nearestCopy(copies, wanted)) {
                source = copy;
                // A copy left from another zoom is stretched until one of the exact size arrives.
                smooth = copy->width() != wanted;
            } else {
                // The halvings run from large to small, so the last match is the smallest that is
                // wide enough: for 900, of 2000 and 1000, it is 1000. With no match the original
                // stays.
                for (const QImage& halving : halvings)
                    if (halving.width() >= wanted)
                        source = &halving;
                smooth = source->width() != wanted;
            }
        }
        if (std::lround(image.width() * scale) == source->width() &&
            std::lround(image.height() * scale) == source->height()) {
            // One source pixel on one device pixel: a plain copy in device
            // coordinates, whose transform the raster engine blits directly.
            const QPointF from = toDevice(visible.topLeft());
            const QPointF to = toDevice(visible.bottomRight());
            // A QRect built from two points includes both, hence the 1 taken off: edges at 0 and
            // 100 cover pixels 0 to 99. Both sides of the divider round the same split, so on this
            // path they meet without gap or overlap.
            const QRect device(QPoint(int(std::lround(from.x())), int(std::lround(from.y()))),
                               QPoint(int(std::lround(to.x())) - 1, int(std::lround(to.y())) - 1));
            const QPointF corner = toDevice(image.topLeft());
            const QPoint origin(int(std::lround(corner.x())), int(std::lround(corner.y())));
            // The other side is drawn with the same painter, so this side's transform and clip
            // must not outlast it.
            painter.save();
            useDevicePixels(painter);
            // A whole image under a rectangular clip takes the raster
            // engine's plain copy; a part of it does not.
            painter.setClipRect(device, Qt::IntersectClip);
            painter.drawImage(origin, *source);
            painter.restore();
            return;
        }
        // Only the visible part of the source, in its own pixels.
        const double kx = source->width() / image.width();
        // Source pixels per point, taken for each axis by itself, since halving rounds width and
        // height up separately. With 4 pixels per point, a visible part that starts 50 points into
        // the image is read from pixel 200.
        const double ky = source->height() / image.height();
        const QRectF from((visible.x() - image.x()) * kx, (visible.y() - image.y()) * ky, visible.width() * kx,
                          visible.height() * ky);
        // Set in both cases, as the painter may still carry the other side's choice.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        painter.drawImage(visible, *source, from);
    }
};

// Device pixels per point of what `painter` draws into.
double paintScale(const QPainter& painter, double fallback)
{
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    // The fallback serves a painter without an active engine; ratios below 1 are raised to 1, as
    // in displayScale().
    return device ? std::max(device->devicePixelRatioF(), 1.0) : fallback;
}

} // namespace

CompareSurface::CompareSurface(QImage original, QImage encoded, QString originalLabel, QString convertedLabel,
                               const ReduceMotion* reduceMotion, QWidget* parent)
    : QWidget(parent), reduceMotion_(reduceMotion)
{
    // Qt no longer clears the background first, so paintEvent() has to cover every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(120, 120);

    slider_ = new SplitSlider(reduceMotion, this);
    // The position last painted, from which dividerMoved() works out the strip to repaint.
    paintedDivider_ = slider_->value();
    connect(slider_, &SplitSlider::valueChanged, this, &CompareSurface::dividerMoved);
    // While this is set, mouseMoveEvent() does not pan, so one drag cannot move both the divider
    // and the image.
    connect(slider_, &SplitSlider::editingChanged, this, [this](bool editing) { isDraggingDivider_ = editing; });

    originalChip_ = new CaptionChip(this);
    convertedChip_ = new CaptionChip(this);
    // The order matters: createControls() lays out the menu and buttons made here, and
    // setContent() below sets text on the captions and arranges all the children.
    createActions();
    createControls();

    reader_ = new ScrollZoomReader(this);
    reader_->setOnEvent([this](const ScrollZoomEvent& event) { handleScrollZoomEvent(event); });

    restTimer_ = new QTimer(this);
    restTimer_->setSingleShot(true);
    restTimer_->setInterval(restMs);
    connect(restTimer_, &QTimer::timeout, this, &CompareSurface::makeReducedCopies);

    setContent(std::move(original), std::move(encoded), std::move(originalLabel), std::move(convertedLabel));
    updateZoomText();
}

CompareSurface::~CompareSurface() = default;

// Zoom, offset and divider are kept, so a new encoding appears in the same view. If the new image
// is of another size, drawnImageRect() clamps the offset when drawing.
void CompareSurface::setContent(QImage original, QImage encoded, QString originalLabel, QString convertedLabel)
{
    // Must come before the members are replaced. Images that share their data have the same key,
    // so handing in an unchanged image keeps its copies.
    if (original.cacheKey() != original_.cacheKey()) {
        originalCopies_.clear();
        originalHalvings_.clear();
    }
    if (encoded.cacheKey() != encoded_.cacheKey()) {
        encodedCopies_.clear();
        encodedHalvings_.clear();
    }
    original_ = std::move(original);
    encoded_ = std::move(encoded);
    originalLabel_ = std::move(originalLabel);
    convertedLabel_ = std::move(convertedLabel);
    static_cast<QLabel*>(originalChip_)->setText(originalLabel_);
    static_cast<QLabel*>(convertedChip_)->setText(convertedLabel_);
    setAccessibleName(accessibleLabelFor(original_, originalLabel_, convertedLabel_));
    // Lets the next paint ask for copies even at an unchanged size; makeReducedCopies() passes
    // over an image that still has one.
    requestedCopySize_ = QSize();
    layoutChildren();
    update();
}

QString CompareSurface::accessibleLabelFor(const QImage& original, const QString& originalLabel,
                                           const QString& convertedLabel)
{
    // The two labels are filled in by a single call, so a label that itself contains "%4" is not
    // expanded.
    return QStringLiteral("Image comparison. %1 by %2 pixels. %3. %4.")
        .arg(original.width())
        .arg(original.height())
        .arg(originalLabel, convertedLabel);
}

void CompareSurface::createActions()
{
    const auto action = [this](const QString& text, QList<QKeySequence> keys, auto slot) {
        auto* a = new QAction(text, this);
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, slot);
        // Adding the action to the surface ties its shortcut to this window, so it works while the
        // menu is closed.
        addAction(a);
        return a;
    };
    const auto ctrl = [](Qt::Key key) { return QKeySequence(Qt::CTRL | key); };
    const auto alt = [](Qt::Key key) { return QKeySequence(Qt::ALT | key); };

    QAction* zoomOut = action(QStringLiteral("Zoom Out"), {ctrl(Qt::Key_Minus)}, [this] {
        // setZoom() also stops the animation, but its argument is worked out before the call, so
        // zoom_ must have settled by then.
        stopAnimation(); // steps from where a running animation goes
        setZoom(zoom_ / zoomStep);
    });
    zoomOut->setIcon(SymbolIcon::icon(QStringLiteral("minus.magnifyingglass"), Qt::white, 16));
    // Where plus is typed as Shift and the equals key, the first shortcut zooms in without Shift.
    QAction* zoomIn = action(QStringLiteral("Zoom In"), {ctrl(Qt::Key_Equal), ctrl(Qt::Key_Plus)}, [this] {
        stopAnimation();
        setZoom(zoom_ * zoomStep);
    });
    zoomIn->setIcon(SymbolIcon::icon(QStringLiteral("plus.magnifyingglass"), Qt::white, 16));

    menu_ = new QMenu(this);
    menu_->addAction(action(QStringLiteral("Fit to Window"), {ctrl(Qt::Key_0)}, [this] { fitToWindow(); }));
    menu_->addAction(action(QStringLiteral("Actual Size (100%)"), {ctrl(Qt::Key_1)}, [this] { setZoom(1); }));
    menu_->addSeparator();
    // The original is drawn to the left of the divider, so 1 shows it across the whole width and 0
    // shows the converted image.
    menu_->addAction(action(QStringLiteral("Show Original"), {}, [this] { setDivider(1); }));
    menu_->addAction(action(QStringLiteral("Show Converted"), {}, [this] { setDivider(0); }));
    menu_->addAction(action(QStringLiteral("Split Equally"), {}, [this] { setDivider(0.5); }));
    menu_->addSeparator();
    // Moving the view left adds to the offset, the same sign as dragging the image to the right.
    menu_->addAction(action(QStringLiteral("Pan Left"), {alt(Qt::Key_Left)}, [this] { pan(panStep, 0); }));
    menu_->addAction(action(QStringLiteral("Pan Right"), {alt(Qt::Key_Right)}, [this] { pan(-panStep, 0); }));
    menu_->addAction(action(QStringLiteral("Pan Up"), {alt(Qt::Key_Up)}, [this] { pan(0, panStep); }));
    menu_->addAction(action(QStringLiteral("Pan Down"), {alt(Qt::Key_Down)}, [this] { pan(0, -panStep); }));
    menu_->addAction(action(QStringLiteral("Center Image"), {}, [this] { centerImage(); }));

    // Made without a parent; the layout in createControls() hands both buttons to the controls'
    // box, which then owns them.
    zoomOutButton_ = new QToolButton;
    zoomOutButton_->setDefaultAction(zoomOut);
    zoomOutButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    zoomInButton_ = new QToolButton;
    zoomInButton_->setDefaultAction(zoomIn);
    zoomInButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void CompareSurface::createControls()
{
    controls_ = new ControlsBox(this);
    QPalette dark = controls_->palette();
    dark.setColor(QPalette::Button, QColor(58, 58, 60));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::WindowText, Qt::white);
    controls_->setPalette(dark);

    // Before the button exists: its element is made, and kept, on first use.
    installAccessibleFactoryOnce<controlsMenuFactory>();
    menuButton_ = new ControlsMenuButton;
    menuButton_->setMenu(menu_);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setAccessibleName(QStringLiteral("Comparison controls"));
    // Digits of equal width keep the box steady between zooms with the same number of digits. If
    // the family is not installed, the style hint asks for another monospaced font.
    QFont digits = menuButton_->font();
    digits.setStyleHint(QFont::Monospace);
    digits.setFamily(QStringLiteral("DejaVu Sans Mono"));
    menuButton_->setFont(digits);

    auto* row = new QHBoxLayout(controls_);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(8);
    row->addWidget(zoomOutButton_);
    row->addWidget(menuButton_);
    row->addWidget(zoomInButton_);
}

void CompareSurface::layoutChildren()
{
    slider_->setAreaSize(QSizeF(size()));
    const int margin = 10;
    // Sized before they are placed, since the positions below depend on their width and height.
    for (QWidget* chip : {originalChip_, convertedChip_})
        chip->resize(chip->sizeHint());
    originalChip_->move(margin, height() - margin - originalChip_->height());
    convertedChip_->move(width() - margin - convertedChip_->width(), height() - margin - convertedChip_->height());
    controls_->resize(controls_->sizeHint());
    controls_->move(width() - 12 - controls_->width(), 12);
    // Keeps the controls above the slider and the captions where they overlap.
    controls_->raise();
}

// The slider holds the divider's value, so moves by mouse, menu or code go through the same place.
double CompareSurface::divider() const
{
    return slider_->value();
}

void CompareSurface::setDivider(double divider)
{
    slider_->setValue(divider);
}

bool CompareSurface::isAnimating() const
{
    return animation_ && animation_->state() == QAbstractAnimation::Running;
}

double CompareSurface::displayScale() const
{
    return std::max(devicePixelRatioF(), 1.0);
}

CompareGeometry CompareSurface::compareGeometry() const
{
    return geometryAt(displayScale());
}

// Built from the original's size alone: the encoded image is drawn into the same rectangle,
// whatever its own size, so that both sides line up.
CompareGeometry CompareSurface::geometryAt(double scale) const
{
    return CompareGeometry(QSizeF(size()), QSizeF(original_.size()), scale);
}

QRectF CompareSurface::drawnImageRect() const
{
    return drawnImageRect(displayScale(), QPointF(0, 0));
}

QRectF CompareSurface::drawnImageRect(double scale, QPointF shift) const
{
    const CompareGeometry g = geometryAt(scale);
    // The offset is clamped for drawing without changing offset_, so a resized window shows a
    // valid position at once. The corner is then rounded on the device's grid: at a scale of 1.5
    // without shift, x = 10.3 is 15.45 pixels, rounds to 15 and becomes 10.
    const QRectF rect = g.imageRect(zoom_, g.clampOffset(offset_, zoom_));
    // Whole device pixels, so that zoom 1 maps each image pixel onto one.
    return QRectF((std::round(rect.x() * scale + shift.x()) - shift.x()) / scale,
                  (std::round(rect.y() * scale + shift.y()) - shift.y()) / scale, rect.width(), rect.height());
}

// Called before the zoom or offset is changed from outside the animation, so that the change
// starts from where the animation was going, not from a step on the way.
void CompareSurface::stopAnimation()
{
    // Read before stop(), after which the state is no longer Running. Stopping early does not emit
    // finished, so the end has to be applied here.
    const bool running = isAnimating();
    if (animation_)
        animation_->stop();
    delete animation_;
    // The animation only shows the way; the zoom and offset are already
    // its end.
    if (running)
        setDrawn(animationEndZoom_, animationEndOffset_);
}

void CompareSurface::dividerMoved(double divider)
{
    const double from = width() * paintedDivider_;
    const double to = width() * divider;
    paintedDivider_ = divider;
    // A device pixel either side for the edge's rounding at any ratio.
    constexpr double margin = 2;
    // Only the strip between the two positions changes sides. At a width of 800, a move from 0.5
    // to 0.6 repaints from x = 398 to 482.
    update(QRectF(std::min(from, to) - margin, 0, std::abs(to - from) + 2 * margin, height()).toAlignedRect());
}

// Zoom and offset change together here and are taken as given, so clamping is up to the callers.
void CompareSurface::setDrawn(double zoom, QSizeF offset)
{
    // Compared before the assignment. Panning leaves the zoom alone and so skips the text and the
    // signal; the signal goes out last, when listeners already read the new state.
    const bool zoomChanges = zoom != zoom_;
    zoom_ = zoom;
    offset_ = offset;
    if (zoomChanges)
        updateZoomText();
    update();
    if (zoomChanges)
        Q_EMIT zoomChanged();
}

void CompareSurface::setZoom(double zoom)
{
    stopAnimation();
    const CompareGeometry g = compareGeometry();
    const double z1 = CompareGeometry::clampZoom(zoom);
    // The offset is measured from the centred position, so scaling it with the zoom keeps the same
    // image point in the middle: going from 1 to 2 turns (30, 10) into (60, 20), which is then
    // clamped.
    setDrawn(z1, g.clampOffset(scaled(offset_, z1 / std::max(zoom_, smallestZoom)), z1));
}

void CompareSurface::zoomToAnchor(double target, QPointF point)
{
    stopAnimation();
    const QSizeF to = compareGeometry().zoomAround(zoom_, target, offset_, point);
    // Without a motion setting the change is made at once, as if reduced motion were on.
    if (!reduceMotion_ || reduceMotion_->isOn()) {
        setDrawn(target, to);
        return;
    }
    // Copies, because each step's setDrawn() overwrites zoom_ and offset_; interpolating from the
    // members would compound the steps.
    const double fromZoom = zoom_;
    const QSizeF from = offset_;
    const MotionToken& spring = Animation::panelSpring();
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(spring.durationMs);
    animation->setEasingCurve(spring.curve);
    connect(animation, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& value) {
        const double t = value.toDouble();
        setDrawn(fromZoom + (target - fromZoom) * t, from + scaled(to - from, t));
    });
    // Exactly the end, which the interpolation may miss by a rounding.
    connect(animation, &QVariantAnimation::finished, this, [=, this] { setDrawn(target, to); });
    // Set before the start, since the steps read them through zoomText(), and stopAnimation()
    // needs them to jump to the end.
    animationEndZoom_ = target;
    animationEndOffset_ = to;
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    // Shows the final percentage from the start instead of counting through the steps.
    updateZoomText();
}

void CompareSurface::pan(double dx, double dy)
{
    stopAnimation();
    setDrawn(zoom_, compareGeometry().clampOffset(offset_ + QSizeF(dx, dy), zoom_));
}

void CompareSurface::fitToWindow()
{
    // setZoom() clamps the fitting zoom but only scales the old offset; the second call centres
    // the image at the zoom that resulted.
    setZoom(compareGeometry().fitZoom());
    setDrawn(zoom_, QSizeF(0, 0));
}

void CompareSurface::centerImage()
{
    // Otherwise zoom_ could be a value from the middle of an animation, and the image would stay
    // at it.
    stopAnimation();
    setDrawn(zoom_, QSizeF(0, 0));
}

void CompareSurface::handleScrollZoomEvent(const ScrollZoomEvent& event)
{
    const CompareGeometry g = compareGeometry();
    if (const auto* scroll = std::get_if<ScrollZoomEvent::Scroll>(&event.value)) {
        stopAnimation();
        // Equal scroll distances multiply the zoom by equal factors: a delta of 100 gives about
        // 1.42 times, and -100 undoes it unless a limit was reached.
        const double z1 = CompareGeometry::clampZoom(zoom_ * std::pow(1.0035, scroll->delta));
        setDrawn(z1, g.zoomAround(zoom_, z1, offset_, scroll->location));
    } else if (const auto* magnify = std::get_if<ScrollZoomEvent::Magnify>(&event.value)) {
        stopAnimation();
        switch (magnify->phase) {
        case ScrollZoomEvent::MagnifyPhase::began:
            // The factors that follow are relative to the start of the gesture. From a zoom of 2,
            // factors of 1.1 and then 1.2 give 2.2 and 2.4, not a product of both.
            magnifyStartZoom_ = zoom_;
            break;
        case ScrollZoomEvent::MagnifyPhase::changed: {
            // If no start was seen, the current zoom serves as the base.
            const double z1 = CompareGeometry::clampZoom(magnifyStartZoom_.value_or(zoom_) * magnify->factor);
            setDrawn(z1, g.zoomAround(zoom_, z1, offset_, magnify->location));
            break;
        }
        case ScrollZoomEvent::MagnifyPhase::ended:
            magnifyStartZoom_.reset();
            break;
        }
    } else if (const auto* click = std::get_if<ScrollZoomEvent::DoubleClick>(&event.value)) {
        // The controls take their own double clicks, and the slider its.
        if (controls_->geometry().contains(click->location.toPoint()))
            return;
        if (std::abs(click->location.x() - width() * divider()) <= dividerClickMargin)
            return;
        // The choice below needs the settled zoom: a double click during the animation to 100%
        // counts as being there and goes back to the fit.
        stopAnimation();
        // Switches between the two views. The tolerance takes 0.9995 for actual size, while a zoom
        // of 0.4 goes to 1.
        const double target = std::abs(zoom_ - 1) < 0.001 ? g.fitZoom() : 1.0;
        zoomToAnchor(target, click->location);
    }
}

QString CompareSurface::zoomText() const
{
    // The animation only shows the way: the zoom is already its end.
    const double zoom = isAnimating() ? animationEndZoom_ : zoom_;
    // Rounded to whole percent and written in the user's locale: 0.666 becomes 67%.
    return QLocale().toString(std::round(zoom * 100), 'f', 0) + QLatin1Char('%');
}

void CompareSurface::updateZoomText()
{
    menuButton_->setText(zoomText());
    // Going from "99%" to "100%" changes the box's width, so it is sized again and moved to keep
    // its right edge 12 points from the surface's.
    controls_->resize(controls_->sizeHint());
    controls_->move(width() - 12 - controls_->width(), 12);
}

void CompareSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void CompareSurface::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Only marks a possible drag; mouseMoveEvent() starts the pan once the pointer has gone far
    // enough.
    pressPoint_ = event->position();
    panAtDragStart_.reset();
}

void CompareSurface::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressPoint_ || isDraggingDivider_)
        return;
    const QPointF translation = event->position() - *pressPoint_;
    if (!panAtDragStart_) {
        // A move of (3, 3) is 4.2 points and still ignored; (3, 4) is exactly 5 and starts the
        // pan.
        if (std::hypot(translation.x(), translation.y()) < panThreshold)
            return;
        stopAnimation();
        // Taken after the animation has stopped, so the pan starts from its final offset.
        panAtDragStart_ = offset_;
    }
    // Measured from the press point each time, not added up move by move, so distance lost to
    // clamping does not accumulate.
    setDrawn(zoom_, compareGeometry().clampOffset(*panAtDragStart_ + QSizeF(translation.x(), translation.y()), zoom_));
}

void CompareSurface::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pressPoint_.reset();
        panAtDragStart_.reset();
    }
}

void CompareSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double s = paintScale(painter, displayScale());
    // At a fractional ratio the surface may begin part way into a device
    // pixel, and end part way into another: both are covered.
    const QPointF origin = painter.deviceTransform().map(QPointF(0, 0));
    // Just the fraction of the origin: 12.5 device pixels give a shift of 0.5.
    const QPointF shift(origin.x() - std::floor(origin.x()), origin.y() - std::floor(origin.y()));
    // A width of 101 at a scale of 1.25 with a shift of 0.5 is 126.75, so 127 pixels. The small
    // amount taken off keeps a rounding error above a whole number from adding a pixel.
    const QSize device(int(std::ceil(width() * s + shift.x() - 1e-6)), int(std::ceil(height() * s + shift.y() - 1e-6)));
    // All the bands read is settled here: they run on other threads.
    const Drawing drawing{drawnImageRect(s, shift),
                          QRectF(-shift.x() / s, -shift.y() / s, device.width() / s, device.height() / s), s, shift,
                          zoom_ < 1};
    const double split = width() * divider();
    const bool opaque = !original_.isNull() && !original_.hasAlphaChannel() && !encoded_.hasAlphaChannel();
    // When both sides show one image, the original's copies and halvings serve both, and none are
    // made twice.
    const bool sameImage = encoded_.cacheKey() == original_.cacheKey();
    const QList<QImage>& encodedCopies = sameImage ? originalCopies_ : encodedCopies_;
    const QList<QImage>& encodedHalvings = sameImage ? originalHalvings_ : encodedHalvings_;
    if (drawing.reduced && !original_.isNull()) {
        // Lists are extended here, before the bands start reading them. Once a copy exists it is
        // drawn in preference, so halvings are not needed.
        if (originalCopies_.isEmpty())
            extendHalvings(originalHalvings_, original_, drawing.wantedWidth());
        if (!sameImage && encodedCopies_.isEmpty())
            extendHalvings(encodedHalvings_, encoded_, drawing.wantedWidth());
    }
    // The function uses this method's locals by reference, and the painter is ended right after,
    // so all bands must be done when the call returns. It should only read the surface's state.
    paintInBands(painter, drawing.bounds, [&](QPainter& p) {
        if (!opaque) {
            p.fillRect(drawing.bounds, Qt::black);
        } else {
            // Opaque images cover their rectangle: black only around it.
            const QRect covered =
                QRectF(drawing.toDevice(drawing.image.topLeft()), drawing.image.size() * s).toAlignedRect();
            // The covered rectangle was rounded outwards, so its outermost pixels may be only
            // partly under the image. One pixel is taken off each side to put black beneath them:
            // 10 to 109 becomes 11 to 108.
            const QRect inner(covered.topLeft() + QPoint(1, 1), covered.bottomRight() - QPoint(1, 1));
            p.save();
            drawing.useDevicePixels(p);
            for (const QRect& r : QRegion(QRect(QPoint(0, 0), device)).subtracted(QRegion(inner)))
                p.fillRect(r, Qt::black);
            p.restore();
        }
        if (original_.isNull())
            return;
        const double height = drawing.bounds.height();
        const double top = drawing.bounds.top();
        drawing.draw(p, encoded_, encodedCopies, encodedHalvings,
                     QRectF(split, top, drawing.bounds.right() - split, height));
        drawing.draw(p, original_, originalCopies_, originalHalvings_,
                     QRectF(drawing.bounds.left(), top, split - drawing.bounds.left(), height));
    });
    painter.end();
    if (!original_.isNull())
        scheduleReducedCopies();
}

void CompareSurface::scheduleReducedCopies()
{
    // From zoom 1 upwards the original itself is drawn, so no copy is needed.
    if (zoom_ >= 1)
        return;
    const QSizeF device = scaled(drawnImageRect().size(), displayScale());
    const QSize wanted(int(std::lround(device.width())), int(std::lround(device.height())));
    // Repaints at an unchanged size, such as those from moving the divider, must not restart the
    // timer and put the copies off.
    if (wanted == requestedCopySize_ || wanted.isEmpty())
        return;
    requestedCopySize_ = wanted;
    // Starting a running timer begins its interval anew, so a continuing zoom makes no copy for
    // the sizes in between.
    restTimer_->start();
}

void CompareSurface::makeReducedCopies()
{
    // Held apart from the member, which a later paint may change while the copies are being made.
    const QSize wanted = requestedCopySize_;
    const auto has = [&](const QList<QImage>& copies) {
        return std::any_of(copies.begin(), copies.end(), [&](const QImage& c) { return c.size() == wanted; });
    };
    QList<QImage> images;
    if (!has(originalCopies_))
        images.append(original_);
    if (encoded_.cacheKey() != original_.cacheKey() && !has(encodedCopies_))
        images.append(encoded_);
    for (const QImage& image : images) {
        BackgroundWork::run(
            previewThreadPool(), this,
            [source = image, wanted]() mutable {
                // The aspect ratio is ignored to get exactly the wanted size, whose one to one
                // match with the device's pixels lets Drawing::draw() take its plain copy.
                QImage copy = source.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                source = QImage(); // released here, not on the main thread's queue
                return copy;
            },
            BackgroundWork::neverSuperseded,
            [this, key = image.cacheKey()](BackgroundWork::Outcome<QImage> copy) {
                // Without a result nothing changes, and the surface goes on drawing what it has.
                if (copy)
                    addReducedCopy(key, std::move(*copy));
            });
    }
}

void CompareSurface::addReducedCopy(qint64 imageKey, QImage copy)
{
    // Images may have been replaced while the work ran, so the key decides where the copy belongs
    // now. If both sides share an image, the original's list gets it, which is the one
    // paintEvent() reads then.
    QList<QImage>* copies = imageKey == original_.cacheKey()  ? &originalCopies_
                            : imageKey == encoded_.cacheKey() ? &encodedCopies_
                                                              : nullptr;
    if (!copies || copy.isNull())
        return; // made for images no longer shown
    copies->append(std::move(copy));
    // Drawn from now on instead of the halvings.
    (copies == &originalCopies_ ? originalHalvings_ : encodedHalvings_).clear();
    // New copies are appended, so the first is the oldest.
    while (copies->size() > copiesKept)
        copies->removeFirst();
    update();
    // Emitted last, when the copy is in place and a repaint has been requested.
    Q_EMIT reducedCopyReady();
}

#include "CompareSurface.moc"
