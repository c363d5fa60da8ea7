// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "SourceFile.h"

// Internal to the platform layer: the chunk layout of a PNG file, walked
// without decoding. The PNG decoder sets aside the memory a text, palette
// or calibration chunk states before it finds that the file does not hold
// it (a 57-byte file can cost a gigabyte and seconds); this walk refuses
// such a file first, so a file costs what its size says.
namespace DorvPlatform::detail {

// Whether every chunk after the signature of a PNG of `size` bytes fits:
// its stated length is at most 2^31 - 1 and its data and CRC end within the
// file. Walks to IEND, or when `headerOnly` to the first IDAT (the chunks a
// header read takes). A file that ends at a chunk boundary passes: the
// decoder tells whether it is whole.
bool pngChunksFit(int64_t size, const ByteReader& read, bool headerOnly);

} // namespace DorvPlatform::detail
