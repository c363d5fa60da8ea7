// SPDX-License-Identifier: MIT
#include "model/EncodeResult.h"

#include "model/SizeEstimator.h"

// Uses the same formula as BatchTotals, so the figures agree.
double EncodeResult::savings() const
{
    return SavingsMath::fraction(originalBytes, outputBytes);
}
