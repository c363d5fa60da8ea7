// SPDX-License-Identifier: MIT
#include "GIFStructure.h"

namespace DorvPlatform::detail {
namespace {

constexpr uint8_t extensionIntroducer = 0x21;
constexpr uint8_t imageSeparator = 0x2C;
constexpr uint8_t trailer = 0x3B;

// The bytes of a colour table announced by a packed-fields byte.
size_t colourTableSize(uint8_t packed)
{
    return (packed & 0x80) != 0 ? size_t(3) << ((packed & 0x07) + 1) : 0;
}

} // namespace

std::optional<int64_t> gifImageCount(const uint8_t* data, size_t size)
{
    size_t at = 0;
    auto skip = [&](size_t count) {
        if (size - at < count) {
            return false;
        }
        at += count;
        return true;
    };
    // Data sub-blocks, up to and with the zero-length terminator.
    auto skipSubBlocks = [&] {
        for (;;) {
            if (at >= size) {
                return false;
            }
            const size_t length = data[at++];
            if (length == 0) {
                return true;
            }
            if (!skip(length)) {
                return false;
            }
        }
    };

    if (size < 13) {
        return std::nullopt;
    }
    at = 13; // signature, version and logical screen descriptor
    if (!skip(colourTableSize(data[10]))) {
        return std::nullopt;
    }
    int64_t images = 0;
    while (at < size) {
        const uint8_t introducer = data[at++];
        if (introducer == trailer) {
            return images;
        }
        if (introducer == extensionIntroducer) {
            if (!skip(1) || !skipSubBlocks()) {
                return std::nullopt;
            }
        } else if (introducer == imageSeparator) {
            if (size - at < 9) {
                return std::nullopt;
            }
            const uint8_t packed = data[at + 8];
            // Descriptor, local colour table, LZW minimum code size.
            if (!skip(9) || !skip(colourTableSize(packed)) || !skip(1) || !skipSubBlocks()) {
                return std::nullopt;
            }
            ++images;
        } else {
            return std::nullopt;
        }
    }
    return images;
}

} // namespace DorvPlatform::detail
