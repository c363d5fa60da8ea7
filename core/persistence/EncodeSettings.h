// SPDX-License-Identifier: MIT
#pragma once

#include "model/ClosedRange.h"
#include "model/DestinationChoice.h"
#include "model/OutputFormat.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <expected>
#include <optional>

// The settings of an older release, stored under "encodeSettings". Read
// (never written) to migrate them into a plan; also owns the file-name
// suffix rule.
struct EncodeSettings {
    static constexpr ClosedRange<double> qualityRange{0.1, 1.0};
    static constexpr ClosedRange<qint64> maxDimensionRange{16, 30000};
    static constexpr qsizetype maxSuffixLength = 40;

    OutputFormat format = OutputFormat::avif;
    double quality = 0.82;
    bool resizeEnabled = false;
    qint64 maxDimension = 2048;
    QString suffix;
    DestinationChoice destination = DestinationChoice::alongside;
    std::optional<QString> presetID; // names a built-in preset

    static const EncodeSettings& defaults();

    // The file-name suffix rule: "..", line breaks, "/", ":" and NUL
    // removed, whitespace trimmed, at most 40 user-perceived characters.
    static QString sanitizeSuffix(const QString& text);

    // Lenient reader: each key on its own, a missing or mistyped one takes
    // its default; values are clamped and cleaned.
    static EncodeSettings load(const std::optional<QByteArray>& data);

    // Strict JSON form: every key but "presetID" required.
    static std::expected<EncodeSettings, QString> decode(const QByteArray& data);
    std::optional<QByteArray> encodedData() const;

    bool operator==(const EncodeSettings&) const = default;
};
