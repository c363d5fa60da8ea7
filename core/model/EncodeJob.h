// SPDX-License-Identifier: MIT
#pragma once

#include "model/OutputSpec.h"
#include "model/SourceImage.h"

#include <QList>
#include <QUuid>

// One source to stage. Its specs have distinct ids and follow the item's
// output order.
struct EncodeJob {
    QUuid id; // equal to source.id
    SourceImage source;
    QList<OutputSpec> specs;

    bool operator==(const EncodeJob&) const = default;
};
