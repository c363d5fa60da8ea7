// SPDX-License-Identifier: MIT
#pragma once

#include <QUrl>
#include <QtGlobal>

#include <optional>

// The file actually written for an output.
struct WrittenOutputInfo {
    QUrl url;
    qint64 byteCount = 0;
    std::optional<qint64> pixelWidth;
    std::optional<qint64> pixelHeight;

    bool operator==(const WrittenOutputInfo&) const = default;
};
