// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <variant>

// How an output's pixel size relates to what the image pipeline gives it.
// `factor 1.0` and `full` multiply alike but are different scales.
struct OutputScale {
    struct Full {
        bool operator==(const Full&) const = default;
    };
    struct Factor {
        double value = 1.0;
        bool operator==(const Factor&) const = default;
    };

    std::variant<Full, Factor> value;

    static OutputScale full() { return {Full{}}; }
    static OutputScale factor(double value) { return {Factor{value}}; }

    bool isFull() const { return std::holds_alternative<Full>(value); }
    // The factor's double, or none for `full`.
    std::optional<double> factorValue() const
    {
        if (const auto* f = std::get_if<Factor>(&value))
            return f->value;
        return std::nullopt;
    }
    // 1.0 for `full`, the factor otherwise.
    double multiplier() const { return factorValue().value_or(1.0); }

    bool operator==(const OutputScale&) const = default;
};
