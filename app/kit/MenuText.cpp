// SPDX-License-Identifier: MIT
#include "MenuText.h"

// Doubles every ampersand: "Cut & Paste" becomes "Cut && Paste".
QString menuText(const QString& text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
