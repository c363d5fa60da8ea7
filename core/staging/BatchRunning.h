// SPDX-License-Identifier: MIT
#pragma once

#include "model/EncodeJob.h"
#include "staging/BatchEventStream.h"

#include <QList>

#include <chrono>
#include <filesystem>
#include <memory>

// How the session starts a staging run, and waits for the runs at its end:
// the operations it needs of its runner, so tests can stand in for the real
// queue.
class BatchRunning {
public:
    virtual ~BatchRunning() = default;

    // Starts staging `jobs` (in list order) into `stagingDirectory` and
    // returns the run's stream at once; the work goes on in the background.
    // The stream finishes after the last job has ended and never fails.
    // Dropping or cancelling the stream cancels the run. Call on the thread
    // that consumes the stream (the main thread).
    virtual std::unique_ptr<BatchEventStream> run(QList<EncodeJob> jobs, std::filesystem::path stagingDirectory) = 0;

    // Waits up to `bound` for the work of every run started so far to end,
    // cancelled runs' included; true when none is left. A runner whose runs
    // hold no threads has nothing to wait for.
    virtual bool waitForRuns(std::chrono::milliseconds bound)
    {
        (void)bound;
        return true;
    }
};
