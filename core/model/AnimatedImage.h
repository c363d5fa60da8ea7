// SPDX-License-Identifier: MIT
#pragma once

#include "model/AnimationFrame.h"

#include <QList>
#include <QSizeF>
#include <QtGlobal>

// A decoded animation, frames in file order.
struct AnimatedImage {
    QList<AnimationFrame> frames;
    qint64 loopCount = 0; // as the file states it; 0 repeats forever

    qint64 frameCount() const { return frames.size(); }
    // The sum of the stored delays; 0 without frames.
    double totalDuration() const;
    // The first frame's size; (0, 0) without frames.
    QSizeF pixelSize() const;

    bool operator==(const AnimatedImage&) const = default;
};
