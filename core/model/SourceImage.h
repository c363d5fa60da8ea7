// SPDX-License-Identifier: MIT
#pragma once

#include "model/SourceKind.h"

#include <QUrl>
#include <QUuid>
#include <QtGlobal>

#include <optional>

// One inspected source file. Identified by `id` (fresh per inspection, also
// the id of its session item and of its jobs); compared by every field.
struct SourceImage {
    QUuid id;
    QUrl url;
    qint64 fileSize = 0; // 0 when the size cannot be read
    SourceKind kind;
    std::optional<qint64> pixelWidth; // first image, as the file states it
    std::optional<qint64> pixelHeight;
    qint64 frameCount = 1; // images in the file when animated, else 1

    bool operator==(const SourceImage&) const = default;
};
