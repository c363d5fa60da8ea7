// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <optional>

// A staged file's size and the pixel size actually encoded.
struct StagedOutputInfo {
    qint64 byteCount = 0;
    std::optional<qint64> pixelWidth;
    std::optional<qint64> pixelHeight;

    bool operator==(const StagedOutputInfo&) const = default;
};
