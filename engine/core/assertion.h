// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace dorvlib {

// A broken internal invariant. Thrown only for conditions the engine's own
// validation should have made impossible; the C boundary turns it into
// status 5 after dropping everything the call made.
class AssertionFailure : public std::logic_error {
public:
    explicit AssertionFailure(std::string_view message) : std::logic_error(std::string(message)) {}
};

[[noreturn]] void assertion_failed(std::string_view message);

// Checks an invariant; `message` is the text the failure carries.
inline void check(bool condition, std::string_view message)
{
    if (!condition)
        assertion_failed(message);
}

} // namespace dorvlib
