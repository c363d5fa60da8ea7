// SPDX-License-Identifier: MIT
#include "APNGFrames.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <libdeflate.h>
#include <vips/vips8>

#include "VipsConvert.h"

namespace DorvPlatform::detail {
namespace {

using vips::VImage;

// Turns an animated PNG into full-canvas RGBA frames. Each frame is repacked as a standalone PNG
// stream, so the ordinary libvips loader can decode it. The pixels are then composed onto a canvas
// kept between calls, following the dispose and blend operations the file states. Frames depend on
// the ones before them, so they come strictly in sequence. A separate path yields the first frame
// as a lazy image without building that canvas.
void putBigEndian32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(uint8_t(value >> shift));
    }
}

void putChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t length)
{
    // The length field counts the data only, while the checksum below covers the four type bytes
    // as well, hence the start taken after the length and the length + 4.
    putBigEndian32(out, uint32_t(length));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + length);
    putBigEndian32(out, libdeflate_crc32(0, out.data() + start, length + 4));
}

// A PNG stream of the frame alone: the file's header at the frame's size,
// the shared chunks as they are, the frame's data as IDAT.
std::vector<uint8_t> frameStream(const uint8_t* file, const APNGStructure& structure, const APNGFrame& frame)
{
    // Signature 8, IHDR 25 (12 bytes of framing and 13 of data) and IEND 12. Each IDAT below adds
    // 12 bytes of framing to its data.
    size_t size = 8 + 25 + 12;
    for (const ChunkData& chunk : structure.shared) {
        size += chunk.length;
    }
    for (const ChunkData& data : frame.data) {
        size += size_t(data.length) + 12;
    }
    std::vector<uint8_t> out;
    out.reserve(size);
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), std::begin(signature), std::end(signature));
    std::vector<uint8_t> header;
    putBigEndian32(header, frame.width);
    putBigEndian32(header, frame.height);
    // The header offset points at the IHDR data. Its first 8 bytes are the canvas size, replaced
    // by the frame's above; the 5 copied here are bit depth, colour type, compression, filter and
    // interlace.
    header.insert(header.end(), file + structure.header.offset + 8, file + structure.header.offset + 13);
    putChunk(out, "IHDR", header.data(), header.size());
    for (const ChunkData& chunk : structure.shared) {
        // Shared chunks are ranges that already hold length, type and checksum, so they are copied
        // whole. Frame data is bare payload and gets new framing.
        out.insert(out.end(), file + chunk.offset, file + chunk.offset + chunk.length);
    }
    for (const ChunkData& data : frame.data) {
        putChunk(out, "IDAT", file + data.offset, data.length);
    }
    putChunk(out, "IEND", nullptr, 0);
    return out;
}

// The frame's image as the PNG loader reads it, decoded only when its
// pixels are asked for; the loader keeps the stream it reads.
VImage loadFrame(const uint8_t* file, const APNGStructure& structure, const APNGFrame& frame)
{
    const std::vector<uint8_t> stream = frameStream(file, structure, frame);
    // The blob owns a copy of the stream, because the image may read it long after the local
    // vector is gone. The deleter drops only this function's reference.
    std::unique_ptr<VipsBlob, void (*)(VipsBlob*)> blob(vips_blob_copy(stream.data(), stream.size()),
                                                        [](VipsBlob* b) { vips_area_unref(VIPS_AREA(b)); });
    VImage image = VImage::pngload_buffer(blob.get(), VImage::option()->set("fail_on", VIPS_FAIL_ON_ERROR));
    if (image.width() != int64_t(frame.width) || image.height() != int64_t(frame.height)) {
        throw vips::VError("an animated PNG frame is not the size it states");
    }
    return image;
}

// Straight-alpha source over, as the APNG format defines it.
void blendOver(uint8_t* under, const uint8_t* over)
{
    const uint32_t alpha = over[3];
    if (alpha == 255) {
        std::memcpy(under, over, 4);
        return;
    }
    if (alpha == 0) {
        return;
    }
    // Weights are scaled by 255 to stay in integers. Since alpha is at least 1 here, total is at
    // least 255 and the division is never by zero.
    const uint32_t u = alpha * 255;
    const uint32_t v = (255 - alpha) * under[3];
    const uint32_t total = u + v;
    for (int c = 0; c < 3; ++c) {
        // Adding half the divisor rounds to nearest. Value 200 at alpha 128 over an opaque 100
        // gives u = 32640, v = 32385, total = 65025 and a result of 150.
        under[c] = uint8_t((over[c] * u + under[c] * v + total / 2) / total);
    }
    // Must follow the colour loop, since v was taken from the old alpha; total / 255 brings the
    // sum back to 0..255.
    under[3] = uint8_t((total + 127) / 255);
}

} // namespace

// The canvas starts as zeros, which is transparent black. Its size is read from the member
// structure_, as the parameter has been moved from, so structure_ must be declared before canvas_
// in the class.
APNGFrames::APNGFrames(SourceBytes bytes, APNGStructure structure)
    : bytes_(std::move(bytes)),
      structure_(std::move(structure)),
      canvas_(size_t(structure_.width) * structure_.height * 4, 0)
{
}

