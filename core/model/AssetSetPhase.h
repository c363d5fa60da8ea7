// SPDX-License-Identifier: MIT
#pragma once

#include "model/ImportFailure.h"

#include <compare>

// The summary state of one item. Ordered by case: a phase after `staging`
// means the item is done with staging.
struct AssetSetPhase {
    enum class Case { pending, staging, staged, partiallyStaged, written, partiallyWritten, failed, rejected };

    Case value = Case::pending;
    ImportFailure rejection = ImportFailure::unsupported; // meaningful for `rejected` only

    static AssetSetPhase rejected(ImportFailure failure) { return {Case::rejected, failure}; }

    bool operator==(const AssetSetPhase& other) const
    {
        return value == other.value && (value != Case::rejected || rejection == other.rejection);
    }
    std::strong_ordering operator<=>(const AssetSetPhase& other) const
    {
        if (auto order = value <=> other.value; order != 0 || value != Case::rejected)
            return order;
        return rejection <=> other.rejection;
    }
};
