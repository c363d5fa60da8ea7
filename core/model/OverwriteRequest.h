// SPDX-License-Identifier: MIT
#pragma once

#include <QSet>
#include <QUuid>

// A conversion waiting for the user to confirm overwriting originals.
struct OverwriteRequest {
    QUuid id; // confirming names it
    QSet<QUuid> outputIDs;

    bool operator==(const OverwriteRequest&) const = default;
};
