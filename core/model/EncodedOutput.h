// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// The bytes of one encode and the pixel size actually rendered (an
// animation's first frame; none for an animation without frames).
struct EncodedOutput {
    QByteArray data;
    std::optional<qint64> pixelWidth;
    std::optional<qint64> pixelHeight;

    bool operator==(const EncodedOutput&) const = default;
};
