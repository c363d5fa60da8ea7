// SPDX-License-Identifier: MIT
#include "model/SizeEstimator.h"

#include <algorithm>
#include <cmath>

namespace SizeEstimator {

// Guesses an encoded size from the pixel count and a bits-per-pixel curve per format, and works
// out the share of bytes saved. Quality counts by its square plus a floor, except for PNG and GIF,
// which use a flat figure.
double bitsPerPixel(OutputFormat format, double quality)
{
    const double q = std::clamp(quality, 0.0, 1.0);
    switch (format.value()) {
    case OutputFormat::jpeg:
        // At quality 0.5 this is 3.2 * 0.25 + 0.3 = 1.1 bits.
        return 3.2 * q * q + 0.3;
    case OutputFormat::png:
        return 8;
    case OutputFormat::heic:
        return 1.9 * q * q + 0.2;
    case OutputFormat::webp:
        return 2.4 * q * q + 0.25;
    case OutputFormat::avif:
        return 1.5 * q * q + 0.15;
    case OutputFormat::gif:
        return 4;
    }
    return 8;
}

std::optional<qint64> estimateBytes(std::optional<qint64> pixelWidth, std::optional<qint64> pixelHeight,
                                    OutputFormat format, std::optional<qint64> maxDimension, double quality,
                                    qint64 frames)
{
    if (!pixelWidth || !pixelHeight || *pixelWidth < 1 || *pixelHeight < 1)
        return std::nullopt;
    double w = static_cast<double>(*pixelWidth);
    double h = static_cast<double>(*pixelHeight);
    if (maxDimension && *maxDimension > 0) {
        const double longest = std::max(w, h);
        const double limit = static_cast<double>(*maxDimension);
        if (longest > limit) {
            // One ratio for both edges keeps the proportions: 4000 x 3000 with a limit of 2000
            // becomes 2000 x 1500.
            const double fit = limit / longest;
            w *= fit;
            h *= fit;
        }
    }
    const double f = frames >= 2 ? static_cast<double>(frames) : 1.0;
    const double size = bitsPerPixel(format, quality) * (f * (h * w)) * 0.125;
    // Absurd inputs saturate rather than overflow the integer.
    if (std::isnan(size))
        return 1024;
    // Must come before the cast below, since converting a double outside the integer's range is
    // undefined.
    if (size >= 9.0e18)
        return qint64(9'000'000'000'000'000'000);
    return std::max<qint64>(1024, static_cast<qint64>(std::trunc(size)));
}

} // namespace SizeEstimator

namespace SavingsMath {

double fraction(qint64 originalBytes, qint64 outputBytes)
{
    if (originalBytes <= 0)
        return 0;
    // Negative when the output grew: 100 bytes becoming 150 gives -0.5.
    return 1.0 - static_cast<double>(outputBytes) / static_cast<double>(originalBytes);
}

} // namespace SavingsMath
