// SPDX-License-Identifier: MIT
#include "MarchingAnts.h"

#include "DesignTokens.h"
#include "ReduceMotion.h"

#include <QVariantAnimation>

// Runs one looping animation whose values pass through setPhase(), which stores and announces
// them. A change of hovering or of the reduced motion setting leads to evaluate(), which decides
// afresh whether the animation runs. The constructor ends with the same call, and the animation is
// its child.
MarchingAnts::MarchingAnts(const ReduceMotion& reduceMotion, QObject* parent)
    : QObject(parent), reduceMotion_(reduceMotion), animation_(new QVariantAnimation(this))
{
    const MotionToken& token = Animation::marchingAnts();
    animation_->setStartValue(0.0);
    animation_->setEndValue(travel);
    animation_->setDuration(token.durationMs);
    animation_->setEasingCurve(token.curve);
    animation_->setLoopCount(token.loopCount);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setPhase(value.toDouble()); });
    connect(&reduceMotion_, &ReduceMotion::changed, this, [this] { evaluate(); });
    evaluate();
}

bool MarchingAnts::isRunning() const
{
    return animation_->state() == QAbstractAnimation::Running;
}

void MarchingAnts::setHovering(bool hovering)
{
    if (hovering_ == hovering)
        return;
    hovering_ = hovering;
    evaluate();
}

void MarchingAnts::evaluate()
{
    // Stopping leaves the phase where the last step put it, so it is set back to 0 separately.
    animation_->stop();
    setPhase(0);
    if (hovering_ && !reduceMotion_.isOn())
        animation_->start();
}

void MarchingAnts::setPhase(double phase)
{
    if (phase_ == phase)
        return;
    // Stored before the signal, so a slot that reads phase() gets the new value.
    phase_ = phase;
    Q_EMIT phaseChanged(phase);
}
