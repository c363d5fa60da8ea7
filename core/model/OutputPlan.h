// SPDX-License-Identifier: MIT
#pragma once

#include "model/OutputDefinition.h"
#include "model/OutputDestination.h"
#include "model/OutputFormat.h"
#include "model/PipelinePreset.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <variant>

// The persisted output plan: what every imported image turns into. Changed
// only through `OutputPlan::Change` edits, which the batch applies.
class OutputPlan {
public:
    // Where a caller gives no remembered size limit.
    static constexpr qint64 defaultRememberedMaxDimension = 2048;

    // One plan edit; every case carries a payload.
    struct Change {
        struct ReplaceOutputs {
            QList<OutputDefinition> outputs;
            bool operator==(const ReplaceOutputs&) const = default;
        };
        struct SetPreset {
            std::optional<PipelinePreset> preset; // none: back to one output
            bool operator==(const SetPreset&) const = default;
        };
        struct SetFormat {
            OutputFormat format;
            bool operator==(const SetFormat&) const = default;
        };
        struct SetQuality {
            double quality = 0.82;
            bool operator==(const SetQuality&) const = default;
        };
        struct SetAutoOptimize {
            bool autoOptimize = false;
            bool operator==(const SetAutoOptimize&) const = default;
        };
        struct SetMaxDimension {
            std::optional<qint64> maxDimension;
            bool operator==(const SetMaxDimension&) const = default;
        };
        struct SetResizeEnabled {
            bool enabled = false;
            bool operator==(const SetResizeEnabled&) const = default;
        };
        struct SetFilenameSuffix {
            QString suffix;
            bool operator==(const SetFilenameSuffix&) const = default;
        };
        struct SetDestination {
            OutputDestination destination;
            bool operator==(const SetDestination&) const = default;
        };

        std::variant<ReplaceOutputs, SetPreset, SetFormat, SetQuality, SetAutoOptimize, SetMaxDimension,
                     SetResizeEnabled, SetFilenameSuffix, SetDestination>
            value;

        static Change replaceOutputs(QList<OutputDefinition> outputs) { return {ReplaceOutputs{std::move(outputs)}}; }
        static Change setPreset(std::optional<PipelinePreset> preset) { return {SetPreset{std::move(preset)}}; }
        static Change setFormat(OutputFormat format) { return {SetFormat{format}}; }
        static Change setQuality(double quality) { return {SetQuality{quality}}; }
        static Change setAutoOptimize(bool on) { return {SetAutoOptimize{on}}; }
        static Change setMaxDimension(std::optional<qint64> limit) { return {SetMaxDimension{limit}}; }
        static Change setResizeEnabled(bool on) { return {SetResizeEnabled{on}}; }
        static Change setFilenameSuffix(QString suffix) { return {SetFilenameSuffix{std::move(suffix)}}; }
        static Change setDestination(OutputDestination destination) { return {SetDestination{std::move(destination)}}; }

        bool operator==(const Change&) const = default;
    };

    // An empty plan (no outputs); only a placeholder until a real plan is set.
    OutputPlan() = default;

    // Memberwise: the remembered size limit becomes the first output's limit
    // when it has one, else `rememberedMaxDimension`.
    OutputPlan(QList<OutputDefinition> outputs, QString filenameSuffix, OutputDestination destination,
               std::optional<QString> presetID, qint64 rememberedMaxDimension = defaultRememberedMaxDimension);

    // One output with id "single", automatic quality off, scale `full`, no
    // variant suffix and no preset id.
    OutputPlan(OutputFormat format, double quality, std::optional<qint64> maxDimension, QString filenameSuffix,
               OutputDestination destination, qint64 rememberedMaxDimension = defaultRememberedMaxDimension);

    // One output per preset output, ids "<preset id>.<index>".
    OutputPlan(const PipelinePreset& preset, double quality, std::optional<qint64> maxDimension, QString filenameSuffix,
               OutputDestination destination, qint64 rememberedMaxDimension = defaultRememberedMaxDimension);

    // The outputs a preset makes with these settings, in preset order.
    static QList<OutputDefinition> definitions(const PipelinePreset& preset, double quality,
                                               std::optional<qint64> maxDimension);

    const QList<OutputDefinition>& outputs() const { return outputs_; }
    const QString& filenameSuffix() const { return filenameSuffix_; }
    const OutputDestination& destination() const { return destination_; }
    void setDestination(OutputDestination destination) { destination_ = std::move(destination); }
    const std::optional<QString>& presetID() const { return presetID_; }
    qint64 rememberedMaxDimension() const { return rememberedMaxDimension_; }
    void setRememberedMaxDimension(qint64 value) { rememberedMaxDimension_ = value; }

    // Queries; each reads the first output and has an answer without one.
    std::optional<PipelinePreset> activePreset() const;
    PipelinePreset preset() const;
    OutputFormat format() const;
    double quality() const;
    bool autoOptimize() const;
    std::optional<qint64> maxDimension() const;
    bool isResizeEnabled() const;
    qint64 maxDimensionSetting() const;
    bool supportsQuality() const;
    QString formatLabel() const;
    QString destinationLabel() const;

    bool operator==(const OutputPlan&) const = default;

private:
    QList<OutputDefinition> outputs_;
    QString filenameSuffix_;
    OutputDestination destination_;
    std::optional<QString> presetID_;
    qint64 rememberedMaxDimension_ = defaultRememberedMaxDimension;
};
