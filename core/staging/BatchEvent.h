// SPDX-License-Identifier: MIT
#pragma once

#include "model/DorvError.h"
#include "model/EncodeResult.h"

#include <QUuid>

#include <variant>

// What a staging run reports. The events of one job come as jobStarted, then
// one outputCompleted or outputFailed per spec in spec order (fewer when the
// job was cancelled); events of different jobs interleave.
struct BatchEvent {
    struct JobStarted {
        QUuid jobID;
        bool operator==(const JobStarted&) const = default;
    };
    struct OutputCompleted {
        EncodeResult result;
        bool operator==(const OutputCompleted&) const = default;
    };
    struct OutputFailed {
        QUuid jobID;
        QUuid specID;
        DorvError error;
        bool operator==(const OutputFailed&) const = default;
    };

    std::variant<JobStarted, OutputCompleted, OutputFailed> value;

    static BatchEvent jobStarted(const QUuid& jobID) { return {JobStarted{jobID}}; }
    static BatchEvent outputCompleted(EncodeResult result) { return {OutputCompleted{std::move(result)}}; }
    static BatchEvent outputFailed(const QUuid& jobID, const QUuid& specID, DorvError error)
    {
        return {OutputFailed{jobID, specID, std::move(error)}};
    }

    bool operator==(const BatchEvent&) const = default;
};
