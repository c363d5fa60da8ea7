// SPDX-License-Identifier: MIT
#pragma once

#include "model/EncodeJob.h"
#include "model/EncodedOutput.h"
#include "model/OutputSpec.h"
#include "model/SourceImage.h"

#include <limits>
#include <memory>

// The image work one staging job asks for: decode its source once, then
// encode that decode once per output with the encoders of the queue's
// registry. The queue only orders and limits this work; the real
// implementation is the staging image pipeline with its registry, and tests
// give the queue work of their own. Every operation may run on several
// threads at once and fails by throwing (a DorvError, or Cancelled).
class StagingPipeline {
public:
    // One decode of a source, opaque to the queue.
    class Decoded {
    public:
        virtual ~Decoded() = default;
    };

    virtual ~StagingPipeline() = default;

    virtual std::unique_ptr<Decoded> decodeStill(const SourceImage& source) const = 0;
    virtual std::unique_ptr<Decoded> decodeAnimation(const SourceImage& source) const = 0;
    virtual EncodedOutput encode(const Decoded& decoded, const OutputSpec& spec) const = 0;
    // `encode` for the job's last output, given the decode to drop as soon
    // as the output no longer reads it.
    virtual EncodedOutput encodeTaking(std::unique_ptr<Decoded> decoded, const OutputSpec& spec) const
    {
        return encode(*decoded, spec);
    }

    // The bytes a job is expected to hold at its peak, and the most the jobs
    // running at once may hold together. The queue starts the next job only
    // while its cost fits beside those running; a job that could never fit
    // starts at once, as it fails from its header without holding anything.
    virtual qint64 memoryCost(const EncodeJob& job) const { return (void)job, 0; }
    virtual qint64 memoryBudget() const { return std::numeric_limits<qint64>::max(); }
    // What the jobs of a run starting now may hold together: the budget, or
    // less when the machine has less to give. A job that fits the budget
    // but not this runs alone.
    virtual qint64 memoryRoom() const { return memoryBudget(); }
};
