// SPDX-License-Identifier: MIT
#include "ByteCountText.h"

#include <QLocale>

#include <cmath>

namespace ByteCountText {

QString format(qint64 bytes)
{
    const QLocale locale;
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    const qint64 magnitude = bytes < 0 ? -bytes : bytes;
    if (magnitude < 1000)
        return locale.toString(bytes) + (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    struct Unit {
        double size;
        const char* name;
        int decimals;
    };
    static constexpr Unit units[] = {{1e3, "KB", 0}, {1e6, "MB", 1}, {1e9, "GB", 2}, {1e12, "TB", 2}, {1e15, "PB", 2}};
    const Unit* unit = &units[0];
    for (const Unit& candidate : units) {
        if (double(magnitude) >= candidate.size)
            unit = &candidate;
    }
    const double value = double(bytes) / unit->size;
    // 999,999 bytes reads "1 MB", not "1,000 KB".
    const double rounded = std::round(value * std::pow(10, unit->decimals)) / std::pow(10, unit->decimals);
    if (std::abs(rounded) >= 1000 && unit + 1 != std::end(units)) {
        const Unit& next = *(unit + 1);
        return locale.toString(double(bytes) / next.size, 'f', next.decimals) + QLatin1Char(' ') +
               QLatin1String(next.name);
    }
    return locale.toString(value, 'f', unit->decimals) + QLatin1Char(' ') + QLatin1String(unit->name);
}

QString savingPercent(qint64 originalBytes, qint64 outputBytes)
{
    const double saving = originalBytes > 0 ? (1.0 - double(outputBytes) / double(originalBytes)) * 100.0 : 0.0;
    const qint64 whole = std::llround(saving);
    return QLocale().toString(whole == 0 ? qint64(0) : whole) + QLatin1Char('%');
}

} // namespace ByteCountText
