// SPDX-License-Identifier: MIT
#include "png_reader.h"

#include <png.h>

#include <cstring>
#include <memory>

namespace dorv_test {

namespace {

// Decodes PNG bytes from memory with libpng and, separately, splits a file into its chunks.
// read_png gives libpng a Source to read from and the DecodedPng as its error pointer. read_from
// copies bytes and moves the position on, while on_error stores the message and jumps back to the
// setjmp in read_png. png_chunks works without libpng and reports the stored CRCs without checking
// them.
struct Source {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

void read_from(png_structp png, png_bytep out, png_size_t want)
{
    auto* src = static_cast<Source*>(png_get_io_ptr(png));
    // at never passes the end, so the subtraction cannot wrap. png_error does not return, so the
    // copy below is not reached with too few bytes.
    if (want > src->bytes.size() - src->at)
        png_error(png, "read past the end of the data");
    std::memcpy(out, src->bytes.data() + src->at, want);
    src->at += want;
}

void on_error(png_structp png, png_const_charp message)
{
    auto* result = static_cast<DecodedPng*>(png_get_error_ptr(png));
    // libpng requires that an error handler does not return, so the text is copied before the
    // jump.
    result->error = message;
    png_longjmp(png, 1);
}

// Warnings are dropped, so a file that causes nothing worse still counts as ok.
void on_warning(png_structp, png_const_charp) {}

std::uint32_t be32(const std::uint8_t* p)
{
    // Widening before the shift keeps a first byte of 0x80 or more out of the sign bit of int.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

} // namespace

DecodedPng read_png(std::span<const std::uint8_t> bytes)
{
    // Everything libpng's longjmp can cross lives on the heap, made before setjmp.
    auto result = std::make_unique<DecodedPng>();
    auto src = std::make_unique<Source>(Source{bytes});
    auto rows = std::make_unique<std::vector<png_bytep>>();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, result.get(), on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        result->error = "libpng setup failed";
        return std::move(*result);
    }
    // The first return is 0; an error comes back here with 1. png, info and the owning pointers
    // are not changed after this line, so they still hold their values then.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        result->ok = false;
        return std::move(*result);
    }
    png_set_read_fn(png, src.get(), read_from);
    png_read_info(png, info);
    result->width = png_get_image_width(png, info);
    result->height = png_get_image_height(png, info);
    result->bit_depth = png_get_bit_depth(png, info);
    result->color_type = png_get_color_type(png, info);
    png_colorp plte = nullptr;
    int entries = 0;
    // The entries belong to png, so they are copied before it is destroyed.
    if (png_get_PLTE(png, info, &plte, &entries) & PNG_INFO_PLTE) {
        for (int i = 0; i < entries; ++i)
            result->palette_rgb.insert(result->palette_rgb.end(), {plte[i].red, plte[i].green, plte[i].blue});
    }
    png_bytep trans = nullptr;
    int trans_count = 0;
    if (png_get_tRNS(png, info, &trans, &trans_count, nullptr) & PNG_INFO_tRNS)
        result->trns.assign(trans, trans + trans_count);
    // Packed samples are spread to one byte each without scaling: a 4-bit 15 stays 15. bit_depth
    // keeps the depth of the file.
    if (result->bit_depth < 8)
        png_set_packing(png);
    png_read_update_info(png, info);
    result->channels = png_get_channels(png, info);
    // The row size is valid for unpacked samples only after the update above. For 29 pixels at 1
    // bit it is 29 bytes, where the packed size would be 4.
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    // The buffer gets its full size before row pointers into it are taken, since growing it later
    // would leave them dangling.
    result->samples.resize(row_bytes * result->height);
    for (std::uint32_t y = 0; y < result->height; ++y)
        rows->push_back(result->samples.data() + y * row_bytes);
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    result->ok = true;
    return std::move(*result);
}

std::vector<PngChunk> png_chunks(std::span<const std::uint8_t> bytes)
{
    static constexpr std::uint8_t SIGNATURE[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<PngChunk> chunks;
    if (bytes.size() < 8 || std::memcmp(bytes.data(), SIGNATURE, 8) != 0)
        return {};
    std::size_t at = 8;
    while (at < bytes.size()) {
        // Length, type and CRC take 12 bytes, the smallest possible chunk. With that known, the
        // subtraction in the next check cannot wrap.
        if (bytes.size() - at < 12)
            return {};
        const std::uint32_t length = be32(bytes.data() + at);
        if (bytes.size() - at - 12 < length)
            return {};
        PngChunk c;
        c.type.assign(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        c.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        c.crc = be32(bytes.data() + at + 8 + length);
        chunks.push_back(std::move(c));
        at += 12 + length;
    }
    return chunks;
}

} // namespace dorv_test
