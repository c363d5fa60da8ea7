// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <vips/vips8>

#include "APNGStructure.h"
#include "SourceFile.h"

// Internal to the platform layer: the frames of an animated PNG, each
// decoded by the PNG loader from a PNG stream of its own (the frame's size,
// the chunks the frames share, its data as IDAT) and composed on the
// canvas as its frame control says.
namespace DorvPlatform::detail {

class APNGFrames {
public:
    // Over the bytes of the whole file, and the structure walked from them.
    APNGFrames(SourceBytes bytes, APNGStructure structure);

    const APNGStructure& structure() const { return structure_; }

    // The index of the frame that `next` composes.
    size_t nextIndex() const { return next_; }

    // The canvas once the next frame is composed: width x height pixels of
    // straight RGBA, sRGB, 8 bits. Throws vips::VError when that frame does
    // not decode at its stated size, or there is none.
    const std::vector<uint8_t>& next();

private:
    std::vector<uint8_t> decode(const APNGFrame& frame) const;
    void clear(const APNGFrame& area);
    void restore(const APNGFrame& area);
    void save(const APNGFrame& area);
    void draw(const APNGFrame& frame, const std::vector<uint8_t>& pixels);

    SourceBytes bytes_;
    APNGStructure structure_;
    std::vector<uint8_t> canvas_;
    // The area under a frame disposed to what was there before it.
    std::vector<uint8_t> saved_;
    size_t next_ = 0;
};

// The still of an animated PNG: its first frame on the clear canvas, as the
// PNG loader gives it (colour profile and bit depth as stored), decoded
// only when its pixels are asked for. Throws vips::VError when its header
// cannot be read.
vips::VImage firstAPNGFrame(const SourceBytes& bytes, const APNGStructure& structure);

} // namespace DorvPlatform::detail
