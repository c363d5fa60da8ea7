// SPDX-License-Identifier: MIT
#pragma once

#include <QSet>
#include <QUuid>

#include <optional>

// The result of the last import; a fresh id per import, so every import is
// a new value even when it adds nothing.
struct ImportOutcome {
    QUuid id;
    QSet<QUuid> addedAssetIDs;
    std::optional<QUuid> priorityAssetID; // the set to show and stage first

    bool operator==(const ImportOutcome&) const = default;
};
