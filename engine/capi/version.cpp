// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstring>
#include <string_view>

#include <webp/encode.h>

#include "dorvlib.h"

namespace {

// Reports version strings to C callers. Both exported functions build their text and pass it to
// copy_text, which writes at most cap bytes including the terminator, cuts longer text short and
// leaves a null or zero-sized destination untouched.
void copy_text(std::string_view text, char* dst, std::size_t cap) noexcept
{
    if (dst == nullptr || cap == 0)
        return;
    const std::size_t n = std::min(cap - 1, text.size());
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

} // namespace

extern "C" {

void dorvlib_version(char* dst, std::size_t cap)
{
    copy_text("0.0.12", dst, cap);
}

void dorvlib_libwebp_version(char* dst, std::size_t cap)
{
    // 0xMMmmrr; at most 11 characters, so the text fits a fixed buffer and
    // this function cannot fail.
    const unsigned v = static_cast<unsigned>(WebPGetEncoderVersion());
    char text[16];
    char* p = text;
    const unsigned parts[3] = {(v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff};
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            *p++ = '.';
        char digits[3];
        // A part is at most 255, so three digits suffice. Division yields the lowest digit first,
        // so 120 is stored as 0, 2, 1 and read back in reverse; the do-while still writes one
        // digit for 0.
        int n = 0;
        unsigned part = parts[i];
        do {
            digits[n++] = static_cast<char>('0' + part % 10);
            part /= 10;
        } while (part != 0);
        while (n > 0)
            *p++ = digits[--n];
    }
    copy_text(std::string_view(text, static_cast<std::size_t>(p - text)), dst, cap);
}

} // extern "C"
