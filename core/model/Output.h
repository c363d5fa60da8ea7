// SPDX-License-Identifier: MIT
#pragma once

#include "model/OutputDefinition.h"
#include "model/OutputFormat.h"
#include "model/OutputState.h"

#include <QString>
#include <QUrl>
#include <QUuid>
#include <QtGlobal>

#include <optional>

// One planned output of one item. Identified by `id`, which is also its
// OutputSpec's id and the key of its staged file.
struct Output {
    QUuid id;
    OutputDefinition definition;
    QUrl plannedURL; // may differ from the written name after a collision
    OutputState state;

    bool isPending() const { return state.is<OutputState::Pending>(); }
    bool isStaged() const { return state.is<OutputState::Staged>(); }
    // Written, also when the original it replaces still awaits removal.
    bool isWritten() const;
    std::optional<StagedOutputInfo> stagedInfo() const;
    std::optional<WrittenOutputInfo> writtenInfo() const;
    std::optional<QUrl> writtenURL() const;
    // Staged or written byte count; 0 while nothing is staged.
    qint64 outputBytes() const;

    OutputFormat format() const { return definition.format; }
    const QString& definitionID() const { return definition.id; }

    bool operator==(const Output&) const = default;
};
