// SPDX-License-Identifier: MIT
#include "png/png_writer.h"

#include <algorithm>
#include <limits>

#include "core/assertion.h"
#include "pixels/pixels.h"
#include "png/png_crc.h"
#include "solve/parallel.h"

namespace dorvlib::png {

namespace {

// Turns 32-bit pixels or palette indices into a complete PNG file held in memory. The entry points
// encode_indexed and encode_anchor prepare the bytes and a budget and call encode_png, which lays
// the rows out in a Plane, compresses them and wraps the stream with container. Budgets are given
// for the whole file while the compressor is limited by stream size, so the Plane's overhead is
// subtracted first. That overhead must match the bytes container writes around the IDAT data, or
// the limits go wrong.
constexpr std::uint64_t SIGNATURE_IHDR_IDAT_IEND = 8 + 25 + 12 + 12;
// Length, type and CRC take four bytes each. IHDR's 25 is this framing plus 13 data bytes, and the
// fixed part of a file comes to 57 bytes.
constexpr std::uint64_t CHUNK_FRAMING = 12;
constexpr int QUICK_LEVEL = 1;
constexpr int DEFAULT_LEVEL = 10;
constexpr int HARD_LEVEL = 12;
// Pixels per task when unpacking engine words into row bytes.
constexpr std::size_t PACK_CHUNK = std::size_t{1} << 16;

// Plane asks this when adding up the overhead and container when writing the file, so both agree
// on whether there is a tRNS chunk.
bool needs_trns(std::span<const std::uint8_t> alpha)
{
    return std::any_of(alpha.begin(), alpha.end(), [](std::uint8_t a) { return a != 255; });
}

std::uint8_t indexed_depth(std::size_t entries)
{
    if (entries <= 2)
        return 1;
    if (entries <= 4)
        return 2;
    // PNG has no 3-bit depth, so 5 to 16 entries share 4 bits; 17 entries already need 8.
    if (entries <= 16)
        return 4;
    return 8;
}

std::uint8_t color_type(ColorKind kind)
{
    // The enumerator values are not the PNG codes: Rgba is 2 in the enum but 6 in the file, so a
    // plain cast would write the wrong type.
    switch (kind) {
    case ColorKind::Grey:
        return 0;
    case ColorKind::Rgb:
        return 2;
    case ColorKind::Rgba:
        return 6;
    default:
        return 3;
    }
}

void append_u32be(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // PNG integers are big-endian: 258 is written as 00 00 01 02.
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// The smaller of two optional streams; `preferred` stays on equal sizes and
// a missing one does not count.
std::optional<Stream> smaller(std::optional<Stream> preferred, std::optional<Stream> other)
{
    if (!preferred)
        return other;
    if (!other)
        return preferred;
    return other->size() < preferred->size() ? std::move(other) : std::move(preferred);
}

} // namespace

Plane::Plane(ColorKind kind, std::span<const std::uint8_t> data, std::uint32_t width, std::uint32_t height,
             std::optional<PaletteView> palette)
    : data_(data), bytes_per_pixel_(png::bytes_per_pixel(kind))
{
    // Widened before the multiplication, so the product is formed in size_t and not in 32 bits.
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    if (kind != ColorKind::Indexed) {
        check(!palette, "palette belongs only to indexed PNG");
        check(data.size() == pixels * bytes_per_pixel_, "row stream length");
        bytes_per_row_ = static_cast<std::size_t>(width) * bytes_per_pixel_;
        overhead_ = SIGNATURE_IHDR_IDAT_IEND;
        return;
    }

    check(palette.has_value(), "indexed PNG needs a palette");
    check(palette->rgb.size() % 3 == 0, "palette RGB triples");
    const std::size_t entries = palette->rgb.size() / 3;
    check(entries >= 1 && entries <= 256, "PNG palette entry count");
    check(palette->alpha.size() == entries, "parallel palette alpha values");
    check(data.size() == pixels, "unpacked index stream length");

    bit_depth_ = indexed_depth(entries);
    // Four opaque entries give 57 + 12 + 12 = 81 bytes; if one of them is translucent, tRNS adds
    // 12 + 4 and makes it 97.
    overhead_ = SIGNATURE_IHDR_IDAT_IEND + CHUNK_FRAMING + 3 * entries;
    if (needs_trns(palette->alpha))
        overhead_ += CHUNK_FRAMING + entries;
    // packed_ stays empty on this path, so rows() hands out the caller's bytes.
    if (bit_depth_ == 8) {
        bytes_per_row_ = width;
        return;
    }

    const unsigned bits = bit_depth_;
    const unsigned per_byte = 8 / bits;
    // Rows begin on a byte boundary: 10 pixels at 2 bits are 20 bits and take 3 bytes.
    bytes_per_row_ = (static_cast<std::size_t>(width) * bits + 7) / 8;
    // The zero fill matters: pixels are ORed in, and the unused bits at the end of a row are not
    // written at all.
    std::vector<std::uint8_t> packed(bytes_per_row_ * height, 0);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* src = data.data() + y * width;
        std::uint8_t* dst = packed.data() + y * bytes_per_row_;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t index = src[x];
            // A larger index would spill into the bits of the neighbouring pixel.
            check((index >> bits) == 0, "index fits PNG bit depth");
            // The leftmost pixel goes into the highest bits. At 2 bits a byte holds 4 pixels, so x
            // = 1 is shifted by (4 - 1 - 1) * 2 = 4.
            const unsigned shift = (per_byte - 1 - static_cast<unsigned>(x % per_byte)) * bits;
            dst[x / per_byte] |= static_cast<std::uint8_t>(index << shift);
        }
    }
    packed_ = std::move(packed);
}

void chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data)
{
    check(type.size() == 4, "PNG chunk type is four bytes");
    check(data.size() <= 0x7FFFFFFFu, "PNG chunk length fits 31 bits");
    // The length field counts the data alone, without type or CRC.
    append_u32be(out, static_cast<std::uint32_t>(data.size()));
    const auto* type_bytes = reinterpret_cast<const std::uint8_t*>(type.data());
    out.insert(out.end(), type_bytes, type_bytes + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC starts from all ones, runs on from the type into the data and is inverted at the
    // end. The length is not covered.
    std::uint32_t crc = crc32::update(0xFFFFFFFFu, std::span(type_bytes, 4));
    crc = crc32::update(crc, data) ^ 0xFFFFFFFFu;
    append_u32be(out, crc);
}

std::vector<std::uint8_t> container(ColorKind kind, std::uint8_t bit_depth, std::uint32_t width, std::uint32_t height,
                                    std::optional<PaletteView> palette, std::span<const std::uint8_t> zlib_stream)
{
    std::vector<std::uint8_t> out{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // Room for both palette chunks is reserved even if tRNS is then left out, so the appends below
    // need no reallocation.
    out.reserve(SIGNATURE_IHDR_IDAT_IEND + zlib_stream.size() +
                (palette ? 2 * CHUNK_FRAMING + palette->rgb.size() + palette->alpha.size() : 0));
    std::vector<std::uint8_t> ihdr;
    append_u32be(ihdr, width);
    append_u32be(ihdr, height);
    // After depth and colour type come compression method, filter method and interlacing, all 0.
    ihdr.insert(ihdr.end(), {bit_depth, color_type(kind), 0, 0, 0});
    chunk(out, "IHDR", ihdr);
    // PNG requires PLTE before tRNS and both before IDAT, so this order is fixed.
    if (kind == ColorKind::Indexed && palette) {
        chunk(out, "PLTE", palette->rgb);
        if (needs_trns(palette->alpha))
            chunk(out, "tRNS", palette->alpha);
    }
    chunk(out, "IDAT", zlib_stream);
    chunk(out, "IEND", {});
    return out;
}

std::optional<std::vector<std::uint8_t>> encode_png(ColorKind kind, std::span<const std::uint8_t> data,
                                                    std::uint32_t width, std::uint32_t height,
                                                    std::optional<PaletteView> palette, Budget budget)
{
    const Plane plane(kind, data, width, height, palette);
    const std::uint64_t overhead = plane.overhead();
    // A target below the overhead becomes an allowance of 0 and encoding goes on, because the
    // target is soft. A ceiling below the overhead ends the call at once, which also keeps the
    // unsigned subtraction from wrapping.
    std::optional<std::uint64_t> allowance;
    if (budget.target)
        allowance = *budget.target < overhead ? 0 : *budget.target - overhead;
    std::optional<std::uint64_t> limit;
    if (budget.ceiling) {
        if (*budget.ceiling < overhead)
            return std::nullopt;
        limit = *budget.ceiling - overhead;
    }

    const auto rows = plane.rows();
    const auto bpr = plane.bytes_per_row();
    const auto bpp = plane.bytes_per_pixel();
    const bool full_depth = plane.bit_depth() == 8;
    // Unfiltered rows, still bound by the hard limit; indexed images use this as the cheap first
    // try and, below 8 bits, as the sole strategy.
    const auto fixed_none = [&](int level) {
        return deflate_strategy_at_level(rows, bpr, bpp, FIXED, FilterNone, level, limit);
    };

    std::optional<Stream> stream;
    // Grey and RGB images come here even with a target, which has no effect on them.
    if (kind != ColorKind::Indexed || (full_depth && !allowance)) {
        stream = choose_deflate_at_level(rows, bpr, bpp, kind, DEFAULT_LEVEL, limit);
    } else if (!allowance) {
        stream = fixed_none(DEFAULT_LEVEL);
    } else {
        auto quick = fixed_none(QUICK_LEVEL);
        // A quick stream within the allowance is accepted without trying for a smaller one.
        if (quick && quick->size() <= *allowance) {
            stream = std::move(quick);
        } else if (full_depth) {
            // The quick stream still competes: it is used if it is strictly smaller or if no
            // listed strategy fits the limit.
            stream = smaller(choose_deflate_at_level(rows, bpr, bpp, kind, DEFAULT_LEVEL, limit), std::move(quick));
        } else {
            // Packed rows are retried unfiltered at the highest level; the quick stream stays on
            // equal sizes.
            stream = smaller(std::move(quick), fixed_none(HARD_LEVEL));
        }
    }
    if (!stream)
        return std::nullopt;
    return container(kind, plane.bit_depth(), width, height, palette, *stream);
}

std::vector<std::uint8_t> encode_indexed(std::span<const std::uint8_t> indices, std::uint32_t width,
                                         std::uint32_t height, std::span<const std::uint32_t> palette,
                                         std::uint8_t budget_kind, std::optional<std::uint64_t> ceiling)
{
    check(budget_kind <= 2, "PNG budget kind is 0, 1 or 2");
    check(budget_kind == 0 || ceiling.has_value(), "PNG budget kinds 1 and 2 carry a ceiling");
    const auto rgb = pixels::palette_rgb(palette);
    std::vector<std::uint8_t> alpha;
    alpha.reserve(palette.size());
    for (const auto word : palette)
        alpha.push_back(static_cast<std::uint8_t>(word >> 24));
    // The view borrows rgb and alpha, which must live until the last encode below.
    const PaletteView view{rgb, alpha};

    const auto produced = [](std::optional<std::vector<std::uint8_t>> file) {
        check(file.has_value(), "an encode without a ceiling always produces bytes");
        return std::move(*file);
    };

    if (budget_kind == 0)
        return produced(encode_png(ColorKind::Indexed, indices, width, height, view, {}));
    const std::uint64_t c = *ceiling;
    if (budget_kind == 1) {
        // Takes 85% rounded down without computing c * 85, which could overflow. For c = 250 this
        // is 2 * 85 + 50 * 85 / 100 = 170 + 42 = 212. It is passed as a target with no ceiling, so
        // a file comes back even when it is missed.
        const std::uint64_t target = c / 100 * 85 + c % 100 * 85 / 100;
        return produced(encode_png(ColorKind::Indexed, indices, width, height, view, {target, std::nullopt}));
    }

    auto first = produced(encode_png(ColorKind::Indexed, indices, width, height, view, {}));
    const Plane plane(ColorKind::Indexed, indices, width, height, view);
    // Testing c against the overhead first keeps the subtraction below from wrapping. Packed
    // images are not retried.
    if (first.size() > c && plane.bit_depth() == 8 && c >= plane.overhead()) {
        // The stream limit is the ceiling minus the overhead, so a retry that succeeds gives a
        // file within the ceiling; otherwise the oversized first file is returned.
        const auto retry = choose_deflate_at_level(plane.rows(), plane.bytes_per_row(), plane.bytes_per_pixel(),
                                                   ColorKind::Indexed, HARD_LEVEL, c - plane.overhead());
        if (retry)
            return container(ColorKind::Indexed, 8, width, height, view, *retry);
    }
    return first;
}

std::optional<std::vector<std::uint8_t>> encode_anchor(std::span<const std::uint32_t> pixels, std::uint32_t width,
                                                       std::uint32_t height, std::uint8_t budget_kind,
                                                       std::optional<std::uint64_t> ceiling)
{
    check(budget_kind <= 2, "PNG budget kind is 0, 1 or 2");
    check(budget_kind == 0 || ceiling.has_value(), "PNG budget kinds 1 and 2 carry a ceiling");
    const bool translucent =
        std::any_of(pixels.begin(), pixels.end(), [](std::uint32_t w) { return (w >> 24) != 0xff; });
    // The colour bytes are compared with the low one, red. Translucent images skip this test,
    // since they become RGBA even when grey.
    const bool grey = !translucent && std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t w) {
        const auto r = w & 0xff;
        return ((w >> 8) & 0xff) == r && ((w >> 16) & 0xff) == r;
    });
    const ColorKind kind = translucent ? ColorKind::Rgba : grey ? ColorKind::Grey : ColorKind::Rgb;
    const std::uint32_t channels = bytes_per_pixel(kind);

    std::vector<std::uint8_t> data(pixels.size() * channels);
    // Chunks can run in parallel because each writes its own range, starting at begin * channels.
    // Shifting by 8 * k emits R, G, B, A in turn; grey keeps just the red byte, and RGB drops
    // alpha.
    solve::for_chunks(pixels.size(), PACK_CHUNK, [&](std::size_t begin, std::size_t end) {
        std::uint8_t* out = data.data() + begin * channels;
        for (std::size_t i = begin; i < end; ++i)
            for (std::uint32_t k = 0; k < channels; ++k)
                *out++ = static_cast<std::uint8_t>(pixels[i] >> (8 * k));
    });

    // A cheap trial before the costly encode: if one level 1 adaptive stream does not fit twice
    // the ceiling, the image is given up.
    if (budget_kind == 2) {
        const Plane plane(kind, data, width, height, std::nullopt);
        const std::uint64_t c = *ceiling;
        // Saturates, since doubling 2^63 or more would wrap round to a small limit.
        const std::uint64_t doubled = c >= (std::uint64_t{1} << 63) ? std::numeric_limits<std::uint64_t>::max() : 2 * c;
        if (doubled < plane.overhead())
            return std::nullopt;
        if (!deflate_strategy_at_level(plane.rows(), plane.bytes_per_row(), plane.bytes_per_pixel(), ADAPTIVE, 0,
                                       QUICK_LEVEL, doubled - plane.overhead()))
            return std::nullopt;
    }
    Budget budget;
    // Unlike in encode_indexed, kinds 1 and 2 both set a hard ceiling here, so the result can be
    // none.
    if (budget_kind != 0)
        budget.ceiling = ceiling;
    return encode_png(kind, data, width, height, std::nullopt, budget);
}

} // namespace dorvlib::png
