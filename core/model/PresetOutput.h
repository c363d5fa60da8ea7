// SPDX-License-Identifier: MIT
#pragma once

#include "model/OutputFormat.h"
#include "model/OutputScale.h"

#include <QString>

// One output of a preset.
struct PresetOutput {
    OutputFormat format;
    QString suffix; // variant suffix; "@2x" for a retina preset's full-size file
    OutputScale scale;

    bool operator==(const PresetOutput&) const = default;
};
