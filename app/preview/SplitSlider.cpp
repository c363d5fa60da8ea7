// SPDX-License-Identifier: MIT
#include "SplitSlider.h"

#include "AccessibleFactory.h"
#include "DesignTokens.h"
#include "DevicePixels.h"
#include "KitBevel.h"
#include "ReduceMotion.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>

namespace {

// The handle alone as one slider: the line is not an element.
class SplitSliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SplitSliderAccessible(SplitSlider* slider)
        : QAccessibleWidget(slider, QAccessible::Slider, SplitSlider::accessibleLabel())
    {
    }

    // The cast holds because the constructor takes nothing but a SplitSlider.
    SplitSlider* slider() const { return static_cast<SplitSlider*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return SplitSlider::accessibleLabel();
        case QAccessible::Description:
            return SplitSlider::accessibleHint();
        case QAccessible::Value:
            return slider()->valueText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    // The frame starts in the area's coordinates, toLocal() moves it into the widget's and
    // mapToGlobal() onto the screen. Only the handle's frame is reported, since the widget itself
    // is a strip as high as the area.
    QRect rect() const override
    {
        const QRect local = slider()->toLocal(slider()->handleFrame()).toAlignedRect();
        return QRect(slider()->mapToGlobal(local.topLeft()), local.size());
    }

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }

    // The value interface is a separate base class with its own address inside the object. The
    // cast must come before the conversion to void*, or the caller would read the wrong base.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return slider()->value(); }
    // setValue() clamps the request. A variant that cannot be read as a number converts to 0,
    // which moves the divider to the left edge.
    void setCurrentValue(const QVariant& value) override { slider()->setValue(value.toDouble()); }
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return SplitSlider::step; }

    // The names offered here must be handled in doAction(). It handles increase and decrease
    // itself, and the base class takes the focus action.
    QStringList actionNames() const override
    {
        return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction(),
                QAccessibleActionInterface::setFocusAction()};
    }
    void doAction(const QString& name) override
    {
        if (name == QAccessibleActionInterface::increaseAction())
            slider()->adjust(+1);
        else if (name == QAccessibleActionInterface::decreaseAction())
            slider()->adjust(-1);
        else
            QAccessibleWidget::doAction(name);
    }
};

// Returns null for other classes and for objects that are not widgets, so that Qt goes on looking.
// The class name is tested before the cast, which has no check of its own.
QAccessibleInterface* accessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("SplitSlider") && object && object->isWidgetType())
        return new SplitSliderAccessible(static_cast<SplitSlider*>(object));
    return nullptr;
}

} // namespace

QString SplitSlider::accessibleLabel()
{
    return QStringLiteral("Comparison split");
}

QString SplitSlider::accessibleHint()
{
    return QStringLiteral("Adjusts how much of the original image is shown.");
}

SplitSlider::SplitSlider(const ReduceMotion* reduceMotion, QWidget* parent)
    : QWidget(parent), reduceMotion_(reduceMotion)
{
    installAccessibleFactoryOnce<accessibleFactory>();
    // Tab gives the focus but a click does not, so dragging with the mouse leaves the keyboard
    // focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::SizeHorCursor);
    place();
}

void SplitSlider::setValue(double value)
{
    // NaN has to be caught before the clamp, which would let it through. It also equals nothing,
    // itself included, so the test below would never stop a repeated NaN.
    const double v = std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
    // An unchanged value ends here without a signal, so a listener that writes the same value back
    // starts no loop.
    if (v == value_)
        return;
    // The value is stored before place(), which reads it, and before the signal, so slots that
    // call value() or bandRect() get the new state.
    value_ = v;
    place();
    update();
    Q_EMIT valueChanged(value_);
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent change(this, value_);
        QAccessible::updateAccessibility(&change);
    }
}

QString SplitSlider::valueText() const
{
    // Halves round up: 0.125 becomes 12.5 and reads "13%". Only the digits follow the locale; the
    // percent sign is always appended directly.
    return QLocale().toString(std::round(value_ * 100), 'f', 0) + QLatin1Char('%');
}

// In an area 400 wide, a value of 0.5 puts the line at 200 and the band from 193 to 207. At 0 or 1
// half of the band lies outside the area.
QRectF SplitSlider::bandRect() const
{
    const double x = value_ * area_.width();
    return QRectF(x - bandWidth / 2, 0, bandWidth, area_.height());
}

// An area 300 high has the frame from 102 to 198. In an area lower than 96 the frame reaches past
// the top and bottom, and the widget's height cuts it off there.
QRectF SplitSlider::handleFrame() const
{
    const QPointF centre(value_ * area_.width(), area_.height() * 0.5);
    return QRectF(centre.x() - handleFrameWidth / 2, centre.y() - handleFrameHeight / 2, handleFrameWidth,
                  handleFrameHeight);
}

