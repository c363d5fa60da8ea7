// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

// A byte count as file sizes are written: decimal units (1 KB = 1000
// bytes), whole kilobytes, one decimal for megabytes, two above; "Zero KB"
// for nothing; "bytes" below a kilobyte. In the current locale's digits.
QString fileByteCount(qint64 bytes);
