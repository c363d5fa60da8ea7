// SPDX-License-Identifier: MIT
#include "model/QualityPreset.h"

#include <cmath>

namespace {

// Ties each quality preset to its text, title and number through one table indexed by the enum
// value. The rows must stay in enum order, or a preset would report another one's data.
struct PresetFacts {
    const char* rawValue;
    const char* title;
    double quality;
};

constexpr std::array<PresetFacts, 3> facts{{
    {"web", "Web", 0.7},
    {"balanced", "Balanced", 0.82},
    {"max", "Max", 0.95},
}};

} // namespace

std::optional<QualityPreset> QualityPreset::fromRawValue(const QString& raw)
{
    for (QualityPreset preset : allCases()) {
        if (raw == QLatin1String(facts[preset.value()].rawValue))
            return preset;
    }
    return std::nullopt;
}

std::optional<QualityPreset> QualityPreset::matching(double quality)
{
    for (QualityPreset preset : allCases()) {
        // A tolerance is used because doubles are rarely exactly equal: 0.82005 matches balanced,
        // 0.8202 matches nothing.
        if (std::abs(preset.quality() - quality) < 0.0001)
            return preset;
    }
    return std::nullopt;
}

QString QualityPreset::rawValue() const
{
    return QString::fromLatin1(facts[value_].rawValue);
}
QString QualityPreset::title() const
{
    return QString::fromLatin1(facts[value_].title);
}
double QualityPreset::quality() const
{
    return facts[value_].quality;
}