QRectF SplitSlider::handleRect() const
{
    // handleImage() computes the same two sizes for the drawn capsule. Change them together, or
    // the focus ring will no longer fit the handle.
    const double w = 20 + 3 * pressProgress_;
    const double h = 28 + 5 * pressProgress_;
    const QPointF centre = handleFrame().center();
    return QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h);
}

void SplitSlider::dragChanged(double translationX)
{
    // The first call of a drag starts it, as there is no separate begin method. The start value is
    // kept because translationX counts from the press and not from the previous step.
    if (!valueAtPressStart_) {
        valueAtPressStart_ = value_;
        setPressed(true);
        Q_EMIT editingChanged(true);
    }
    // At least 1, so that an empty area does not lead to a division by zero here or in the snap
    // test.
    const double w = std::max(1.0, area_.width());
    double v = *valueAtPressStart_ + translationX / w;
    v = std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0);
    // The distance is in points, so the range in values depends on the width. With a width of 400
    // it is 8 / 400 = 0.02: a drag from 0.3 by 76 points gives 0.49 and snaps to 0.5, while one by
    // 60 gives 0.45 and stays.
    const bool snaps = std::abs(v - 0.5) < snapDistance / w;
    if (snaps) {
        v = 0.5;
        // isSnapped_ still holds the previous step's state here, so the feedback plays on entering
        // the range and not on every step inside it. A press on a divider that already stands in
        // the middle counts as entering.
        if (!isSnapped_)
            performAlignmentFeedback();
    }
    // Stored before setValue(), so a slot of valueChanged sees the right isSnapped().
    isSnapped_ = snaps;
    setValue(v);
}

// Clears the drag's state first and reports last, so slots see a finished drag. The report goes
// out on every call, started drag or not; mouseReleaseEvent() therefore calls this only after an
// accepted press.
void SplitSlider::dragEnded()
{
    valueAtPressStart_.reset();
    isSnapped_ = false;
    setPressed(false);
    Q_EMIT editingChanged(false);
}

// Only the sign of the direction counts. The step stops at the ends, so 0.97 goes up to 1.0, and
// it neither snaps nor reports an edit.
void SplitSlider::adjust(int direction)
{
    if (direction > 0)
        setValue(std::min(value_ + step, 1.0));
    else if (direction < 0)
        setValue(std::max(value_ - step, 0.0));
}

// The animation in setPressed() writes here through the property. Each new progress makes
// handleImage() draw the handle again.
void SplitSlider::setPressProgress(double progress)
{
    pressProgress_ = progress;
    update();
}

void SplitSlider::performAlignmentFeedback()
{
    // No haptic device on this platform; the count keeps the hook testable.
    ++alignmentFeedbackCount_;
}

void SplitSlider::setPressed(bool pressed)
{
    if (isPressed_ == pressed)
        return;
    isPressed_ = pressed;
    // The string must match the name in Q_PROPERTY. Without a ReduceMotion object the last
    // argument is the same as when reduced motion is on.
    Animation::animate(this, "pressProgress", pressed ? 1.0 : 0.0, Animation::snappySpring(),
                       !reduceMotion_ || reduceMotion_->isOn());
}

void SplitSlider::setAreaSize(QSizeF size)
{
    // The value is a fraction, so a resized area keeps it and moves the divider in proportion,
    // without a valueChanged signal.
    area_ = size;
    place();
}

QRectF SplitSlider::toLocal(const QRectF& areaRect) const
{
    // Depends on the widget's current position, so in place() it gives the right result only once
    // the geometry is set.
    return areaRect.translated(-QPointF(pos()));
}

void SplitSlider::place()
{
    // A strip as wide as the handle's frame, across the area's height: the
    // slider paints and takes presses only there.
    const QRect strip = bandRect().united(handleFrame()).toAlignedRect();
    // For an area of 400 x 300 at 0.5 the strip starts at 178 and is 44 wide. The geometry comes
    // before the mask because toLocal() subtracts the new position.
    setGeometry(strip.x(), 0, strip.width(), int(std::ceil(area_.height())));
    // Rounded outwards, so the mask never cuts the band or the frame.
    QRegion region(toLocal(bandRect()).toAlignedRect());
    region += toLocal(handleFrame()).toAlignedRect();
    setMask(region);
    // The strip lies on whole points but the line may fall between them, so the picture can change
    // while the geometry stays the same.
    update();
}

bool SplitSlider::event(QEvent* event)
{
    // The handle's arrows adjust it rather than step files.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override makes Qt deliver the key to keyPressEvent() instead of a matching
        // shortcut. Arrows on the keypad carry their own modifier; with Shift, Ctrl or Alt the
        // shortcuts keep precedence.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            switch (key->key()) {
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Up:
            case Qt::Key_Down:
                event->accept();
                return true;
            default:
                break;
            }
        }
    }
    return QWidget::event(event);
}

