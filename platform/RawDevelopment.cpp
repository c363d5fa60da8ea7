// SPDX-License-Identifier: MIT
#include "RawDevelopment.h"

#include <cstring>
#include <memory>

#include <libraw/libraw.h>

namespace DorvPlatform::detail {
namespace {

// Opens camera RAW data with LibRaw, from a path or from bytes in memory, and either reports what
// its headers state or develops it into packed 8-bit pixels. Both probes end in infoOf, which
// turns the null processor of a failed open into an absent result. Developing opens, unpacks,
// processes and makes the image in that order, as each stage works on what the one before left in
// the processor.
struct ProcessedImageDeleter {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};
using ProcessedImage = std::unique_ptr<libraw_processed_image_t, ProcessedImageDeleter>;

// LibRaw objects are large (hundreds of kilobytes): never on the stack.
std::unique_ptr<LibRaw> openRaw(const std::filesystem::path& file)
{
    auto processor = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    if (processor->open_file(file.c_str()) != LIBRAW_SUCCESS) {
        return nullptr;
    }
    return processor;
}

// The bytes must outlive the processor.
std::unique_ptr<LibRaw> openRaw(const SourceBytes& bytes)
{
    auto processor = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    // An empty source is refused before LibRaw sees it. The cast is there because open_buffer
    // takes a non-const pointer.
    if (bytes.size() == 0 ||
        processor->open_buffer(const_cast<uint8_t*>(bytes.data()), bytes.size()) != LIBRAW_SUCCESS) {
        return nullptr;
    }
    return processor;
}

std::optional<RawInfo> infoOf(const std::unique_ptr<LibRaw>& processor)
{
    if (!processor) {
        return std::nullopt;
    }
    const auto& data = processor->imgdata;
    RawInfo info;
    info.make = data.idata.make;
    info.isDNG = data.idata.dng_version != 0;
    info.knownMaker = data.idata.maker_index != LIBRAW_CAMERAMAKER_Unknown;
    info.width = data.sizes.width;
    info.height = data.sizes.height;
    // libraw opens some plain TIFFs as well; a camera RAW file names its
    // maker or is a DNG, and has a sensor image.
    if ((info.make.empty() && !info.isDNG) || info.width <= 0 || info.height <= 0 || data.idata.raw_count == 0) {
        return std::nullopt;
    }
    return info;
}

} // namespace

std::optional<RawInfo> probeRaw(const std::filesystem::path& file)
{
    // The processor is a temporary that lives until infoOf returns; RawInfo has its own copy of
    // the maker's name, so nothing in it points into LibRaw's memory.
    return infoOf(openRaw(file));
}

std::optional<RawInfo> probeRaw(const SourceBytes& bytes)
{
    return infoOf(openRaw(bytes));
}

std::optional<RawPixels> developRaw(const SourceBytes& bytes)
{
    auto processor = openRaw(bytes);
    if (!processor || processor->unpack() != LIBRAW_SUCCESS || processor->dcraw_process() != LIBRAW_SUCCESS) {
        return std::nullopt;
    }
    int status = LIBRAW_SUCCESS;
    // LibRaw allocates this image apart from the processor, so it is owned at once and the early
    // returns below free it.
    ProcessedImage image(processor->dcraw_make_mem_image(&status));
    if (!image || status != LIBRAW_SUCCESS || image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 ||
        (image->colors != 1 && image->colors != 3) || image->width == 0 || image->height == 0) {
        return std::nullopt;
    }
    RawPixels result;
    result.width = image->width;
    result.height = image->height;
    result.bands = image->colors;
    // Widened before multiplying, as the 16-bit sides would otherwise multiply as int: 60000 x
    // 40000 is already past 2^31 - 1.
    const size_t size = size_t(image->width) * image->height * image->colors;
    if (image->data_size < size) {
        return std::nullopt;
    }
    result.pixels.resize(size);
    std::memcpy(result.pixels.data(), image->data, size);
    return result;
}

} // namespace DorvPlatform::detail
