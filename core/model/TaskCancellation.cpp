// SPDX-License-Identifier: MIT
#include "model/TaskCancellation.h"

#include "model/Cancelled.h"

#include <utility>

namespace TaskCancellation {
namespace {
// Keeps one stop token per thread. A scope swaps its own in and later restores the previous one,
// so nested scopes must end in reverse order.
thread_local std::stop_token current;
}

Scope::Scope(std::stop_token token) : previous_(std::exchange(current, std::move(token))) {}

Scope::~Scope()
{
    current = std::move(previous_);
}

bool isCancelled()
{
    return current.stop_requested();
}

void check()
{
    if (isCancelled())
        throw Cancelled();
}

} // namespace TaskCancellation
