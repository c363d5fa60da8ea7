// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The suffix added to an output's file name (plan suffix, then variant
// suffix); empty for none.
struct NamingRule {
    QString suffix;

    static const NamingRule& empty()
    {
        static const NamingRule rule;
        return rule;
    }

    bool operator==(const NamingRule&) const = default;
};
