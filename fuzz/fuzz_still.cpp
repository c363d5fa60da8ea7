// SPDX-License-Identifier: MIT
// The still entry: any format code, size and pixels, and a ceiling.
#include "dorvlib.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    const DorvlibFormat format = data[0] % 4; // 3 is refused
    const uint32_t width = 1 + data[1] % 48;
    const uint32_t height = 1 + data[2] % 48;
    const bool withCeiling = data[3] & 1;
    const uint64_t ceiling = uint64_t(data[4]) << (data[5] % 16);
    data += 6;
    size -= 6;
    // The length may disagree with the size: that is one of the checks.
    const size_t len = size & ~size_t{3};
    DorvlibStill* out = nullptr;
    uint64_t smallest = 0;
    const DorvlibStatus status =
        dorvlib_encode_still_format(format, len ? data : reinterpret_cast<const uint8_t*>(""), len, width, height,
                                    withCeiling ? &ceiling : nullptr, &out, &smallest);
    if (status == DORVLIB_STATUS_OK) {
        size_t bytes = 0;
        const uint8_t* file = dorvlib_still_bytes(out, &bytes);
        if (file == nullptr || bytes == 0)
            __builtin_trap();
        const DorvlibArmSummary* arms = nullptr;
        (void)dorvlib_still_arms(out, &arms);
        (void)dorvlib_still_mode(out);
    } else if (out != nullptr) {
        __builtin_trap(); // no handle without success
    }
    dorvlib_still_free(out);
    return 0;
}
