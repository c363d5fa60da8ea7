// SPDX-License-Identifier: MIT
#include "model/AnimationFrame.h"

double AnimationFrame::normalizedDelay(std::optional<double> delay)
{
    // Browsers treat tiny delays as 0.1 s; so do we. NaN counts as absent.
    if (!delay || !(*delay > 0.011))
        return 0.1;
    return *delay;
}
