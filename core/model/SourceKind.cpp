// SPDX-License-Identifier: MIT
#include "model/SourceKind.h"

namespace {

// Converts source kinds to and from text through one table indexed by the enum value, so the names
// must follow the enum's order.
constexpr std::array<const char*, 5> names{"still", "raw", "psd", "animated", "unsupported"};

} // namespace

std::optional<SourceKind> SourceKind::fromText(const QString& text)
{
    for (SourceKind kind : allCases()) {
        if (text == QLatin1String(names[kind.value()]))
            return kind;
    }
    return std::nullopt;
}

QString SourceKind::text() const
{
    return QString::fromLatin1(names[value_]);
}
