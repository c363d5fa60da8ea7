// SPDX-License-Identifier: MIT
#pragma once

#include <stop_token>

// The cancellation of the staging job running on this thread. A job installs
// its stop token for the length of its work, so code deep inside an encode
// (the engine's frame callback) can ask whether its job was cancelled without
// the token being passed through every interface in between.
namespace TaskCancellation {

// Makes `token` the current thread's cancellation until destroyed, then
// restores the one before it.
class Scope {
public:
    explicit Scope(std::stop_token token);
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope();

private:
    std::stop_token previous_;
};

// True when the current thread's job has been asked to stop; false outside
// any scope.
bool isCancelled();

// Throws Cancelled when isCancelled().
void check();

} // namespace TaskCancellation
