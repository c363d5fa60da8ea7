// SPDX-License-Identifier: MIT
#include "PNGStructure.h"

namespace DorvPlatform::detail {

// Steps from chunk to chunk by the stated lengths through a reader callback, so it reads the
// 8-byte length and type of a chunk and never its data.
bool pngChunksFit(int64_t size, const ByteReader& read, bool headerOnly)
{
    constexpr int64_t signatureLength = 8;
    constexpr int64_t headerLength = 8; // length and type
    constexpr int64_t crcLength = 4;
    int64_t offset = signatureLength;
    while (offset < size) {
        const std::string header = read(offset, size_t(headerLength));
        if (int64_t(header.size()) < headerLength) {
            return false;
        }
        const auto byte = [&](size_t i) { return uint32_t(uint8_t(header[i])); };
        const uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        // The sum is made in 64 bits, so a huge length cannot wrap: in 57 bytes, a chunk at offset
        // 33 may state at most 12, as 12 + 8 + 4 = 57 - 33.
        if (length > 0x7FFFFFFFu || int64_t(length) + headerLength + crcLength > size - offset) {
            return false;
        }
        const std::string type = header.substr(4, 4);
        if (type == "IEND" || (headerOnly && type == "IDAT")) {
            return true;
        }
        offset += headerLength + int64_t(length) + crcLength;
    }
    return true;
}

} // namespace DorvPlatform::detail
