// SPDX-License-Identifier: MIT
#pragma once

#include "model/AssetSet.h"

#include <QString>

#include <optional>

// What one row of the list of items shows, a pure function of the item and
// its estimate, and the texts it is made of. `FileRowView` lays it out and
// paints it; the list's model reads it out to assistive technology.
struct FileRowContent {
    // An original size against a new one.
    struct SizeComparison {
        QString original;
        // "~" and the estimate, or the actual size; none shows "—".
        std::optional<QString> newSize;
        std::optional<QString> saving;
        bool estimate = false;
        // The new size is larger: the saving is orange.
        bool larger = false;
        bool operator==(const SizeComparison&) const = default;
    };

    enum class Trailing { estimate, failure, rejected, outputs };

    QString symbolName; // the kind's symbol, shown without a thumbnail
    QString fileName;
    std::optional<QString> dimensions;
    Trailing trailing = Trailing::estimate;
    SizeComparison sizes;     // estimate and outputs
    bool spinner = false;     // estimate, while staging
    QString failureText;      // failure and rejected
    qsizetype badgeCount = 0; // outputs: shown from 2
    QString badgeHelp;
    QString badgeAccessibilityLabel;
    std::optional<QString> failureMarkHelp; // outputs with a failure
    QString failureMarkAccessibilityLabel;
    bool writtenMark = false;

    static FileRowContent of(const AssetSet& item, std::optional<qint64> estimatedBytes);

    // What assistive technology reads: the name, then the rest.
    QString accessibleText() const;
    QString accessibleDescription() const;
    bool operator==(const FileRowContent&) const = default;

    // The tooltip of the written mark.
    static QString writtenHelp();
    // "−60%", "+20%"; "−0%" for an original under one byte.
    static QString savingsText(qint64 original, qint64 newSize);
    // "1200 × 800", "1200 × 800 · 24 frames"; none without both sides.
    static std::optional<QString> dimensionsText(const SourceImage& source);
    // The formats of the produced outputs in output order, " · " between.
    static QString outputFormats(const AssetSet& item);
    // The message of the first failed (or not cleaned up) output.
    static std::optional<QString> firstFailureMessage(const AssetSet& item);
    static QString kindSymbol(SourceKind kind);
};
