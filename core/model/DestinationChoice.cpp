// SPDX-License-Identifier: MIT
#include "model/DestinationChoice.h"

namespace {

// Ties each destination to its stored string and its title through one table, read by ordinal in
// the getters and searched by text in fromRawValue().
struct ChoiceFacts {
    const char* rawValue;
    const char* title;
};

// Rows follow the order of DestinationChoice::Value, since value_ is used directly as the index.
constexpr std::array<ChoiceFacts, 3> facts{{
    {"alongside", "Alongside originals"},
    {"folder", "Chosen folder"},
    {"overwrite", "Overwrite originals"},
}};

} // namespace

std::optional<DestinationChoice> DestinationChoice::fromRawValue(const QString& raw)
{
    for (DestinationChoice choice : allCases()) {
        if (raw == QLatin1String(facts[choice.value()].rawValue))
            return choice;
    }
    return std::nullopt;
}

QString DestinationChoice::rawValue() const
{
    return QString::fromLatin1(facts[value_].rawValue);
}
QString DestinationChoice::title() const
{
    return QString::fromLatin1(facts[value_].title);
}
