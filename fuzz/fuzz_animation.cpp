// SPDX-License-Identifier: MIT
// The animation entry: frames and delays pulled from the input, including
// callbacks that stop, change a delay between the passes or vary pixels.
#include "dorvlib.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct Source {
    const uint8_t* data;
    size_t size;
    int calls = 0;
};

int32_t frame(void* ctx, size_t index, uint8_t* dst, size_t dstLen, uint16_t* delay)
{
    auto* s = static_cast<Source*>(ctx);
    ++s->calls;
    if (s->size == 0)
        return 0;
    // Each frame reads the input from its own offset, wrapping around.
    const size_t start = (index * 131) % s->size;
    for (size_t i = 0; i < dstLen; ++i)
        dst[i] = s->data[(start + i) % s->size];
    *delay = uint16_t(s->data[start] % 8);
    return s->data[start] == 0xEE ? 1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const uint32_t width = data[0] % 33; // 0 is refused
    const uint32_t height = data[1] % 33;
    const size_t frames = data[2] % 9;                  // 0 is refused
    const int32_t loop = int32_t(data[3]) * 300 - 1000; // some refused
    Source source{data + 5, size - 5};
    DorvlibAnimation* out = nullptr;
    const DorvlibStatus status = dorvlib_encode_gif_animation(width, height, frames, loop, frame, &source, &out);
    if (status == DORVLIB_STATUS_OK) {
        size_t bytes = 0;
        if (dorvlib_animation_bytes(out, &bytes) == nullptr || bytes == 0)
            __builtin_trap();
    } else if (out != nullptr) {
        __builtin_trap();
    }
    dorvlib_animation_free(out);
    return 0;
}
