// SPDX-License-Identifier: MIT
#pragma once

#include "model/SizeEstimator.h"

#include <QtGlobal>

// Counts and byte sums of the staged and written outputs of a session.
struct BatchTotals {
    qint64 sourceCount = 0;
    qint64 outputCount = 0;
    qint64 originalBytes = 0;
    qint64 outputBytes = 0;

    static BatchTotals zero() { return {}; }
    double savings() const { return SavingsMath::fraction(originalBytes, outputBytes); }

    bool operator==(const BatchTotals&) const = default;
};