// Returns the frame's own rectangle as tightly packed 8-bit RGBA, without touching the canvas. It
// throws if the result has another shape.
std::vector<uint8_t> APNGFrames::decode(const APNGFrame& frame) const
{
    VImage image = toStraightSRGB(loadFrame(bytes_.data(), structure_, frame));
    // Opaque frames arrive with three bands; a constant alpha of 255 gives the four that drawing
    // expects.
    if (image.bands() == 3) {
        image = image.bandjoin_const({255});
    }
    if (image.bands() != 4) {
        throw vips::VError("an animated PNG frame did not decode");
    }
    size_t size = 0;
    // This is where the lazy image is actually decoded. libvips allocates the buffer and hands it
    // over, so it is released with g_free, also when the check below throws.
    std::unique_ptr<void, decltype(&g_free)> memory(image.write_to_memory(&size), &g_free);
    if (!memory || size != size_t(frame.width) * frame.height * 4) {
        throw vips::VError("an animated PNG frame did not decode");
    }
    const auto* pixels = static_cast<const uint8_t*>(memory.get());
    return std::vector<uint8_t>(pixels, pixels + size);
}

void APNGFrames::clear(const APNGFrame& area)
{
    for (uint32_t row = 0; row < area.height; ++row) {
        // Byte offset of the row's first pixel. On a canvas 100 wide, an area at x = 10, y = 5 has
        // its row 2 at (7 * 100 + 10) * 4 = 2840. The area must lie within the canvas, as nothing
        // is clipped.
        uint8_t* line = canvas_.data() + (size_t(area.y + row) * structure_.width + area.x) * 4;
        std::fill(line, line + size_t(area.width) * 4, uint8_t(0));
    }
}

// Keeps the canvas content under the area, packed without row gaps. There is a single saved area,
// so each save replaces the last, and restore must be given the same area.
void APNGFrames::save(const APNGFrame& area)
{
    saved_.resize(size_t(area.width) * area.height * 4);
    for (uint32_t row = 0; row < area.height; ++row) {
        const uint8_t* line = canvas_.data() + (size_t(area.y + row) * structure_.width + area.x) * 4;
        std::copy(line, line + size_t(area.width) * 4, saved_.data() + size_t(row) * area.width * 4);
    }
}

void APNGFrames::restore(const APNGFrame& area)
{
    for (uint32_t row = 0; row < area.height; ++row) {
        const uint8_t* line = saved_.data() + size_t(row) * area.width * 4;
        std::copy(line, line + size_t(area.width) * 4,
                  canvas_.data() + (size_t(area.y + row) * structure_.width + area.x) * 4);
    }
}

void APNGFrames::draw(const APNGFrame& frame, const std::vector<uint8_t>& pixels)
{
    for (uint32_t row = 0; row < frame.height; ++row) {
        uint8_t* line = canvas_.data() + (size_t(frame.y + row) * structure_.width + frame.x) * 4;
        const uint8_t* source = pixels.data() + size_t(row) * frame.width * 4;
        if (frame.blend == APNGBlend::source) {
            // Source blending replaces all four channels, so transparent pixels of the frame erase
            // what was beneath them.
            std::copy(source, source + size_t(frame.width) * 4, line);
            continue;
        }
        for (uint32_t column = 0; column < frame.width; ++column) {
            blendOver(line + size_t(column) * 4, source + size_t(column) * 4);
        }
    }
}

// Composes the next frame and returns the canvas itself. The reference shows new content after the
// following call, so a caller that needs to keep a frame must copy it.
const std::vector<uint8_t>& APNGFrames::next()
{
    if (next_ >= structure_.frames.size()) {
        throw vips::VError("the animated PNG has no more frames");
    }
    const APNGFrame& frame = structure_.frames[next_];
    // Decoded first, so a frame that fails leaves the canvas as it was.
    const std::vector<uint8_t> pixels = decode(frame);
    // A frame's disposal is put off until the next one is requested, because the returned canvas
    // must still show it.
    if (next_ > 0) {
        const APNGFrame& before = structure_.frames[next_ - 1];
        // A first frame disposed to what was before it leaves the clear canvas.
        const bool previous = before.dispose == APNGDispose::previous && next_ > 1;
        if (previous) {
            restore(before);
        } else if (before.dispose != APNGDispose::none) {
            clear(before);
        }
    }
    // Saved after the previous frame's disposal and before drawing, so the copy holds exactly what
    // this frame will cover.
    if (frame.dispose == APNGDispose::previous) {
        save(frame);
    }
    draw(frame, pixels);
    // Advanced last, so a call that throws while decoding leaves the position on the same frame.
    ++next_;
    return canvas_;
}

VImage firstAPNGFrame(const SourceBytes& bytes, const APNGStructure& structure)
{
    // On the clear canvas both blend operations give the frame itself.
    const APNGFrame& frame = structure.frames.front();
    VImage image = loadFrame(bytes.data(), structure, frame);
    // A frame that fills the canvas needs no border and is returned as loaded, with or without
    // alpha.
    if (frame.x == 0 && frame.y == 0 && frame.width == structure.width && frame.height == structure.height) {
        return image;
    }
    if (!image.has_alpha()) {
        // Alpha has to exist before the embedding, whose black border is zero in every band: with
        // an alpha band the border is transparent, without one it would be opaque black. Opaque is
        // 65535 for 16-bit images.
        image = image.bandjoin_const({image.format() == VIPS_FORMAT_USHORT ? 65535.0 : 255.0});
    }
    return image.embed(int(frame.x), int(frame.y), int(structure.width), int(structure.height),
                       VImage::option()->set("extend", VIPS_EXTEND_BLACK));
}

} // namespace DorvPlatform::detail
