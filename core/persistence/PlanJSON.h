// SPDX-License-Identifier: MIT
#pragma once

#include "model/OutputDefinition.h"
#include "model/OutputDestination.h"
#include "model/OutputFormat.h"
#include "model/OutputPlan.h"
#include "model/OutputScale.h"
#include "model/PipelinePreset.h"
#include "model/PresetOutput.h"
#include "model/QualityPreset.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <expected>
#include <optional>

// The stored JSON form of the output model. Readers accept keys in any
// order and ignore unknown keys; a failure anywhere fails the whole value.
// Errors carry a decoder message (never shown to users).
namespace PlanJSON {

template <class T> using Decoded = std::expected<T, QString>;

// Compact UTF-8 JSON of the plan; none when a number cannot be written
// (not finite).
std::optional<QByteArray> encodePlan(const OutputPlan& plan);
// A stored plan as read, before sanitising. Without "presetID" the preset
// id is inferred from the output ids.
Decoded<OutputPlan> decodePlan(const QByteArray& data);

QJsonObject encode(const OutputPlan& plan);
QJsonObject encode(const OutputDefinition& definition);
QJsonObject encode(const OutputDestination& destination);
QJsonObject encode(const OutputScale& scale);
QJsonObject encode(const PresetOutput& output);
QJsonObject encode(const PipelinePreset& preset);
QJsonValue encode(OutputFormat format);
QJsonValue encode(QualityPreset preset);

Decoded<OutputPlan> decodeOutputPlan(const QJsonValue& value);
Decoded<OutputDefinition> decodeDefinition(const QJsonValue& value);
Decoded<OutputDestination> decodeDestination(const QJsonValue& value);
Decoded<OutputScale> decodeScale(const QJsonValue& value);
Decoded<PresetOutput> decodePresetOutput(const QJsonValue& value);
Decoded<PipelinePreset> decodePipelinePreset(const QJsonValue& value);
Decoded<OutputFormat> decodeFormat(const QJsonValue& value);
Decoded<QualityPreset> decodeQualityPreset(const QJsonValue& value);

// The built-in preset whose output ids "<id>.0", "<id>.1", ... equal these
// ids exactly, or none.
std::optional<QString> inferredPresetID(const QList<QString>& outputIDs);

// A JSON number that is a whole qint64, or none.
std::optional<qint64> integer(const QJsonValue& value);

} // namespace PlanJSON
