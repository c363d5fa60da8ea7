// SPDX-License-Identifier: MIT
#include "SourceVariant.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>

#include <tiffio.h>

#include "SourceFile.h"
#include "SourceType.h"
#include "TypeIdentifier.h"
#include "VariantReading.h"

namespace DorvPlatform {
namespace detail {
namespace {

// libtiff reads the first directory through the reader.
struct TIFFReader {
    const ByteReader* read;
    int64_t size;
    int64_t position = 0;
};

// The copy stays within libtiff's buffer because a ByteReader gives at most `length` bytes. At the
// end it gives fewer, and libtiff takes the short count as a failed read.
tmsize_t readTIFF(thandle_t handle, void* buffer, tmsize_t length)
{
    auto* reader = static_cast<TIFFReader*>(handle);
    const std::string bytes = (*reader->read)(reader->position, size_t(length));
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(buffer));
    reader->position += int64_t(bytes.size());
    return tmsize_t(bytes.size());
}

tmsize_t writeTIFF(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t seekTIFF(thandle_t handle, toff_t offset, int whence)
{
    auto* reader = static_cast<TIFFReader*>(handle);
    // toff_t is unsigned, so a step back arrives as a huge number and the cast below makes it
    // negative again: -20 from position 100 gives 80.
    const int64_t base = whence == SEEK_CUR ? reader->position : whence == SEEK_END ? reader->size : 0;
    reader->position = base + int64_t(offset);
    return toff_t(reader->position);
}

// Nothing to release: the reader is a local of tiffReading, and the source belongs to its caller.
int closeTIFF(thandle_t)
{
    return 0;
}

toff_t sizeTIFF(thandle_t handle)
{
    return toff_t(static_cast<TIFFReader*>(handle)->size);
}

// A nonzero return marks the message as handled, so libtiff does not pass it on to its global
// handlers, which would print it.
int quiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// Whether every strip or tile of the directory lies within the file.
bool dataFits(TIFF* tiff, int64_t size)
{
    const bool tiled = TIFFIsTiled(tiff) != 0;
    const uint64_t* offsets = nullptr;
    const uint64_t* counts = nullptr;
    if (TIFFGetField(tiff, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) != 1 ||
        TIFFGetField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || !offsets ||
        !counts) {
        return false;
    }
    const uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    for (uint32_t i = 0; i < pieces; ++i) {
        // Compares by subtraction because offset + count could wrap. In 1000 bytes, a piece at 900
        // may hold up to 100; one at 1001 is refused by the first test, before the subtraction
        // could go below zero.
        if (offsets[i] > uint64_t(size) || counts[i] > uint64_t(size) - offsets[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

// libjpeg-turbo here decodes 8-bit baseline, extended, progressive and
// arithmetic-coded frames; lossless and hierarchical ones and other
// precisions it refuses.
VariantReading jpegReading(const ByteReader& read)
{
    // Past the two-byte start-of-image marker, to where the first segment's marker stands.
    int64_t offset = 2;
    // Enough segments for any real file's metadata before its frame header.
    for (int segment = 0; segment < 4096; ++segment) {
        const std::string marker = read(offset, 4);
        if (marker.size() < 2 || uint8_t(marker[0]) != 0xFF) {
            return VariantReading::libvips;
        }
        const unsigned code = uint8_t(marker[1]);
        if (code == 0xFF) {
            // Several 0xFF bytes may precede a marker's code. Moving by one lets the last of them
            // serve as the prefix: FF FF C0 is read next as FF C0.
            ++offset; // fill byte
            continue;
        }
        // These markers (TEM and the restart markers) have no length field, so only their own two
        // bytes are skipped.
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
            offset += 2;
            continue;
        }
        // A scan, the end of the image or a cut segment before any frame header shows no variant,
        // so the file stays with libvips.
        if (marker.size() < 4 || code == 0xDA || code == 0xD9) {
            return VariantReading::libvips;
        }
        // C4, C8 and CC lie within the range of frame codes but are Huffman tables, a reserved
        // code and arithmetic conditioning.
        const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frame) {
            // The precision follows the marker and the length, two bytes each. If the file ends
            // before it, the frame's code alone decides.
            const std::string precision = read(offset + 4, 1);
            const bool readProcess = code == 0xC0 || code == 0xC1 || code == 0xC2 || code == 0xC9 || code == 0xCA;
            const bool unread = !readProcess || (precision.size() == 1 && uint8_t(precision[0]) != 8);
            return unread ? VariantReading::none : VariantReading::libvips;
        }
        // The length counts its own two bytes but not the marker's: FF E0 00 10 moves on by 2 + 16
        // = 18.
        offset += 2 + int64_t(uint8_t(marker[2]) << 8 | uint8_t(marker[3]));
    }
    return VariantReading::libvips;
}

// The image libvips reads first, against what libvips 8.14 and this libtiff
// refuse.
VariantReading tiffReading(int64_t size, const ByteReader& read)
{
    // Declared before the TIFF handle, so it is destroyed after it: TIFFClose may still call back
    // with this address.
    TIFFReader reader{&read, size};
    std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(),
                                                                             &TIFFOpenOptionsFree);
    if (!options) {
        return VariantReading::libvips;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quiet, nullptr);
    // The "m" in the mode turns memory mapping off, so all reading goes through readTIFF and the
    // two mapping callbacks can be null.
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFClientOpenExt("source", "rm", &reader, readTIFF, writeTIFF,
                                                                       seekTIFF, closeTIFF, sizeTIFF, nullptr, nullptr,
                                                                       options.get()),
                                                     &TIFFClose);
    if (!tiff) {
        return VariantReading::libvips;
    }
    uint16_t compression = COMPRESSION_NONE;
    uint16_t photometric = 0;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t bits = 1;
    uint16_t horizontal = 1;
    uint16_t vertical = 1;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    // Asked without a default, so a missing tag can be told from a stated value.
    const bool hasPhotometric = TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric) == 1;
    // ImageMagick reads subsampled YCbCr without turning it into RGB, which
    // libvips then refuses; old-style JPEG is left unread too.
    if (compression == COMPRESSION_OJPEG || !TIFFIsCODECConfigured(compression)) {
        return VariantReading::none;
    }
    if (hasPhotometric && photometric == PHOTOMETRIC_YCBCR && compression != COMPRESSION_JPEG) {
        // When the tag is missing, libtiff's default is 2 by 2, so such a file counts as
        // subsampled.
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_YCBCRSUBSAMPLING, &horizontal, &vertical);
        if (horizontal != 1 || vertical != 1) {
            return VariantReading::none;
        }
    }
    // Separate planes in tiles, or a depth between 8 and 16 such as 12.
    if ((TIFFIsTiled(tiff.get()) && planar == PLANARCONFIG_SEPARATE) || (bits > 8 && bits < 16 && bits % 8 != 0)) {
        // ImageMagick fills in what a cut file lacks: such a file stays
        // libvips', which refuses it.
        return dataFits(tiff.get(), size) ? VariantReading::imageMagick : VariantReading::libvips;
    }
    // Above 16 bits only whole bytes pass: 24 and 32 go to libvips, 20 gives none.
    return bits > 16 && bits % 8 != 0 ? VariantReading::none : VariantReading::libvips;
}

} // namespace detail

std::optional<std::string> unreadableVariant(const std::filesystem::path& file)
{
    namespace T = TypeIdentifier;
    using detail::VariantReading;
    // If the file cannot be opened the type is absent and equals neither constant, so `source` is
    // not dereferenced below.
    const auto source = detail::SourceFile::open(file);
    const auto type = source ? detail::typeOf(*source) : std::nullopt;
    if (type == T::jpeg && detail::jpegReading(detail::readerOf(*source)) == VariantReading::none) {
        return "JPEG";
    }
    if (type == T::tiff && detail::tiffReading(source->size(), detail::readerOf(*source)) == VariantReading::none) {
        return "TIFF";
    }
    return std::nullopt;
}

} // namespace DorvPlatform
