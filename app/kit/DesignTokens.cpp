// SPDX-License-Identifier: MIT
#include "DesignTokens.h"

#include <QByteArray>
#include <QPropertyAnimation>

#include <algorithm>

#include <cmath>
#include <numbers>

namespace {

// A spring released from rest at 0 towards 1, as a function of progress
// over its settling time; ends exactly at 1.
template <int ResponseMs, int DampingPercent, int SettlingMs> double spring(double progress)
{
    // The formulas below only approach 1, so the end value is set outright.
    if (progress >= 1)
        return 1;
    const double t = progress * SettlingMs / 1000.0;
    // The response is the period of the undamped spring: 250 ms gives about 25.1 radians per
    // second.
    const double omega = 2 * std::numbers::pi / (ResponseMs / 1000.0);
    const double zeta = DampingPercent / 100.0;
    // Critical damping needs its own formula, as the one below divides by the root of 1 - zeta²,
    // which is zero here.
    if (zeta >= 1)
        return 1 - (1 + omega * t) * std::exp(-omega * t);
    // With 70 % damping and a 280 ms response this is about 16 radians per second; the value peaks
    // near 1.046 after some 196 ms, then settles back.
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * omega * t) *
                   (std::cos(damped * t) + zeta / std::sqrt(1 - zeta * zeta) * std::sin(damped * t));
}

// Settling times: the envelope has fallen below 0.1 %.
constexpr int panelSettlingMs = 370;
constexpr int bannerSettlingMs = 440;
constexpr int snappySettlingMs = 460;

// The easing function receives progress only, so each spring carries its constants as template
// arguments. `settlingMs` must equal the function's own settling time, which turns progress back
// into seconds; otherwise the spring runs too fast or too slow.
MotionToken springToken(QEasingCurve::EasingFunction function, int settlingMs)
{
    QEasingCurve curve;
    curve.setCustomType(function);
    return MotionToken{curve, settlingMs, 1};
}

} // namespace

namespace Animation {

const MotionToken& panelSpring()
{
    static const MotionToken token = springToken(&spring<250, 100, panelSettlingMs>, panelSettlingMs);
    return token;
}

const MotionToken& bannerSpring()
{
    static const MotionToken token = springToken(&spring<300, 100, bannerSettlingMs>, bannerSettlingMs);
    return token;
}

const MotionToken& dropHighlight()
{
    static const MotionToken token = [] {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        // The second control point already lies at full height, so the motion slows to a stop at
        // its target.
        curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return MotionToken{curve, 150, 1};
    }();
    return token;
}

const MotionToken& marchingAnts()
{
    static const MotionToken token{QEasingCurve(QEasingCurve::Linear), 700, -1};
    return token;
}

const MotionToken& snappySpring()
{
    static const MotionToken token = springToken(&spring<280, 70, snappySettlingMs>, snappySettlingMs);
    return token;
}

QPropertyAnimation* animate(QObject* target, const QByteArray& property, const QVariant& value,
                            const MotionToken& token, bool reduceMotion)
{
    if (reduceMotion) {
        target->setProperty(property.constData(), value);
        return nullptr;
    }
    // No start value is set, so the animation begins at the property's current value.
    auto* animation = new QPropertyAnimation(target, property, target);
    animation->setEndValue(value);
    animation->setDuration(token.durationMs);
    animation->setEasingCurve(token.curve);
    animation->setLoopCount(token.loopCount);
    // The returned pointer dangles once the animation stops; one that loops forever lasts until it
    // is stopped or its target is destroyed.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

} // namespace Animation

namespace DesignTokens {

// A font sized in pixels reports a point size of -1 and is scaled in whole pixels, rounded down:
// 15 becomes 11. The minimum of 1 keeps tiny fonts valid.
QFont captionFont(const QFont& base)
{
    QFont font(base);
    // Captions are ten thirteenths of body text.
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * 10.0 / 13.0);
    else
        font.setPixelSize(std::max(1, base.pixelSize() * 10 / 13));
    return font;
}

QFont calloutFont(const QFont& base)
{
    QFont font(base);
    // Callouts are twelve thirteenths of body text.
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * 12.0 / 13.0);
    else
        font.setPixelSize(std::max(1, base.pixelSize() * 12 / 13));
    return font;
}

QColor secondaryColor(const QPalette& palette)
{
    // Taking the palette's own text colour keeps secondary text in step with light and dark
    // palettes.
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.5f);
    return color;
}

QColor orangeColor()
{
    return QColor(255, 149, 0);
}

} // namespace DesignTokens
