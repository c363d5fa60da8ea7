// SPDX-License-Identifier: MIT
#pragma once

#include "model/OutputFormat.h"

#include <QtGlobal>

#include <optional>

// The size shown for an output before it is staged.
namespace SizeEstimator {

// Bits per pixel of the format at `quality` (limited to 0...1 first).
double bitsPerPixel(OutputFormat format, double quality);

// Estimated bytes of one output: none without a positive pixel size; the
// size is fitted into `maxDimension` (never enlarged), multiplied by the
// frame count when 2 or more, and reported as at least 1024 bytes. The
// output scale is not taken into account.
std::optional<qint64> estimateBytes(std::optional<qint64> pixelWidth, std::optional<qint64> pixelHeight,
                                    OutputFormat format, std::optional<qint64> maxDimension, double quality,
                                    qint64 frames);

} // namespace SizeEstimator

namespace SavingsMath {

// 1 - output/original when original > 0, else 0.
double fraction(qint64 originalBytes, qint64 outputBytes);

} // namespace SavingsMath
