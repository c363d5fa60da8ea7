// SPDX-License-Identifier: MIT
#include "webp/webp_encode.h"

#include <cstring>
#include <sstream>
#include <string>

#include <webp/decode.h>

#include "core/assertion.h"

namespace dorvlib::webp {
namespace {

// Wraps libwebp's still-image encoder and decoder so that failures become assertions and buffers
// are released by destructors. A configuration starts from the default preset and is validated
// before use. Pixels are imported into a Picture, encoded into a growing memory buffer and copied
// out as a byte vector. Decoding checks the size in the file before writing any pixel.
LibwebpConfig preset(float quality)
{
    LibwebpConfig c;
    // The header's inline initialiser passes this header's ABI version.
    check(WebPConfigPreset(&c.config, WEBP_PRESET_DEFAULT, quality) != 0, "WebPConfigInit failed");
    return c;
}

void validate(const LibwebpConfig& c)
{
    if (WebPValidateConfig(&c.config) == 0) {
        std::ostringstream text;
        text << "invalid WebPConfig: lossless=" << c.config.lossless << " quality=" << c.config.quality
             << " method=" << c.config.method;
        assertion_failed(text.str());
    }
}

// Has the signature libwebp expects of a writer callback. WebPMemoryWrite appends to the
// WebPMemoryWriter found in the picture's custom_ptr, so that pointer must be set before encoding.
int memory_write(const std::uint8_t* data, std::size_t size, const WebPPicture* picture)
{
    return WebPMemoryWrite(data, size, picture);
}

// Clears the writer's buffer on every path.
class MemoryWriter {
public:
    MemoryWriter() { WebPMemoryWriterInit(&writer_); }
    ~MemoryWriter() { WebPMemoryWriterClear(&writer_); }
    // A copy would hold the same buffer pointer, and both destructors would free it.
    MemoryWriter(const MemoryWriter&) = delete;
    MemoryWriter& operator=(const MemoryWriter&) = delete;
    WebPMemoryWriter* get() { return &writer_; }

private:
    WebPMemoryWriter writer_;
};

} // namespace

LibwebpConfig LibwebpConfig::lossless(float quality, int method)
{
    // The preset fills every field, so it has to run before the overrides; validation comes last
    // so that it sees the final values.
    LibwebpConfig c = preset(quality);
    c.config.lossless = 1;
    c.config.quality = quality;
    c.config.method = method;
    validate(c);
    return c;
}

LibwebpConfig LibwebpConfig::lossy(float quality)
{
    LibwebpConfig c = preset(quality);
    validate(c);
    return c;
}

Picture::Picture()
{
    std::memset(&picture_, 0, sizeof picture_);
    check(WebPPictureInit(&picture_) != 0, "WebPPictureInit failed");
}

Picture::~Picture()
{
    // Releases the pixel memory libwebp allocated; the structure itself is a member of this
    // object.
    WebPPictureFree(&picture_);
}

void import_rgba(Picture& picture, std::span<const std::uint32_t> words, std::uint32_t width, std::uint32_t height)
{
    // The product is widened to 64 bits first. In 32 bits, 65536 * 4 * 65536 would wrap to 0 and
    // match an empty span.
    check(static_cast<std::uint64_t>(words.size()) * 4 == static_cast<std::uint64_t>(width) * 4 * height,
          "WebP pixel count must be width * height");
    WebPPicture* p = picture.get();
    // The ARGB flag and the dimensions must be set before the import, which uses them to choose
    // the sample format and allocate the planes.
    p->use_argb = 1;
    p->width = static_cast<int>(width);
    p->height = static_cast<int>(height);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(words.data());
    check(WebPPictureImportRGBA(p, bytes, static_cast<int>(width * 4)) != 0, "WebPPictureImportRGBA failed");
}

std::vector<std::uint8_t> encode_picture(Picture& picture, const LibwebpConfig& config)
{
    MemoryWriter writer;
    WebPPicture* p = picture.get();
    p->writer = memory_write;
    // Points at a local object, so it is valid only during this call; each encode installs its own
    // writer.
    p->custom_ptr = writer.get();
    // On failure the exception unwinds through writer, which frees any partial output.
    if (WebPEncode(&config.config, p) == 0) {
        assertion_failed("WebPEncode failed: error code " + std::to_string(static_cast<int>(p->error_code)));
    }
    const WebPMemoryWriter* w = writer.get();
    // Copied out here because the writer's buffer is freed when this function returns.
    std::vector<std::uint8_t> file(w->mem, w->mem + w->size);
    // The pixels are no longer needed; the destructor's second free is a no-op.
    WebPPictureFree(p);
    return file;
}

std::vector<std::uint8_t> encode_still_owned(std::vector<std::uint32_t>&& words, std::uint32_t width,
                                             std::uint32_t height, const LibwebpConfig& config)
{
    // An rvalue reference alone moves nothing. Taking the vector into a local lets this function
    // decide when the memory is released.
    std::vector<std::uint32_t> owned = std::move(words);
    check(static_cast<std::uint64_t>(owned.size()) == static_cast<std::uint64_t>(width) * height,
          "WebP pixel count must be width * height");
    Picture picture;
    import_rgba(picture, owned, width, height);
    // The picture holds its own copy now.
    std::vector<std::uint32_t>().swap(owned);
    return encode_picture(picture, config);
}

std::vector<std::uint32_t> decode_rgba(std::span<const std::uint8_t> file, std::uint32_t width, std::uint32_t height)
{
    int w = 0;
    int h = 0;
    // Reads only the header, so a damaged or foreign file is refused before the pixel buffer is
    // allocated.
    check(WebPGetInfo(file.data(), file.size(), &w, &h) != 0, "WebPGetInfo failed");
    // Both sides are compared as 64-bit signed values, so a large unsigned size cannot match a
    // negative int.
    check(static_cast<std::int64_t>(w) == width && static_cast<std::int64_t>(h) == height,
          "decoded WebP size must match the image");
    // Decoded straight into the words: no second full-size buffer.
    std::vector<std::uint32_t> words(static_cast<std::size_t>(width) * height);
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    // The buffer size and stride are in bytes, four per pixel: a width of 40 gives a stride of
    // 160. A null result means that decoding failed.
    check(WebPDecodeRGBAInto(file.data(), file.size(), reinterpret_cast<std::uint8_t*>(words.data()), words.size() * 4,
                             static_cast<int>(stride)) != nullptr,
          "WebPDecodeRGBA failed");
    return words;
}

} // namespace dorvlib::webp
