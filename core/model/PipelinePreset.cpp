// SPDX-License-Identifier: MIT
#include "model/PipelinePreset.h"

// Holds the shared table of built-in presets, finds them by id, and builds the retina and
// single-format recipes. Two entries are written out here and two come from the retina builder.
// Lookup walks this same table and returns a copy, so changing a found preset does not alter the
// table.
const QList<PipelinePreset>& PipelinePreset::builtIn()
{
    // A function-local static is initialised once, thread-safely.
    static const QList<PipelinePreset> presets{
        {QStringLiteral("modern-with-fallback"),
         QStringLiteral("AVIF + WebP + JPEG"),
         QStringLiteral("Modern formats with a fallback every browser understands."),
         {{OutputFormat::avif, QString(), OutputScale::full()},
          {OutputFormat::webp, QString(), OutputScale::full()},
          {OutputFormat::jpeg, QString(), OutputScale::full()}}},
        {QStringLiteral("webp-with-fallback"),
         QStringLiteral("WebP + JPEG"),
         QStringLiteral("Broad support without the AVIF encode cost."),
         {{OutputFormat::webp, QString(), OutputScale::full()}, {OutputFormat::jpeg, QString(), OutputScale::full()}}},
        retina(OutputFormat::jpeg),
        retina(OutputFormat::webp),
    };
    return presets;
}

std::optional<PipelinePreset> PipelinePreset::builtInWithID(const QString& id)
{
    for (const PipelinePreset& preset : builtIn()) {
        if (preset.id == id)
            return preset;
    }
    return std::nullopt;
}

PipelinePreset PipelinePreset::retina(OutputFormat format)
{
    // The file without a suffix is the 1x one. With no size limit, a source 2000 pixels wide gives
    // 1000 pixels under the plain name and 2000 under "@2x".
    return {QStringLiteral("retina.") + format.rawValue(),
            format.displayName() + QStringLiteral(" @1x + @2x"),
            QStringLiteral("Halves the source for 1x and keeps it whole for 2x."),
            {{format, QString(), OutputScale::factor(0.5)}, {format, QStringLiteral("@2x"), OutputScale::full()}}};
}

PipelinePreset PipelinePreset::single(OutputFormat format)
{
    return {QStringLiteral("single.") + format.rawValue(),
            format.displayName(),
            QStringLiteral("One ") + format.displayName() + QStringLiteral(" per image."),
            {{format, QString(), OutputScale::full()}}};
}
