// SPDX-License-Identifier: MIT
#include "ByteCountText.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>

namespace ByteCountText {

QString format(qint64 bytes)
{
    const QLocale locale;
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    const double magnitude = std::abs(double(bytes));
    // The sign is set aside so that scaling, rounding and unit choice work on the magnitude alone.
    const QString sign = bytes < 0 ? locale.negativeSign() : QString();
    if (magnitude < 1000)
        return sign + locale.toString(qint64(magnitude)) +
               (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));

    struct Unit {
        const char* name;
        int decimals;
    };
    static constexpr std::array<Unit, 6> units{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
    double value = magnitude / 1000;
    std::size_t unit = 0;
    // A value that rounds up to 1000 is written in the next unit.
    while (unit + 1 < units.size()) {
        // Rounds just as the text will, with the current unit's decimals. 999,950 bytes are 999.95
        // KB, which would print as 1000 at no decimals, so the value becomes 0.99995 MB and prints
        // as "1 MB"; 999,499 bytes stay "999 KB".
        const double scale = std::pow(10.0, units[unit].decimals);
        if (std::round(value * scale) / scale < 1000)
            break;
        value /= 1000;
        ++unit;
    }
    QString number = locale.toString(value, 'f', units[unit].decimals);
    // Only a fraction may lose zeros: "1.50" becomes "1.5" and "1.00" becomes "1", but 100 whole
    // kilobytes must keep theirs.
    if (units[unit].decimals > 0) {
        while (number.endsWith(locale.zeroDigit()))
            number.chop(1);
        if (number.endsWith(locale.decimalPoint()))
            number.chop(locale.decimalPoint().size());
    }
    return sign + number + QLatin1Char(' ') + QLatin1String(units[unit].name);
}

qint64 wholeSaving(qint64 originalBytes, qint64 outputBytes)
{
    if (originalBytes <= 0)
        return 0;
    const qint64 whole = std::llround((1.0 - double(outputBytes) / double(originalBytes)) * 100.0);
    // 100,000 bytes cut to 100 save 99.9 %, which rounds to 100 and is held at 99.
    return outputBytes > 0 ? std::min<qint64>(whole, 99) : whole;
}

QString savingPercent(qint64 originalBytes, qint64 outputBytes)
{
    const qint64 whole = wholeSaving(originalBytes, outputBytes);
    return QLocale().toString(whole == 0 ? qint64(0) : whole) + QLatin1Char('%');
}

QString signedSavingPercent(qint64 originalBytes, qint64 outputBytes)
{
    const qint64 whole = wholeSaving(originalBytes, outputBytes);
    // Growth too small to round to a percent still shows: 1,000 to 1,001 bytes gives 0, written
    // "+1%".
    if (originalBytes >= 1 && outputBytes > originalBytes)
        return QLatin1Char('+') + QLocale().toString(std::max<qint64>(-whole, 1)) + QLatin1Char('%');
    // The number is never negative here, so the signs cannot double.
    return QChar(0x2212) + QLocale().toString(whole) + QLatin1Char('%');
}

} // namespace ByteCountText
