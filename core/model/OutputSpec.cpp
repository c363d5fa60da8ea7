// SPDX-License-Identifier: MIT
#include "model/OutputSpec.h"

#include "model/OutputPlan.h"

// Joins one output's own settings with the suffix and destination shared by the whole plan. A plan
// suffix "-web" and a variant suffix "@2x" give "-web@2x".
OutputSpec OutputSpec::planned(const QUuid& id, const OutputDefinition& definition, const OutputPlan& plan)
{
    return {id,
            definition.format,
            definition.quality,
            definition.autoOptimize,
            definition.maxDimension,
            definition.scale,
            NamingRule{plan.filenameSuffix() + definition.variantSuffix},
            Destination::from(plan.destination()),
            definition.variantSuffix};
}
