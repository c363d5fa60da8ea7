// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

// Byte counts as file sizes are written for the user: decimal units (1 KB
// = 1,000 bytes), whole kilobytes, one decimal for megabytes, two beyond,
// no trailing zeros ("1 MB"), "Zero KB" for nothing, "bytes" below a
// kilobyte; numbers in the current locale.
namespace ByteCountText {

QString format(qint64 bytes);

// The saving of `outputBytes` against `originalBytes` in whole percent,
// negative for a larger output; 0 when the original's size is unknown (0).
// Only an empty output saves 100: anything else rounds to at most 99.
qint64 wholeSaving(qint64 originalBytes, qint64 outputBytes);

// wholeSaving as text in the current locale (never "-0").
QString savingPercent(qint64 originalBytes, qint64 outputBytes);

// The saving as a row or caption writes it: "−" (U+2212) when the output is
// no larger, else "+" (never "+0%"), then the whole percent and "%".
QString signedSavingPercent(qint64 originalBytes, qint64 outputBytes);

} // namespace ByteCountText
