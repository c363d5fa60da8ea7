// SPDX-License-Identifier: MIT
#include "ByteCount.h"

#include <QLocale>

#include <array>
#include <cmath>

// Turns a byte count into localised text. Zero and magnitudes under 1000 return early; a larger
// count takes the first unit in which its rounded value stays below 1000, and zeros after the
// decimal point are then cut.
QString fileByteCount(qint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    const QLocale locale;
    // Converted before abs, because the lowest qint64 has no positive counterpart.
    const double magnitude = std::abs(double(bytes));
    if (magnitude < 1000)
        return locale.toString(bytes) + (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    struct Unit {
        const char* name;
        double size;
        int digits;
    };
    static constexpr std::array<Unit, 5> units{{{"KB", 1e3, 0}, {"MB", 1e6, 1}, {"GB", 1e9, 2}, {"TB", 1e12, 2},
                                                {"PB", 1e15, 2}}};
    const Unit* unit = &units.back();
    for (const Unit& u : units) {
        // A value that rounds up to the next unit is written in that unit.
        const double scale = std::pow(10.0, u.digits);
        // 999,600 bytes rounds to 1000 KB, so the loop moves on and the result is "1 MB".
        if (std::round(magnitude / u.size * scale) / scale < 1000) {
            unit = &u;
            break;
        }
    }
    QString number = locale.toString(double(bytes) / unit->size, 'f', unit->digits);
    if (unit->digits > 0) {
        // "1 MB", not "1.0 MB".
        const QString point = locale.decimalPoint();
        // 20.0 is cut to "20." and the loop stops there, so zeros of the whole part stay.
        while (number.endsWith(locale.zeroDigit()) && number.contains(point))
            number.chop(1);
        if (number.endsWith(point))
            number.chop(point.size());
    }
    return number + QLatin1Char(' ') + QLatin1String(unit->name);
}
