// SPDX-License-Identifier: MIT
#include "APNGFixtures.h"

#include <fstream>
#include <memory>
#include <stdexcept>

#include <libdeflate.h>

namespace DorvTestFixtures {
namespace {

// Builds animated PNG files in two stages, so a caller can alter the chunk list in between:
// apngChunks lays out the chunk bodies, then pngFile adds the signature, lengths and CRCs. As the
// CRCs are computed last, a chunk changed in between still gets a matching checksum, and a reader
// has to notice the damage by the content itself. Integers are written most significant byte
// first, as PNG stores them, and image data passes through compressedRows. writeAPNG runs both
// stages and puts the result on disk.
void putBE32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

void putBE16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

// The zlib stream of the rows, each with filter type 0.
std::vector<uint8_t> compressedRows(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height,
                                    size_t pixelBytes)
{
    const size_t rowBytes = size_t(width) * pixelBytes;
    // Keeps the row copies below inside `pixels`: a 2 x 2 RGBA image must bring exactly 2 * 4 * 2
    // = 16 bytes.
    if (pixels.size() != rowBytes * height)
        throw std::invalid_argument("pixels of the wrong size");
    std::vector<uint8_t> rows;
    for (uint32_t y = 0; y < height; ++y) {
        // A PNG row starts with its filter byte, so 8 bytes of pixels become 9 before compression.
        rows.push_back(0);
        rows.insert(rows.end(), pixels.begin() + std::ptrdiff_t(y * rowBytes),
                    pixels.begin() + std::ptrdiff_t((y + 1) * rowBytes));
    }
    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(6), &libdeflate_free_compressor);
    // The bound is the worst case, so the stream fits. The call then returns the true size, or 0
    // on failure, which the resize turns into the empty vector tested below.
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(compressor.get(), rows.size()));
    out.resize(libdeflate_zlib_compress(compressor.get(), rows.data(), rows.size(), out.data(), out.size()));
    if (out.empty())
        throw std::runtime_error("libdeflate failed");
    return out;
}

} // namespace

std::vector<PNGChunk> apngChunks(uint32_t width, uint32_t height, const std::vector<APNGFrameFixture>& frames,
                                 uint32_t plays, const std::vector<uint8_t>& hiddenImage,
                                 const std::vector<PNGChunk>& palette)
{
    // Passing palette chunks is what switches the images to one byte a pixel; the size check in
    // compressedRows then expects indices.
    const size_t pixelBytes = palette.empty() ? 4 : 1;
    std::vector<PNGChunk> chunks;
    std::vector<uint8_t> header;
    putBE32(header, width);
    putBE32(header, height);
    // Colour type 6 is RGBA and 3 is palette. The three zeros are the compression, filter and
    // interlace methods.
    header.insert(header.end(), {8, uint8_t(palette.empty() ? 6 : 3), 0, 0, 0}); // 8 bits, RGBA or indices
    chunks.push_back({"IHDR", header});
    chunks.insert(chunks.end(), palette.begin(), palette.end());
    std::vector<uint8_t> control;
    // Counts animation frames only; a hidden image is not included.
    putBE32(control, uint32_t(frames.size()));
    putBE32(control, plays);
    chunks.push_back({"acTL", control});
    // fcTL and fdAT chunks share this one counter, in file order. Three frames without a hidden
    // image give fcTL 0, fcTL 1, fdAT 2 and 3, fcTL 4, fdAT 5 and 6.
    uint32_t sequence = 0;
    auto frameControl = [&](const APNGFrameFixture& frame) {
        std::vector<uint8_t> data;
        putBE32(data, sequence++);
        putBE32(data, frame.width);
        putBE32(data, frame.height);
        putBE32(data, frame.x);
        putBE32(data, frame.y);
        putBE16(data, frame.delayNumerator);
        putBE16(data, frame.delayDenominator);
        data.push_back(frame.dispose);
        data.push_back(frame.blend);
        chunks.push_back({"fcTL", data});
    };
    const bool hidden = !hiddenImage.empty();
    for (size_t i = 0; i < frames.size(); ++i) {
        const APNGFrameFixture& frame = frames[i];
        // Image data standing before the first fcTL belongs to no frame, so the order of these two
        // steps is what hides the picture.
        if (i == 0 && hidden)
            chunks.push_back({"IDAT", compressedRows(hiddenImage, width, height, pixelBytes)});
        frameControl(frame);
        std::vector<uint8_t> data = compressedRows(frame.rgba, frame.width, frame.height, pixelBytes);
        // The first frame doubles as the default image: it follows its fcTL as IDAT, which carries
        // no sequence number, so the counter stays put.
        if (i == 0 && !hidden) {
            chunks.push_back({"IDAT", data});
            continue;
        }
        // Two fdAT chunks where the data allows, so frames span chunks.
        const size_t half = data.size() / 2;
        // 25 bytes split into 12 and 13. A single byte would give an empty first half, which is
        // skipped without using up a sequence number.
        for (const auto& [begin, end] : {std::pair(size_t(0), half), std::pair(half, data.size())}) {
            if (begin == end)
                continue;
            std::vector<uint8_t> part;
            putBE32(part, sequence++);
            part.insert(part.end(), data.begin() + std::ptrdiff_t(begin), data.begin() + std::ptrdiff_t(end));
            chunks.push_back({"fdAT", part});
        }
    }
    chunks.push_back({"IEND", {}});
    return chunks;
}

std::vector<uint8_t> pngFile(const std::vector<PNGChunk>& chunks)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const PNGChunk& chunk : chunks) {
        // The length covers the data alone, while the CRC below covers type and data, hence
        // `start` is taken after the length is written.
        putBE32(out, uint32_t(chunk.data.size()));
        const size_t start = out.size();
        out.insert(out.end(), chunk.type.begin(), chunk.type.end());
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
        putBE32(out, libdeflate_crc32(0, out.data() + start, out.size() - start));
    }
    return out;
}

void writeAPNG(const std::filesystem::path& file, uint32_t width, uint32_t height,
               const std::vector<APNGFrameFixture>& frames, uint32_t plays, const std::vector<uint8_t>& hiddenImage)
{
    // The bytes are complete before the file is opened, so pixels of a wrong size throw without
    // touching a file already there.
    const std::vector<uint8_t> bytes = pngFile(apngChunks(width, height, frames, plays, hiddenImage));
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

} // namespace DorvTestFixtures
