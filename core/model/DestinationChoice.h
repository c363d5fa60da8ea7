// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The destination of the older stored settings, also the selection of the
// interface's destination picker.
class DestinationChoice {
public:
    enum Value : std::uint8_t { alongside, folder, overwrite };

    constexpr DestinationChoice() = default;
    constexpr DestinationChoice(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }
    constexpr Value value() const { return value_; }

    static constexpr std::array<DestinationChoice, 3> allCases() { return {alongside, folder, overwrite}; }
    static std::optional<DestinationChoice> fromRawValue(const QString& raw);

    QString rawValue() const;
    QString title() const;

private:
    Value value_ = alongside;
};
