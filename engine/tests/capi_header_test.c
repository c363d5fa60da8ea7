/* SPDX-License-Identifier: MIT */
/* The public header as a C caller sees it, against the shared library. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "dorvlib.h"

/* These are settled at compile time and pin the layout a C caller reads. The 4-byte mode is
   followed by 4 bytes of padding, because the 64-bit byte count must start at 8. */
_Static_assert(sizeof(DorvlibArmSummary) == 32, "DorvlibArmSummary is 32 bytes");
_Static_assert(_Alignof(DorvlibArmSummary) == 8, "DorvlibArmSummary is 8-byte aligned");
_Static_assert(offsetof(DorvlibArmSummary, mode) == 0, "mode at 0");
_Static_assert(offsetof(DorvlibArmSummary, bytes) == 8, "bytes at 8");
_Static_assert(offsetof(DorvlibArmSummary, mean) == 16, "mean at 16");
_Static_assert(offsetof(DorvlibArmSummary, p95) == 24, "p95 at 24");
/* C leaves the size of an enum to the compiler, so the width of the codes is pinned as well. */
_Static_assert(sizeof(DorvlibStatus) == 4 && sizeof(DorvlibFormat) == 4 &&
                   sizeof(DorvlibArmMode) == 4,
               "codes are 32-bit");

static int failures = 0;

/* Records a failure and carries on, so one run reports them all; main turns the count into the
   exit code. */
static void expect(int ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

/* Exists to be assigned to the callback type, which checks the signature from C. */
static int32_t never_called(void* ctx, size_t index, uint8_t* dst, size_t dst_len,
                            uint16_t* delay)
{
    (void)ctx;
    (void)index;
    (void)dst;
    (void)dst_len;
    (void)delay;
    return 1;
}

/* Two 2 x 2 frames: red and green, then green and red. */
static int32_t two_frames(void* ctx, size_t index, uint8_t* dst, size_t dst_len,
                          uint16_t* delay)
{
    int* calls = (int*)ctx;
    ++*calls;
    /* Four pixels of 4 bytes. Any other length stops the encode with a non-zero return. */
    if (dst_len != 16) return 1;
    for (size_t p = 0; p < 4; ++p) {
        /* Even pixels are the left column. At index 0 they are red; at index 1 the comparison
           flips and the right column is red. */
        const int red = (p % 2 == 0) == (index == 0);
        dst[4 * p] = red ? 255 : 0;
        dst[4 * p + 1] = red ? 0 : 255;
        dst[4 * p + 2] = 0;
        dst[4 * p + 3] = 255;
    }
    *delay = 7;
    return 0;
}

int main(void)
{
    char text[16];
    /* Filling the buffer first means the comparison holds only if the call writes its own
       terminator. */
    memset(text, 'x', sizeof text);
    dorvlib_version(text, sizeof text);
    expect(strcmp(text, "0.0.12") == 0, "library version");

    memset(text, 'x', sizeof text);
    dorvlib_libwebp_version(text, sizeof text);
    expect(strcmp(text, EXPECTED_LIBWEBP_VERSION) == 0, "libwebp version");

    /* The handle types and the callback type are usable from C. */
    DorvlibFrameCallback cb = never_called;
    DorvlibStill* still = NULL;
    DorvlibAnimation* animation = NULL;
    DorvlibRemapper* remapper = NULL;
    const DorvlibArmSummary* arms = NULL;
    expect(cb != NULL && still == NULL && animation == NULL && remapper == NULL &&
               arms == NULL,
           "types");

    /* One real encode through the shared library. */
    {
        /* The last pixel has zero alpha, which a still PNG accepts. */
        const uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 0};
        size_t len = 0;
        expect(dorvlib_encode_still_format(DORVLIB_FORMAT_PNG, px, sizeof px, 2, 2, NULL, &still,
                                           NULL) == DORVLIB_STATUS_OK,
               "PNG encode");
        expect(still != NULL, "a handle");
        const uint8_t* bytes = dorvlib_still_bytes(still, &len);
        /* The length test comes first, so the comparison never reads past a short result. */
        expect(bytes != NULL && len > 8 && memcmp(bytes, "\x89PNG", 4) == 0, "PNG bytes");
        expect(dorvlib_still_arms(still, &arms) >= 1 && arms != NULL, "arms");
        /* Either PNG arm may win, so the test does not depend on which file scores better. */
        expect(dorvlib_still_mode(still) == DORVLIB_ARM_PNG_TRUECOLOR ||
                   dorvlib_still_mode(still) == DORVLIB_ARM_PNG_INDEXED,
               "PNG mode");
        dorvlib_still_free(still);
    }

    /* An animation through the frame callback. */
    {
        int calls = 0;
        size_t len = 0;
        expect(dorvlib_encode_gif_animation(2, 2, 2, 0, two_frames, &calls, &animation) ==
                   DORVLIB_STATUS_OK,
               "GIF animation encode");
        /* Two frames times two passes. */
        expect(calls == 4, "each frame pulled twice");
        const uint8_t* bytes = dorvlib_animation_bytes(animation, &len);
        /* A GIF ends with the trailer byte 0x3B, so a truncated file would fail here. The length
           test keeps len - 1 in range. */
        expect(bytes != NULL && len > 13 && memcmp(bytes, "GIF89a", 6) == 0 && bytes[len - 1] == 0x3B,
               "GIF bytes");
        dorvlib_animation_free(animation);
    }

    /* A remapper of two colours indexing one BGRX row. */
    {
        const uint32_t colors[2] = {0x000000u, 0xFFFFFFu};
        const uint8_t row[8] = {250, 250, 250, 0, 5, 5, 5, 0};
        /* 9 is no valid index in a two-colour palette, so an unwritten entry would show. */
        uint8_t dst[2] = {9, 9};
        const uint8_t* rgb = NULL;
        expect(dorvlib_remapper_new(colors, 2, 2, &remapper) == DORVLIB_STATUS_OK, "remapper");
        /* Entries take three bytes each, so rgb[3] is the first byte of the second, brighter
           entry. */
        expect(dorvlib_remapper_palette(remapper, &rgb) == 2 && rgb != NULL && rgb[0] == 0 &&
                   rgb[3] == 255,
               "remapper palette, darkest first");
        expect(dorvlib_remapper_index_frame(remapper, row, sizeof row, 2, 1, 8, 0, dst) ==
                   DORVLIB_STATUS_OK,
               "index frame");
        /* The row runs bright then dark, 250 then 5, so the indices are 1 then 0. */
        expect(dst[0] == 1 && dst[1] == 0, "indices");
        dorvlib_remapper_free(remapper);
    }

    if (failures == 0) puts("dorvlib.h works from C");
    return failures == 0 ? 0 : 1;
}
