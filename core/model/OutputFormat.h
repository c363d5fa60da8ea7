// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <optional>

// One of the six output formats. Wraps an enumeration so that the
// per-format facts read as members (format.displayName()) while the value
// still converts to the enumeration for switches and comparisons.
class OutputFormat {
public:
    enum Value : std::uint8_t { jpeg, png, heic, webp, avif, gif };

    constexpr OutputFormat() = default;
    constexpr OutputFormat(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }
    constexpr Value value() const { return value_; }

    // The six formats in menu order (ordinal 0 to 5).
    static constexpr std::array<OutputFormat, 6> allCases() { return {jpeg, png, heic, webp, avif, gif}; }

    // The case whose raw value equals `raw` exactly (case-sensitive).
    static std::optional<OutputFormat> fromRawValue(const QString& raw);

    QString rawValue() const;       // "jpeg", "png", ...: also the JSON form
    QString displayName() const;    // "JPEG", "WebP", ...
    QString fileExtension() const;  // "jpg" for JPEG
    QString typeIdentifier() const; // "public.jpeg", ...
    QString mimeType() const;       // "image/jpeg", ...
    bool supportsQuality() const;   // false for PNG and GIF
    bool supportsAlpha() const;     // false for JPEG
    bool supportsAnimation() const; // WebP and GIF
    // Position among the snippet's source elements, lowest first.
    qint64 sourceOrder() const;
    // Rank of the snippet's img fallback, lowest wins.
    qint64 fallbackOrder() const;

private:
    Value value_ = jpeg;
};
