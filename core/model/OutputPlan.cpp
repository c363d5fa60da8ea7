// SPDX-License-Identifier: MIT
#include "model/OutputPlan.h"

#include "model/UrlPath.h"

namespace {

// Builds an output plan from loose settings, a preset or a ready-made list, and answers questions
// about it. The two convenience constructors delegate to the memberwise one, which derives the
// remembered size limit with this helper. Format, quality and size queries read the first output
// and fall back to fixed values when the list is empty, while the format label and the quality
// check look for a built-in preset first.
qint64 rememberedFrom(const QList<OutputDefinition>& outputs, qint64 given)
{
    if (!outputs.isEmpty() && outputs.front().maxDimension)
        return *outputs.front().maxDimension;
    return given;
}

} // namespace

// The helper must read the member, not the parameter, because the parameter has already been moved
// from; this works because outputs_ is declared before rememberedMaxDimension_. With a first limit
// of 1600 and a given 2048, 1600 is remembered.
OutputPlan::OutputPlan(QList<OutputDefinition> outputs, QString filenameSuffix, OutputDestination destination,
                       std::optional<QString> presetID, qint64 rememberedMaxDimension)
    : outputs_(std::move(outputs)),
      filenameSuffix_(std::move(filenameSuffix)),
      destination_(std::move(destination)),
      presetID_(std::move(presetID)),
      rememberedMaxDimension_(rememberedFrom(outputs_, rememberedMaxDimension))
{
}

OutputPlan::OutputPlan(OutputFormat format, double quality, std::optional<qint64> maxDimension, QString filenameSuffix,
                       OutputDestination destination, qint64 rememberedMaxDimension)
    : OutputPlan({OutputDefinition{QStringLiteral("single"), format, quality, false, maxDimension, OutputScale::full(),
                                   QString()}},
                 std::move(filenameSuffix), std::move(destination), std::nullopt, rememberedMaxDimension)
{
}

OutputPlan::OutputPlan(const PipelinePreset& preset, double quality, std::optional<qint64> maxDimension,
                       QString filenameSuffix, OutputDestination destination, qint64 rememberedMaxDimension)
    : OutputPlan(definitions(preset, quality, maxDimension), std::move(filenameSuffix), std::move(destination),
                 preset.id, rememberedMaxDimension)
{
}

QList<OutputDefinition> OutputPlan::definitions(const PipelinePreset& preset, double quality,
                                                std::optional<qint64> maxDimension)
{
    QList<OutputDefinition> outputs;
    outputs.reserve(preset.outputs.size());
    for (qsizetype i = 0; i < preset.outputs.size(); ++i) {
        const PresetOutput& out = preset.outputs[i];
        // Quality and limit are the same for each output; format, scale and suffix come from the
        // preset entry. The index keeps the ids apart: "webp-with-fallback" gives
        // "webp-with-fallback.0" and "webp-with-fallback.1".
        outputs.append({preset.id + QLatin1Char('.') + QString::number(i), out.format, quality, false, maxDimension,
                        out.scale, out.suffix});
    }
    return outputs;
}

std::optional<PipelinePreset> OutputPlan::activePreset() const
{
    // A stored id that names no built-in preset also ends as none, so callers treat both cases as
    // a plan without a preset.
    if (!presetID_)
        return std::nullopt;
    return PipelinePreset::builtInWithID(*presetID_);
}

PipelinePreset OutputPlan::preset() const
{
    if (auto active = activePreset())
        return *active;
    // Without an active preset the plan is described as a one-output preset of its first format,
    // so supportsQuality() still has an output to ask.
    return PipelinePreset::single(format());
}

OutputFormat OutputPlan::format() const
{
    return outputs_.isEmpty() ? OutputFormat(OutputFormat::avif) : outputs_.front().format;
}

double OutputPlan::quality() const
{
    return outputs_.isEmpty() ? 0.82 : outputs_.front().quality;
}

bool OutputPlan::autoOptimize() const
{
    return !outputs_.isEmpty() && outputs_.front().autoOptimize;
}

std::optional<qint64> OutputPlan::maxDimension() const
{
    return outputs_.isEmpty() ? std::nullopt : outputs_.front().maxDimension;
}

bool OutputPlan::isResizeEnabled() const
{
    return maxDimension().has_value();
}

qint64 OutputPlan::maxDimensionSetting() const
{
    // Keeps a size to show while resizing is off.
    return maxDimension().value_or(rememberedMaxDimension_);
}

bool OutputPlan::supportsQuality() const
{
    // Asks the preset, not the outputs: a preset of quality formats keeps the
    // quality control whatever the outputs currently are.
    for (const PresetOutput& out : preset().outputs) {
        if (out.format.supportsQuality())
            return true;
    }
    return false;
}

QString OutputPlan::formatLabel() const
{
    if (auto active = activePreset())
        return active->name;
    return format().displayName();
}

QString OutputPlan::destinationLabel() const
{
    switch (destination_.kind()) {
    case OutputDestination::Kind::alongside:
        return QStringLiteral("alongside originals");
    case OutputDestination::Kind::overwrite:
        return QStringLiteral("overwriting originals");
    case OutputDestination::Kind::folder:
        break;
    }
    // Only the folder kind gets here, and the dereference relies on that kind having a URL.
    return QStringLiteral("→ ") + UrlPath::lastPathComponent(*destination_.folderURL());
}
