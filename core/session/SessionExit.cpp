// SPDX-License-Identifier: MIT
#include "session/SessionExit.h"

#include "session/Batch.h"

#include <cstdio>

#include <unistd.h>

// Waits for staging to end; on timeout it flushes stdio itself, because _exit does not.
void SessionExit::finish(Batch& batch, std::chrono::milliseconds bound, int status)
{
    if (batch.endStaging(bound))
        return;
    std::fflush(nullptr);
    ::_exit(status);
}
