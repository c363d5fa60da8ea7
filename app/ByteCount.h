// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

// A byte count as the file manager writes file sizes: decimal units, the
// unit chosen by size, "Zero KB" for nothing, no exact byte count ("12 KB",
// "4.2 MB", "1.25 GB"), numbers in the current locale.
QString fileByteCount(qint64 bytes);
