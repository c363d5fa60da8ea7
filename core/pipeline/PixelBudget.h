// SPDX-License-Identifier: MIT
#pragma once

#include "model/DorvError.h"
#include "model/EncodeJob.h"
#include "model/OutputFormat.h"
#include "model/OutputSpec.h"
#include "model/SourceImage.h"

#include <QUrl>
#include <QtGlobal>

#include <optional>
#include <string_view>

// The memory staging may hold, and what a source or an output costs in it.
// Costs are the bytes the pipeline holds per pixel, measured stage by stage
// on this platform: a decoded still recipe with its rendered bitmap, every
// frame of an animation as an RGBA bitmap, the working buffers of each
// encoder at the output's size, and the source file itself, which is read
// into memory whole before it is decoded (twice for PSD). Checked from the header before anything is decoded, so a
// header that promises gigapixels fails at once; the staging queue admits
// jobs so that the costs of the jobs running at once stay within the budget.
// A plain value; failures are DorvError `other` with a message that names
// the size and the limit.
class PixelBudget {
public:
    // Three quarters of this machine's physical memory: one very large photo
    // may use most of it, the rest is left to the system and the interface.
    static PixelBudget forMachine();

    // What the machine can give staging now, taken at the start of each
    // run: the smallest of three quarters of its physical memory, the
    // memory the system has available and the room left under this
    // process's cgroup limit.
    static qint64 roomOnMachine();

    // The same from the text of /proc/meminfo and of the cgroup's
    // memory.max and memory.current (empty without a cgroup). "max", a
    // missing field or one that does not parse sets no limit of its own.
    static qint64 room(qint64 physicalBytes, std::string_view meminfo, std::string_view memoryMax,
                       std::string_view memoryCurrent);

    explicit PixelBudget(qint64 memoryBytes) : memoryBytes_(memoryBytes) {}

    qint64 memoryBytes() const { return memoryBytes_; }

    // Bytes held while a source of `kind` is decoded: width x height pixels
    // per frame, `frames` frames, a file of `fileSize` bytes.
    static qint64 decodeCost(SourceKind kind, qint64 width, qint64 height, qint64 frames, qint64 fileSize);

    // The part of decodeCost that the file's bytes in memory take.
    static qint64 wholeReadCost(SourceKind kind, qint64 fileSize);

    // Bytes held while one output of width x height pixels (each of `frames`
    // frames) is rendered and encoded to `format`, on top of its decode. An
    // animation left at its size keeps its decoded frames; a resized one
    // holds its new frames as well.
    static qint64 encodeCost(OutputFormat format, bool automatic, qint64 width, qint64 height, qint64 frames,
                             bool resized = true);

    // The decode of the job's source and its dearest output, from the
    // inspected header; 0 when the header gave no pixel size.
    static qint64 jobCost(const EncodeJob& job);

    // Throws when decoding the source named by `url` would exceed the budget.
    void checkDecode(const QUrl& url, SourceKind kind, qint64 width, qint64 height, qint64 frames,
                     qint64 fileSize) const;

    // Throws, before a source of `kind` is read into memory, when its
    // `fileSize` bytes alone would exceed the budget.
    void checkWholeRead(const QUrl& url, SourceKind kind, qint64 fileSize) const;

    // Whether a file of `fileSize` bytes fits the budget when read whole.
    bool admitsWholeRead(SourceKind kind, qint64 fileSize) const;

    // Throws when an output of width x height (each of `frames` frames) of a
    // decode that holds `decodeBytes` would exceed the budget, or when a side
    // is beyond what `format` can hold.
    void checkOutput(OutputFormat format, bool automatic, qint64 width, qint64 height, qint64 frames, bool resized,
                     qint64 decodeBytes) const;

    // The longest side `format` can hold, absent where this budget leaves it
    // to the encoder.
    static std::optional<qint64> maximumSide(OutputFormat format);

    // The failure of a conversion that ran out of memory anyway.
    static DorvError memoryExhausted(const QUrl& source);

    bool operator==(const PixelBudget&) const = default;

private:
    static qint64 pixelCost(SourceKind kind, qint64 width, qint64 height, qint64 frames);

    qint64 memoryBytes_;
};
