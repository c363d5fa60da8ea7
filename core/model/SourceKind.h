// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// What kind of image a source file is.
class SourceKind {
public:
    enum Value : std::uint8_t {
        still,      // one image, or several of a type not animated here
        raw,        // camera RAW
        psd,        // layered document, read flattened
        animated,   // an animatable type with two or more images
        unsupported // the image reader cannot open or does not know it
    };

    constexpr SourceKind() = default;
    constexpr SourceKind(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }
    constexpr Value value() const { return value_; }

    static constexpr std::array<SourceKind, 5> allCases() { return {still, raw, psd, animated, unsupported}; }

    // The case of exactly this name ("still", ...), or none.
    static std::optional<SourceKind> fromText(const QString& text);
    QString text() const;

private:
    Value value_ = still;
};
