// SPDX-License-Identifier: MIT
#pragma once

#include "model/EncodedOutput.h"
#include "model/OutputSpec.h"
#include "model/SourceImage.h"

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
};
