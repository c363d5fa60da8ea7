// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Bitmap.h"

#include <optional>

// One decoded frame of an animation. The image is immutable and shared by
// reference, so frames compare equal only when they share the same image.
struct AnimationFrame {
    DorvPlatform::BitmapRef image;
    double delay = 0.1; // seconds on screen; normalised when decoded

    // The delay to use: 0.1 s when absent or at most 0.011 s, else the delay.
    static double normalizedDelay(std::optional<double> delay);

    bool operator==(const AnimationFrame&) const = default;
};
