// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>

// A closed range of values with clamping.
template <class T> struct ClosedRange {
    T lowerBound;
    T upperBound;

    // max(lower, value) then min(that, upper), in this order, so NaN clamps
    // to the lower bound.
    constexpr T clamped(T value) const { return std::min(std::max(lowerBound, value), upperBound); }
};
