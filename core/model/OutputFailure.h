// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Why an output failed and what can be done about it.
struct OutputFailure {
    enum class Phase { staging, writing, removingOverwrittenInput };

    Phase phase = Phase::staging;
    QString message; // user-facing
    bool retryable = false;
    bool stagedBytesAvailable = false; // the staged file was kept for a retry
    std::optional<QUrl> deniedFolder;  // the folder that refused writing

    bool operator==(const OutputFailure&) const = default;
};
