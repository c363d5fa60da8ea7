// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <new>

#include "core/assertion.h"
#include "dorvlib.h"

namespace dorvlib::capi {

// Runs the C++ body of a C entry. A broken invariant or exhausted memory
// unwinds the body, which drops everything the call made, and becomes
// status 5: one huge image must not end the whole process. The body must
// store its handle through the caller's out-parameter only as its last,
// non-throwing step. Any other standard exception (a length error of a
// container, say) is an internal failure as well: none may end the process.
template <class Body> DorvlibStatus guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (const dorvlib::AssertionFailure&) {
        return DORVLIB_STATUS_INTERNAL;
    } catch (const std::bad_alloc&) {
        return DORVLIB_STATUS_INTERNAL;
    } catch (const std::exception&) {
        return DORVLIB_STATUS_INTERNAL;
    }
}

} // namespace dorvlib::capi
