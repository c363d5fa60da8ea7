// SPDX-License-Identifier: MIT
#pragma once

#include "install/FileFingerprint.h"

#include <QUrl>
#include <QUuid>
#include <QtGlobal>

#include <optional>

// The record of one staged output. `outputBytes` is the staged file's size.
struct EncodeResult {
    QUuid jobID;    // the source's id
    QUuid specID;   // the planned output's id
    QUrl outputURL; // the staged file in the session folder
    qint64 originalBytes = 0;
    qint64 outputBytes = 0;
    std::optional<qint64> pixelWidth;
    std::optional<qint64> pixelHeight;
    // The source as it was just before the job read it, so that Convert can
    // tell whether the staged bytes still stand for it; empty when it could
    // not be looked at.
    std::optional<FileFingerprint> sourceFingerprint;

    // 1 - output/original when original > 0, else 0; negative when the
    // output is larger than the source.
    double savings() const;

    bool operator==(const EncodeResult&) const = default;
};
