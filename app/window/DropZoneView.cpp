// SPDX-License-Identifier: MIT
#include "DropZoneView.h"

#include "DesignTokens.h"
#include "WindowPalette.h"

#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

#include <algorithm>

// Paints a dashed rounded outline from two animated numbers, highlight and presence. setTargeted
// and setShown start the eases towards 0 or 1; the steps arrive through the property setters,
// which store the value and ask for a repaint, and paintEvent derives colours, widths and opacity
// from what is stored. The widget starts hidden with presence 0, so nothing appears until setShown
// has run. Mouse events pass through to the widgets beneath.
DropZoneView::DropZoneView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(zoneWidth, zoneHeight);
    hide();
}

void DropZoneView::setTargeted(bool targeted, bool reduceMotion)
{
    // Repeated calls with the same state leave a running ease alone instead of restarting it.
    if (targeted_ == targeted)
        return;
    targeted_ = targeted;
    if (highlightAnimation_)
        highlightAnimation_->stop();
    highlightAnimation_ =
        Animation::animate(this, "highlight", targeted ? 1.0 : 0.0, Animation::dropHighlight(), reduceMotion);
    update();
}

void DropZoneView::setShown(bool shown, const MotionToken& token, bool reduceMotion)
{
    if (shown_ == shown)
        return;
    shown_ = shown;
    if (presenceAnimation_)
        presenceAnimation_->stop();
    // Made visible before the fade in starts, since a hidden widget paints nothing. Fading out
    // keeps it visible until the animation ends.
    if (shown)
        show();
    presenceAnimation_ = Animation::animate(this, "presence", shown ? 1.0 : 0.0, token, reduceMotion);
    // Without an animation object there is no end to wait for, so visibility changes here.
    if (!presenceAnimation_)
        setVisible(shown);
    else if (!shown)
        connect(presenceAnimation_, &QAbstractAnimation::finished, this, [this] {
            // The zone may have been asked back during the fade out; the latest request decides.
            if (!shown_)
                hide();
        });
}

void DropZoneView::setPresence(double presence)
{
    presence_ = presence;
    update();
}

void DropZoneView::setHighlight(double highlight)
{
    highlight_ = highlight;
    update();
}

void DropZoneView::setListHasItems(bool hasItems)
{
    if (listHasItems_ == hasItems)
        return;
    listHasItems_ = hasItems;
    update();
}

void DropZoneView::setDashPhase(double phase)
{
    dashPhase_ = phase;
    update();
}

void DropZoneView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(presence_);
    const QColor accent = WindowPalette::accent(palette());
    const QColor rest = WindowPalette::quaternary(palette());
    const double t = highlight_;
    // The pen is centred on its path, so the inset below is half this width: 0.75 at rest and 1
    // when fully highlighted, where the width is 2.
    const double width = 1.5 + 0.5 * t;
    // The border lies inside the shape's edge.
    const QRectF shape = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QPainterPath outline;
    outline.addRoundedRect(shape, 22, 22);
    if (t > 0)
        painter.fillPath(outline, WindowPalette::withAlpha(accent, 0.1 * t));
    // Adding 0.5 before the cut to int rounds to nearest: from 100 to 200 at t = 0.5 gives 150.
    const auto mix = [t](int from, int to) { return int(from + (to - from) * t + 0.5); };
    const QColor border(mix(rest.red(), accent.red()), mix(rest.green(), accent.green()),
                        mix(rest.blue(), accent.blue()));
    QPen pen(border, width, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Dash lengths are in units of the pen's width.
    pen.setDashPattern({7 / width, 5 / width});
    // The offset counts in pen widths as well, so a phase of 12 shifts the outline by one dash and
    // one gap, 7 + 5, whatever the highlight.
    pen.setDashOffset(dashPhase_ / width);
    painter.strokePath(outline, pen);

    // The label comes and goes with the highlight.
    if (!listHasItems_ || t <= 0)
        return;
    painter.setOpacity(presence_ * std::min(t, 1.0));
    QFont title = font();
    title.setPointSizeF(title.pointSizeF() * 1.25);
    title.setWeight(QFont::Medium);
    painter.setFont(title);
    const QString text = QStringLiteral("Drop to add");
    const QSize textSize = QFontMetrics(title).size(Qt::TextSingleLine, text);
    const QRectF capsule(QPointF(0, 0), QSizeF(textSize.width() + 16, textSize.height() + 16));
    // Centres the label's capsule: in the 380 by 320 zone, one of 86 by 34 is moved by (147, 143).
    const QRectF placed = capsule.translated(QRectF(rect()).center() - capsule.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(WindowPalette::withAlpha(palette().color(QPalette::Window), 0.92));
    painter.drawRoundedRect(placed, placed.height() / 2, placed.height() / 2);
    painter.setPen(accent);
    painter.drawText(placed, Qt::AlignCenter, text);
}
