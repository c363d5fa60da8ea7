// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "capi/boundary.h"
#include "core/uninit_vector.h"
#include "dorvlib.h"
#include "plane/plane.h"
#include "solve/parallel.h"

// A solved palette and the same palette as packed R, G, B bytes.
struct DorvlibRemapper {
    dorvlib::plane::PlaneRemapper remapper;
    // Filled once in dorvlib_remapper_new and kept in the handle, so dorvlib_remapper_palette can
    // lend a pointer that stays valid until the handle is freed.
    std::vector<std::uint8_t> rgb;
};

namespace dorvlib::capi {
using DorvlibRemapper = ::DorvlibRemapper;
}

namespace {

using dorvlib::plane::PlaneError;

// Pixels per task when converting the caller's layout.
constexpr std::size_t CONVERT_CHUNK = std::size_t{1} << 16;

DorvlibStatus status_of(PlaneError error)
{
    // Every plane error other than Solve is reported as an invalid argument.
    return error == PlaneError::Solve ? DORVLIB_STATUS_SOLVE_FAILED : DORVLIB_STATUS_INVALID_ARGUMENT;
}

} // namespace

extern "C" {

DorvlibStatus dorvlib_remapper_new(const std::uint32_t* colors, std::size_t n, std::uint32_t k, DorvlibRemapper** out)
{
    if (colors == nullptr || out == nullptr)
        return DORVLIB_STATUS_NULL_ARGUMENT;
    *out = nullptr;
    // At most 256 colours keeps each palette position within the single byte that an index takes
    // in dst.
    if (n < 1 || n > std::numeric_limits<std::uint32_t>::max() || k < 1 || k > 256)
        return DORVLIB_STATUS_INVALID_ARGUMENT;
    return dorvlib::capi::guarded([&]() -> DorvlibStatus {
        // 0x??RRGGBB becomes the opaque engine word R | G << 8 | B << 16.
        dorv_core::UninitVector<std::uint32_t> samples(n);
        // The chunks together assign every sample before the solve reads them, and each task
        // writes only its own range.
        dorvlib::solve::for_chunks(n, CONVERT_CHUNK, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                const std::uint32_t c = colors[i];
                // Red and blue swap places while green stays: 0x00112233 becomes 0xFF332211. The
                // caller's top byte is dropped.
                samples[i] = 0xFF000000u | ((c >> 16) & 0xFFu) | (c & 0xFF00u) | ((c & 0xFFu) << 16);
            }
        });
        auto solved = dorvlib::plane::PlaneRemapper::solve_samples(samples, k);
        if (!solved)
            return status_of(solved.error());
        auto handle = std::make_unique<DorvlibRemapper>(DorvlibRemapper{std::move(*solved), {}});
        // Unpacks from the lowest byte up, so the word 0xFF332211 gives the bytes 0x11, 0x22,
        // 0x33. The palette is read through the handle because solved has been moved from.
        for (const std::uint32_t word : handle->remapper.palette()) {
            handle->rgb.push_back(static_cast<std::uint8_t>(word & 0xFFu));
            handle->rgb.push_back(static_cast<std::uint8_t>((word >> 8) & 0xFFu));
            handle->rgb.push_back(static_cast<std::uint8_t>((word >> 16) & 0xFFu));
        }
        *out = handle.release();
        return DORVLIB_STATUS_OK;
    });
}

std::size_t dorvlib_remapper_palette(const DorvlibRemapper* handle, const std::uint8_t** rgb)
{
    if (handle == nullptr)
        return 0;
    // Callers that want only the number of colours may pass null. The pointer is borrowed from the
    // handle and must not be freed on its own.
    if (rgb != nullptr)
        *rgb = handle->rgb.data();
    return handle->rgb.size() / 3;
}

DorvlibStatus dorvlib_remapper_index_frame(const DorvlibRemapper* handle, const std::uint8_t* px, std::size_t len,
                                           std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                                           std::uint32_t dither, std::uint8_t* dst)
{
    if (handle == nullptr || px == nullptr || dst == nullptr)
        return DORVLIB_STATUS_NULL_ARGUMENT;
    // All in 64 bits: with 32-bit sides and stride these products overflow
    // a 32-bit (and on their own any narrower) size. Since width * 4 is at
    // most stride, (height - 1) * stride + width * 4 is below 2^64.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    // Refusing an empty frame here keeps height - 1 from wrapping around below and CONVERT_CHUNK /
    // width from dividing by zero.
    if (pixels == 0)
        return DORVLIB_STATUS_INVALID_ARGUMENT;
    const std::uint64_t row_bytes = std::uint64_t{width} * 4;
    if (stride < row_bytes)
        return DORVLIB_STATUS_INVALID_ARGUMENT;
    // The last row needs only its pixels, not its padding: width 2, height 3 and stride 12 need 2
    // * 12 + 8 = 32 bytes, not 36.
    const std::uint64_t needed = std::uint64_t{height - 1} * stride + row_bytes;
    if (std::uint64_t{len} < needed)
        return DORVLIB_STATUS_INVALID_ARGUMENT;
    return dorvlib::capi::guarded([&]() -> DorvlibStatus {
        // Four bytes per word must fit the signed address range, and the cast below must not cut
        // the count short on a 32-bit size. The throw gives the caller the same status as
        // exhausted memory.
        if (pixels > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) / 4)
            throw std::bad_alloc();
        dorv_core::UninitVector<std::uint32_t> frame(static_cast<std::size_t>(pixels));
        // Each task gets whole rows of about CONVERT_CHUNK pixels: 65 rows at width 1000. At width
        // 100000 the division gives 0, which is raised to one row.
        const std::size_t band = std::max<std::size_t>(1, CONVERT_CHUNK / width);
        dorvlib::solve::for_chunks(height, band, [&](std::size_t first, std::size_t last) {
            for (std::size_t y = first; y < last; ++y) {
                const std::uint8_t* row = px + y * std::size_t{stride};
                std::uint32_t* words = frame.data() + y * width;
                for (std::size_t x = 0; x < width; ++x) {
                    const std::uint8_t* p = row + 4 * x;
                    // The input bytes run blue, green, red, so 0x33, 0x22, 0x11 become 0xFF332211,
                    // the same layout the palette was solved in. The fourth byte is ignored and
                    // every pixel counts as opaque.
                    words[x] = 0xFF000000u | p[2] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[0]} << 16);
                }
            }
        });
        // Any non-zero dither selects dithering; the engine's method byte
        // would read every value but 1 as exact.
        const dorvlib::plane::PlaneMethod method =
            dither != 0 ? dorvlib::plane::PlaneMethod::Dithered : dorvlib::plane::PlaneMethod::Exact;
        const auto indices = handle->remapper.indices(frame, width, height, method);
        if (!indices)
            return status_of(indices.error());
        // dst is written only after indexing has succeeded, so a failed call leaves it as it was.
        // No destination length is passed; the caller must provide room for all indices.
        std::copy(indices->begin(), indices->end(), dst);
        return DORVLIB_STATUS_OK;
    });
}

void dorvlib_remapper_free(DorvlibRemapper* handle)
{
    // Also ends the palette bytes lent by dorvlib_remapper_palette. Deleting null does nothing.
    delete handle;
}

} // extern "C"
