// SPDX-License-Identifier: MIT
// The remapper: a palette solved from sample colours, then one frame of BGRX
// pixels indexed with any stride and dither choice.
#include "dorvlib.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    const uint32_t k = data[0] + 1u; // 257 is refused
    const size_t n = 1 + data[1] % 64;
    const uint32_t width = data[2] % 40;
    const uint32_t height = data[3] % 40;
    // Some strides are too short; never one that wraps around.
    const uint32_t stride = uint32_t(std::max<int64_t>(0, int64_t(width) * 4 + data[4] % 8 - 2));
    const uint32_t dither = data[5] % 3; // 2 is refused
    data += 8;
    size -= 8;
    std::vector<uint32_t> colors(n);
    for (size_t i = 0; i < n && size > 0; ++i)
        std::memcpy(&colors[i], data + (i * 4) % size, std::min<size_t>(4, size - (i * 4) % size));
    DorvlibRemapper* remapper = nullptr;
    if (dorvlib_remapper_new(colors.data(), n, k, &remapper) != DORVLIB_STATUS_OK) {
        if (remapper != nullptr)
            __builtin_trap();
        return 0;
    }
    const uint8_t* rgb = nullptr;
    const size_t entries = dorvlib_remapper_palette(remapper, &rgb);
    if (entries == 0 || entries > 256)
        __builtin_trap();
    const size_t needed = height == 0 ? 0 : size_t(height - 1) * stride + size_t(width) * 4;
    std::vector<uint8_t> frame(needed + 1);
    for (size_t i = 0; i < frame.size() && size > 0; ++i)
        frame[i] = data[i % size];
    std::vector<uint8_t> indices(size_t(width) * height + 1);
    const DorvlibStatus status =
        dorvlib_remapper_index_frame(remapper, frame.data(), needed, width, height, stride, dither, indices.data());
    if (status == DORVLIB_STATUS_OK) {
        for (size_t i = 0; i < size_t(width) * height; ++i) {
            if (indices[i] >= entries)
                __builtin_trap();
        }
    }
    dorvlib_remapper_free(remapper);
    return 0;
}
