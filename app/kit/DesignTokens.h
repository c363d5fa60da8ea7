// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QPalette>
#include <QVariant>

class QObject;
class QPropertyAnimation;
class QByteArray;

// One shared motion curve: an easing over a duration, run `loopCount` times
// (-1: forever). Springs are custom curves lasting their settling time.
struct MotionToken {
    QEasingCurve curve;
    int durationMs = 0;
    int loopCount = 1;
};

// The interface's five motion values, made once and shared.
namespace Animation {

// Critically damped, response 0.25 s: the main window's content, Settings
// panes, the comparison zoom toggle.
const MotionToken& panelSpring();
// Critically damped, response 0.3 s: the notice banner and list rows.
const MotionToken& bannerSpring();
// Ease-out over 0.15 s: the drop zone's highlight.
const MotionToken& dropHighlight();
// Linear over 0.7 s, forever, not reversed: the drop border's dash phase.
const MotionToken& marchingAnts();
// Damping fraction 0.7, response 0.28 s (slight overshoot): the split handle.
const MotionToken& snappySpring();

// Animates `property` of `target` to `value` with `token`, or sets it at
// once when motion is reduced (then returns null). The animation belongs
// to `target` and deletes itself when it ends.
QPropertyAnimation* animate(QObject* target, const QByteArray& property, const QVariant& value,
                            const MotionToken& token, bool reduceMotion);

} // namespace Animation

// Type and colours shared by the views.
namespace DesignTokens {

// The small type of captions, scaled from the application font.
QFont captionFont(const QFont& base);
// Callout type, between captions and body text.
QFont calloutFont(const QFont& base);
// Secondary text: the palette's text colour at half strength.
QColor secondaryColor(const QPalette& palette);
QColor orangeColor();

} // namespace DesignTokens
