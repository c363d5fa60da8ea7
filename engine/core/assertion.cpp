// SPDX-License-Identifier: MIT
#include "core/assertion.h"

namespace dorvlib {

void assertion_failed(std::string_view message)
{
    throw AssertionFailure(message);
}

} // namespace dorvlib
