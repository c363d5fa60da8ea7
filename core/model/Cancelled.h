// SPDX-License-Identifier: MIT
#pragma once

#include <exception>

// Thrown when cooperative cancellation stops work; never a DorvError, so
// that staging can end silently on it and report everything else.
struct Cancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};
