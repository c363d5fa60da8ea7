// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>
#include <variant>

// Whether an encoder can work on this machine, with a reason the user can
// read when it cannot. Equal when the cases and, for `unavailable`, the
// reasons are equal.
struct EncoderAvailability {
    struct Unavailable {
        QString reason;
        bool operator==(const Unavailable&) const = default;
    };
    struct Available {
        bool operator==(const Available&) const = default;
    };

    std::variant<Unavailable, Available> value;

    static EncoderAvailability unavailable(const QString& reason) { return {Unavailable{reason}}; }
    static EncoderAvailability available() { return {Available{}}; }

    bool isAvailable() const { return std::holds_alternative<Available>(value); }
    // The reason of `unavailable`; none for `available`.
    std::optional<QString> reason() const
    {
        if (const auto* u = std::get_if<Unavailable>(&value))
            return u->reason;
        return std::nullopt;
    }

    bool operator==(const EncoderAvailability&) const = default;
};
