// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

class Batch;

// The end of the process once its event loop has returned.
namespace SessionExit {

// How long quitting waits for staging work that was cancelled.
inline constexpr std::chrono::seconds stagingBound{3};

// Returns once the session's staging work has ended, within `bound`. Work
// still running then is stuck inside an encoder; the session's staging folder
// is removed and the process ends with `status` at once, skipping the static
// destructors that would wait for that thread for ever or tear down what it
// runs on. Everything the user keeps is stored already by then.
void finish(Batch& batch, std::chrono::milliseconds bound, int status);

} // namespace SessionExit
