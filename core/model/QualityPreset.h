// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The three quality choices the interface offers.
class QualityPreset {
public:
    enum Value : std::uint8_t { web, balanced, max };

    constexpr QualityPreset() = default;
    constexpr QualityPreset(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }
    constexpr Value value() const { return value_; }

    static constexpr std::array<QualityPreset, 3> allCases() { return {web, balanced, max}; }
    static std::optional<QualityPreset> fromRawValue(const QString& raw);

    // The first preset (web, balanced, max) whose quality is strictly
    // within 0.0001 of `quality`, or none.
    static std::optional<QualityPreset> matching(double quality);

    QString rawValue() const; // also the JSON form
    QString title() const;
    double quality() const;

private:
    Value value_ = web;
};
