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

// The saving of `outputBytes` against `originalBytes` as a whole
// percentage, rounded before formatting (never "-0"); 0 when the originals'
// size is unknown (0).
QString savingPercent(qint64 originalBytes, qint64 outputBytes);

} // namespace ByteCountText
