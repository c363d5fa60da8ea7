// SPDX-License-Identifier: MIT
#pragma once

#include "encoders/EncoderRegistry.h"
#include "model/OutputFormat.h"
#include "staging/BatchRunning.h"
#include "staging/StagingPipeline.h"

#include <QString>
#include <QUuid>
#include <QtGlobal>

#include <memory>

// The staging queue: turns a list of jobs into staged files in the session
// folder. Each run is a sliding window of at most `maxConcurrent` jobs on the
// staging thread pool, started in list order; camera-RAW decodes of a run
// pass a gate of at most max(1, `maxConcurrentRAW`) at once, and the window
// admits the next job only while its memory cost fits beside the running
// jobs' within the pipeline's budget (PixelBudget). A job decodes
// its source once and encodes every spec from that decode. Cancellation (the
// consumer dropping the stream) is checked before each job and each spec,
// right after each encode, in the RAW wait and, through TaskCancellation, in
// the engine's frame callback; a cancelled job ends without further events.
// The queue keeps no state between runs; several runs may overlap while a
// cancelled one drains.
class ImagePipeline;

class BatchQueue : public BatchRunning {
public:
    // The session's queue: the staging image pipeline, shared by every job,
    // encoding with `registry`.
    BatchQueue(std::shared_ptr<const ImagePipeline> pipeline, EncoderRegistry registry, qint64 maxConcurrent,
               qint64 maxConcurrentRAW);
    // A queue over any staging work (tests give their own).
    BatchQueue(std::shared_ptr<const StagingPipeline> work, qint64 maxConcurrent, qint64 maxConcurrentRAW);

    std::unique_ptr<BatchEventStream> run(QList<EncodeJob> jobs, std::filesystem::path stagingDirectory) override;
    // A run's work ends when its last job has returned from the pipeline.
    bool waitForRuns(std::chrono::milliseconds bound) override;

    // Job id, "-", spec id (both upper-case hyphenated UUIDs), "." and the
    // format's extension.
    static QString stagedFileName(const QUuid& jobID, const QUuid& specID, OutputFormat format);

    const std::shared_ptr<const StagingPipeline>& work() const { return work_; }
    qint64 maxConcurrent() const { return maxConcurrent_; }
    qint64 maxConcurrentRAW() const { return maxConcurrentRAW_; }

    // The runs of this queue whose work has not ended; shared with them.
    class LiveRuns;

private:
    std::shared_ptr<LiveRuns> live_;
    std::shared_ptr<const StagingPipeline> work_;
    qint64 maxConcurrent_;
    qint64 maxConcurrentRAW_;
};
