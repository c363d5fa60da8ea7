// SPDX-License-Identifier: MIT
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace dorvlib::solve {

// IEEE 754 total order as a signed integer key: -NaN < -inf < ... < -0 <
// +0 < ... < +inf < +NaN. Every float ordering of the solver goes through it
// so that results never depend on NaN handling or on the sign of zero.
constexpr std::int64_t total_key(double x)
{
    const auto bits = std::bit_cast<std::int64_t>(x);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

constexpr bool total_less(double x, double y)
{
    return total_key(x) < total_key(y);
}

constexpr bool total_equal(double x, double y)
{
    return total_key(x) == total_key(y);
}

} // namespace dorvlib::solve