void SplitSlider::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Up:
        adjust(+1);
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        adjust(-1);
        break;
    default:
        // The base class ignores keys it does not use, so they go on to the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void SplitSlider::mousePressEvent(QMouseEvent* event)
{
    // The event's position is relative to the strip; adding the strip's position gives the area's
    // coordinates that both rectangles use.
    const QPointF point = event->position() + QPointF(pos());
    if (event->button() != Qt::LeftButton || !(bandRect().contains(point) || handleFrame().contains(point))) {
        event->ignore();
        return;
    }
    // The strip moves along with the divider during a drag, so a position relative to it would
    // shift under the pointer. The global position does not.
    pressPoint_ = event->globalPosition();
    // A step of zero starts the drag at the press itself, so the pressed look and
    // editingChanged(true) do not wait for a movement. Near the middle it already snaps.
    dragChanged(0);
    event->accept();
}

void SplitSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressPoint_) {
        event->ignore();
        return;
    }
    dragChanged(event->globalPosition().x() - pressPoint_->x());
}

void SplitSlider::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button during a drag does not end it.
    if (!pressPoint_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressPoint_.reset();
    dragEnded();
}

void SplitSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double x = value_ * area_.width() - pos().x();

    // Line: a cached column of whole device pixels, blitted.
    const double ratio = std::max(devicePixelScale(painter), 1.0);
    const QImage& line = lineImage(ratio);
    // The line's left edge is rounded in device pixels and then turned back into points, which
    // keeps it sharp. At ratio 2 and x = 22 the image is 7 pixels wide, so it starts at pixel 44 -
    // 3 = 41, or 20.5 points.
    drawImageAtDevicePixels(painter, QPointF((std::lround(x * ratio) - line.width() / 2) / ratio, 0), line);

    // Handle: drawn once per look into a small image, as its bevel blurs.
    const QRectF frame = toLocal(handleFrame());
    drawImageAtDevicePixels(painter, frame.topLeft(), handleImage(ratio));
    // The focus ring is painted on top and not into the cached image, so a change of focus needs
    // no new image.
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPen focus(palette().color(QPalette::Highlight), 2);
        painter.setPen(focus);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(KitBevel::capsule(toLocal(handleRect()).adjusted(-3, -3, 3, 3)));
    }
}

const QImage& SplitSlider::lineImage(double ratio) const
{
    // White at 80 %, 1.5 pt wide, over a faint dark shadow.
    const int lineWidth = std::max(1, int(std::lround(1.5 * ratio)));
    const int shadow = std::max(1, int(std::lround(ratio)));
    const QSize size(lineWidth + 2 * shadow, std::max(1, int(std::ceil(area_.height() * ratio))));
    // The value plays no part in the key, so a drag reuses the image. A new area height or ratio
    // makes another.
    if (lineImage_.size() == size && lineImage_.devicePixelRatio() == ratio)
        return lineImage_;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0, 0, 0, 60));
    QPainter painter(&image);
    // Source mode replaces the shadow under the line instead of blending with it, so the line
    // keeps its exact alpha of 204.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(shadow, 0, lineWidth, size.height()), QColor(255, 255, 255, 204));
    painter.end();
    image.setDevicePixelRatio(ratio); // after painting: the rectangle above is in pixels
    lineImage_ = image;
    return lineImage_;
}

const QImage& SplitSlider::handleImage(double ratio) const
{
    // A drag at a steady progress reuses the image, while each step of the press animation misses
    // and draws anew.
    if (!handleImage_.isNull() && handleImageProgress_ == pressProgress_ && handleImage_.devicePixelRatio() == ratio)
        return handleImage_;
    QImage image((QSizeF(handleFrameWidth, handleFrameHeight) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before painting, unlike in lineImage(), so the shapes below are given in points. At
    // ratio 2 the image has 88 x 192 pixels.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double w = 20 + 3 * pressProgress_;
    const double h = 28 + 5 * pressProgress_;
    const QRectF handle((handleFrameWidth - w) / 2, (handleFrameHeight - h) / 2, w, h);
    // Glass: a light capsule with layered soft shadows.
    for (const auto& [spread, alpha] : {std::pair{6.0, 10}, std::pair{2.0, 13}, std::pair{0.5, 13}}) {
        // The widest layer comes first and the narrower ones lie over it, so the shadow grows
        // darker towards the capsule's edge.
        painter.fillPath(KitBevel::capsule(handle.adjusted(-spread, -spread, spread, spread)), QColor(0, 0, 0, alpha));
    }
    const QPainterPath capsule = KitBevel::capsule(handle);
    painter.fillPath(capsule, QColor(255, 255, 255, 30));
    // This layer fades as the handle is pressed: alpha 166 at rest, 83 halfway and 0 when pressed,
    // which leaves the faint fill above and lets the picture show through.
    painter.fillPath(capsule, QColor(255, 255, 255, int(std::lround(166 * (1 - pressProgress_)))));
    KitBevel(capsule).paint(painter, ratio);
    painter.end();
    handleImage_ = image;
    handleImageProgress_ = pressProgress_;
    return handleImage_;
}
