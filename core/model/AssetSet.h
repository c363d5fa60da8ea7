// SPDX-License-Identifier: MIT
#pragma once

#include "model/AssetSetPhase.h"
#include "model/ImportFailure.h"
#include "model/Output.h"
#include "model/Snippet.h"
#include "model/SourceImage.h"

#include <QList>
#include <QUuid>

#include <optional>

// One imported source with its outputs; identified by its source's id.
struct AssetSet {
    SourceImage source;
    QList<Output> outputs; // one per plan definition, in plan order; empty when rejected
    std::optional<ImportFailure> rejection;
    std::optional<Snippet> snippet;

    const QUuid& id() const { return source.id; }
    AssetSetPhase phase() const;

    bool operator==(const AssetSet&) const = default;
};
