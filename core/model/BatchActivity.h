// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// What the batch is busy with.
struct BatchActivity {
    qint64 importingCount = 0; // URLs of imports still being scanned
    bool isWriting = false;    // an install is under way
    bool isPaused = false;     // the user paused staging

    bool isImporting() const { return importingCount > 0; }

    bool operator==(const BatchActivity&) const = default;
};
