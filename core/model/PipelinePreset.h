// SPDX-License-Identifier: MIT
#pragma once

#include "model/OutputFormat.h"
#include "model/PresetOutput.h"

#include <QList>
#include <QString>

#include <optional>

// A named multi-output recipe.
struct PipelinePreset {
    QString id;     // stored in the plan as its preset id
    QString name;   // user-facing; the plan's format label while active
    QString detail; // one line shown beside the name
    QList<PresetOutput> outputs;

    // The four built-in presets, in display order; built once, then shared.
    static const QList<PipelinePreset>& builtIn();
    // The built-in preset whose id equals `id` as a whole text, searched in
    // list order; single-format and unknown ids match nothing.
    static std::optional<PipelinePreset> builtInWithID(const QString& id);
    // A 1x (half size) and @2x (full size) pair of one format.
    static PipelinePreset retina(OutputFormat format);
    // One full-size output of one format; never in the built-in list.
    static PipelinePreset single(OutputFormat format);

    bool isMultiOutput() const { return outputs.size() > 1; }

    bool operator==(const PipelinePreset&) const = default;
};
