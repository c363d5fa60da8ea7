// SPDX-License-Identifier: MIT
#pragma once

#include "model/Destination.h"
#include "model/NamingRule.h"
#include "model/OutputDefinition.h"
#include "model/OutputFormat.h"
#include "model/OutputScale.h"

#include <QString>
#include <QUuid>
#include <QtGlobal>

#include <optional>

class OutputPlan;

// One output a staging job must encode.
struct OutputSpec {
    QUuid id; // the planned output's id; the staged file and its events carry it
    OutputFormat format;
    double quality = 0.82; // ignored by formats without quality and by the engine
    bool autoOptimize = false;
    std::optional<qint64> maxDimension; // longest edge; none for no limit
    OutputScale scale;                  // applied after the maximum dimension
    NamingRule naming;
    Destination destination;
    QString variantSuffix;

    // The OutputSpec of planned output `id` from its definition and the current
    // plan: the naming suffix is the plan suffix directly followed by the
    // variant suffix, the destination the plan's.
    static OutputSpec planned(const QUuid& id, const OutputDefinition& definition, const OutputPlan& plan);

    bool operator==(const OutputSpec&) const = default;
};
