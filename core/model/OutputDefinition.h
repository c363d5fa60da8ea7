// SPDX-License-Identifier: MIT
#pragma once

#include "model/OutputFormat.h"
#include "model/OutputScale.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// One output of the plan. Identified by `id` within the plan; compared by
// every field.
struct OutputDefinition {
    QString id;
    OutputFormat format;
    double quality = 0.82;              // 0.1 to 1.0 once sanitised
    bool autoOptimize = false;          // automatic quality
    std::optional<qint64> maxDimension; // longest side, 16 to 30000 once sanitised
    OutputScale scale;
    QString variantSuffix; // appended right after the plan's file-name suffix

    bool operator==(const OutputDefinition&) const = default;
};
