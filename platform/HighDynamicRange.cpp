// SPDX-License-Identifier: MIT
#include "HighDynamicRange.h"

#include <cstring>
#include <memory>

#include <libheif/heif.h>

#include "TypeIdentifier.h"

namespace DorvPlatform::detail {
namespace {

// The transfer characteristics codes of ITU-T H.273.
constexpr unsigned perceptualQuantizer = 16;
constexpr unsigned hybridLogGamma = 18;

bool isHighDynamicRange(unsigned transfer)
{
    return transfer == perceptualQuantizer || transfer == hybridLogGamma;
}

uint32_t bigEndian32(const uint8_t* bytes)
{
    // Each byte is widened before the shift: a plain uint8_t would be promoted to int, and 24
    // places could reach its sign bit.
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

// The primary image's nclx colour box.
bool heifTransferIsHighDynamicRange(const SourceBytes& bytes)
{
    // The context reads `bytes` in place, so they must outlive it. The owners declared below are
    // destroyed in reverse order: profile, handle, then context.
    const std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), &heif_context_free);
    if (!context ||
        heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr).code !=
            heif_error_Ok) {
        return false;
    }
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok) {
        return false;
    }
    const std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(rawHandle,
                                                                                          &heif_image_handle_release);
    heif_color_profile_nclx* rawNclx = nullptr;
    // A file that states no nclx profile fails here too and counts as not high dynamic range.
    if (heif_image_handle_get_nclx_color_profile(handle.get(), &rawNclx).code != heif_error_Ok) {
        return false;
    }
    const std::unique_ptr<heif_color_profile_nclx, decltype(&heif_nclx_color_profile_free)> nclx(
        rawNclx, &heif_nclx_color_profile_free);
    return nclx && isHighDynamicRange(unsigned(nclx->transfer_characteristics));
}

// A cICP chunk before the image data.
bool pngTransferIsHighDynamicRange(const SourceBytes& bytes)
{
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    size_t offset = 8; // the signature
    while (offset + 8 <= size) {
        const uint32_t length = bigEndian32(data + offset);
        const uint8_t* type = data + offset + 4;
        // The loop condition leaves at least 8 bytes after `offset`, so the subtraction cannot
        // wrap. Past this test the chunk's data lies wholly inside the buffer.
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0 || length > size - offset - 8) {
            return false;
        }
        if (std::memcmp(type, "cICP", 4) == 0) {
            // The data starts at offset + 8 with the colour primaries; the transfer code is its
            // second byte.
            return length >= 4 && isHighDynamicRange(data[offset + 8 + 1]);
        }
        // A 13-byte IHDR at 8 moves the offset to 8 + 12 + 13 = 33. A cut CRC puts it past the
        // end, which stops the loop.
        offset += 12 + size_t(length); // length, type, data, CRC
    }
    return false;
}

} // namespace

// `type` alone picks the parser. False also covers other types and unreadable structure, so it
// means only that no such transfer was found.
bool hasHighDynamicRangeTransfer(const SourceBytes& bytes, std::string_view type)
{
    namespace T = TypeIdentifier;
    if (type == T::heic || type == T::heics || type == T::avif) {
        return heifTransferIsHighDynamicRange(bytes);
    }
    if (type == T::png) {
        return pngTransferIsHighDynamicRange(bytes);
    }
    return false;
}

} // namespace DorvPlatform::detail
