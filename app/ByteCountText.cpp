// SPDX-License-Identifier: MIT
#include "ByteCountText.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace ByteCountText {

// Formats sizes and savings in the current locale. format scales the magnitude by 1000 per unit
// and puts the sign back at the end, while savingPercent is independent of it and rounds to a
// whole number.
QString format(qint64 bytes)
{
    const QLocale locale;
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    const double magnitude = std::abs(double(bytes));
    const QString sign = bytes < 0 ? locale.negativeSign() : QString();
    if (magnitude < 1000)
        return sign + locale.toString(qint64(magnitude)) + (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));

    struct Unit {
        const char* name;
        int decimals;
    };
    static constexpr std::array<Unit, 6> units{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
    double value = magnitude / 1000;
    std::size_t unit = 0;
    // A value that rounds up to 1000 is written in the next unit.
    while (unit + 1 < units.size()) {
        // Rounds to the decimals that will be shown: 999,960,000 bytes is 999.96 MB, which would
        // print as 1000.0, so it becomes "1 GB".
        const double scale = std::pow(10.0, units[unit].decimals);
        if (std::round(value * scale) / scale < 1000)
            break;
        value /= 1000;
        ++unit;
    }
    QString number = locale.toString(value, 'f', units[unit].decimals);
    if (units[unit].decimals > 0) {
        // A unit with decimals has a decimal point in its number, which ends this loop before the
        // whole part.
        while (number.endsWith(locale.zeroDigit()))
            number.chop(1);
        if (number.endsWith(locale.decimalPoint()))
            number.chop(locale.decimalPoint().size());
    }
    return sign + number + QLatin1Char(' ') + QLatin1String(units[unit].name);
}

QString savingPercent(qint64 originalBytes, qint64 outputBytes)
{
    // An output larger than the original gives a negative saving: 100 bytes growing to 150 gives
    // -50.
    const double saving = originalBytes > 0 ? (1.0 - double(outputBytes) / double(originalBytes)) * 100.0 : 0.0;
    const qint64 whole = std::llround(saving);
    return QLocale().toString(whole == 0 ? qint64(0) : whole) + QLatin1Char('%');
}

} // namespace ByteCountText
