// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Internal to the platform layer: the chunk layout of a PNG file, walked
// without decoding. The PNG decoder sets aside the memory a text, palette
// or calibration chunk states before it finds that the file does not hold
// it (a 57-byte file can cost a gigabyte and seconds); this walk refuses
// such a file first, so a file costs what its size says.
namespace DorvPlatform::detail {

// The bytes at `offset`, up to `length` (fewer at the end of the file).
using ChunkReader = std::function<std::string(int64_t offset, size_t length)>;

// Whether every chunk after the signature of a PNG of `size` bytes fits:
// its stated length is at most 2^31 - 1 and its data and CRC end within the
// file. Walks to IEND, or when `headerOnly` to the first IDAT (the chunks a
// header read takes). A file that ends at a chunk boundary passes: the
// decoder tells whether it is whole.
bool pngChunksFit(int64_t size, const ChunkReader& read, bool headerOnly);

}  // namespace DorvPlatform::detail
