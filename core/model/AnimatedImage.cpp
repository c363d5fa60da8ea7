// SPDX-License-Identifier: MIT
#include "model/AnimatedImage.h"

// Derives an animation's total duration and pixel size from its frames.
double AnimatedImage::totalDuration() const
{
    double total = 0;
    for (const AnimationFrame& frame : frames)
        total += frame.delay;
    return total;
}

QSizeF AnimatedImage::pixelSize() const
{
    // A first frame without an image also gives (0, 0); later frames are not consulted.
    if (frames.isEmpty() || !frames.front().image)
        return QSizeF(0, 0);
    const DorvPlatform::Bitmap& image = *frames.front().image;
    return QSizeF(static_cast<double>(image.width), static_cast<double>(image.height));
}
