/* SPDX-License-Identifier: MIT */
/*
 * dorvlib: automatic-quality still encoding (WebP, PNG, GIF), animated GIF
 * encoding and palette remapping of frames, behind fifteen C functions.
 *
 * Conventions shared by every function:
 * - Pixels are 8-bit RGBA, four bytes a pixel in the order R, G, B, A, rows
 *   top to bottom with no padding, colour not premultiplied by alpha.
 * - Every encoding and remapper entry returns a DorvlibStatus. Its argument
 *   checks run in the order the function's comment lists them; the first one
 *   that fails decides the status.
 * - Results are opaque handles. They never change after they are made, may be
 *   read from any thread, must be freed exactly once with the free function
 *   of their kind and not read after. Pointers returned by accessors point
 *   into the handle and stay valid until it is freed.
 * - On every status other than DORVLIB_STATUS_OK no handle exists and nothing
 *   needs freeing.
 * - Every function may be called from several threads at once. Each call
 *   blocks until its work is done; heavy stages run on a thread pool shared
 *   by the process, and results do not depend on its size.
 */
#ifndef DORVLIB_H
#define DORVLIB_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define DORVLIB_API __attribute__((visibility("default")))
#else
#define DORVLIB_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status of an encoding or remapper call. */
typedef uint32_t DorvlibStatus;
enum {
    /* Success: the out-parameter holds a new handle (or, for
     * dorvlib_remapper_index_frame, the indices were written). */
    DORVLIB_STATUS_OK = 0,
    /* A required pointer argument is NULL. */
    DORVLIB_STATUS_NULL_ARGUMENT = 1,
    /* An argument is invalid (format code, length, dimensions, counts, loop
     * count, stride), a frame's delay is missing or changed, or the frame
     * callback asked to stop. */
    DORVLIB_STATUS_INVALID_ARGUMENT = 2,
    /* A byte ceiling was given and no candidate encoding fits under it
     * (still encoding only). */
    DORVLIB_STATUS_OVER_BUDGET = 3,
    /* The palette solver failed. */
    DORVLIB_STATUS_SOLVE_FAILED = 4,
    /* An internal failure (a broken invariant, a failed libwebp call, memory
     * exhausted) was caught; nothing the call made survives. */
    DORVLIB_STATUS_INTERNAL = 5,
    /* The image has transparency a GIF cannot hold (still GIF: some alpha in
     * 1..254; animated GIF: any alpha other than 255). */
    DORVLIB_STATUS_TRANSPARENCY = 6
};

/* Still format code. Any other value is DORVLIB_STATUS_INVALID_ARGUMENT. */
typedef uint32_t DorvlibFormat;
enum { DORVLIB_FORMAT_WEBP = 0, DORVLIB_FORMAT_PNG = 1, DORVLIB_FORMAT_GIF = 2 };

/* One candidate encoding (arm) of a still bake-off. */
typedef uint32_t DorvlibArmMode;
enum {
    /* WebP lossless of the image remapped exactly to a solved 256-colour
     * palette. */
    DORVLIB_ARM_WEBP_PALETTE_EXACT = 0,
    DORVLIB_ARM_WEBP_LOSSY_75 = 1,
    DORVLIB_ARM_WEBP_LOSSY_90 = 2,
    /* WebP lossless of the image remapped to the 256-colour palette with
     * scalar blue-noise dithering. */
    DORVLIB_ARM_WEBP_PALETTE_DITHERED = 3,
    DORVLIB_ARM_PNG_TRUECOLOR = 4,
    /* PNG indexed with a solved palette of up to 256 colours. */
    DORVLIB_ARM_PNG_INDEXED = 5,
    /* GIF remapped exactly to a solved palette of 256, 128, 64 colours. */
    DORVLIB_ARM_GIF_EXACT_256 = 6,
    DORVLIB_ARM_GIF_EXACT_128 = 7,
    DORVLIB_ARM_GIF_EXACT_64 = 8,
    /* GIF with paired blue-noise dithering to a solved palette of 256, 128,
     * 64 colours. */
    DORVLIB_ARM_GIF_DITHERED_256 = 9,
    DORVLIB_ARM_GIF_DITHERED_128 = 10,
    DORVLIB_ARM_GIF_DITHERED_64 = 11
};

/*
 * One arm of a finished bake-off: 32 bytes, 8-byte aligned. Offsets: mode 0,
 * padding 4 (unspecified content), bytes 8, mean 16, p95 24.
 */
typedef struct DorvlibArmSummary {
    DorvlibArmMode mode;
    uint32_t padding;
    /* Byte size of the arm's encoded file. */
    uint64_t bytes;
    /* Mean CIEDE2000 colour difference of the arm against the source. */
    double mean;
    /* 95th percentile of the CIEDE2000 colour difference. */
    double p95;
} DorvlibArmSummary;

/* The result of a still encode: the winning file, the arm summaries of the
 * final selection round and the winning mode. */
typedef struct DorvlibStill DorvlibStill;

/* The bytes of an animated GIF file. */
typedef struct DorvlibAnimation DorvlibAnimation;

/* A palette solved from sample colours, used to index frames. */
typedef struct DorvlibRemapper DorvlibRemapper;

/*
 * Frame source of an animated GIF encode. Each call must write frame `index`
 * into dst as RGBA bytes (dst_len = width * height * 4), store the frame's
 * delay in hundredths of a second into *delay (0 on entry) and return 0; any
 * non-zero return stops the encode with DORVLIB_STATUS_INVALID_ARGUMENT.
 * dst is one buffer reused for every call and holds what the previous call
 * left in it (zeros before the first). The engine calls it on the thread that
 * called dorvlib_encode_gif_animation, never concurrently, for index 0 ..
 * frames - 1 in a first pass and again in a second pass, which must give the
 * same pixels and delays (a changed delay is DORVLIB_STATUS_INVALID_ARGUMENT).
 * ctx is the caller's pointer, passed unchanged.
 */
typedef int32_t (*DorvlibFrameCallback)(void* ctx, size_t index, uint8_t* dst, size_t dst_len, uint16_t* delay);

/*
 * Encodes one still in `format` several ways and keeps the most faithful
 * candidate by CIEDE2000 (near-equal fidelity goes to the smaller file).
 * px holds len bytes, len / 4 pixels, which must be width * height.
 * ceiling, when not NULL, is a byte ceiling read once; NULL means none.
 * Checks, in order:
 *  1. format above 2 -> DORVLIB_STATUS_INVALID_ARGUMENT, nothing written.
 *  2. px or out NULL -> DORVLIB_STATUS_NULL_ARGUMENT, nothing written.
 *  3. NULL is stored through out.
 *  4. len not a multiple of 4 -> DORVLIB_STATUS_INVALID_ARGUMENT.
 * Then the encode, whose failures are:
 *  - DORVLIB_STATUS_INVALID_ARGUMENT: width * height is 0 or not len / 4, or
 *    a side above the format's limit (WebP 16383, GIF 65535, PNG none);
 *  - DORVLIB_STATUS_OVER_BUDGET: no candidate fits the ceiling; the smallest
 *    candidate's byte size is stored through smallest when it is not NULL
 *    (no other status writes through smallest);
 *  - DORVLIB_STATUS_TRANSPARENCY: a GIF with some alpha in 1..254;
 *  - DORVLIB_STATUS_SOLVE_FAILED, DORVLIB_STATUS_INTERNAL.
 * On DORVLIB_STATUS_OK a new handle is stored through out; the caller frees
 * it with dorvlib_still_free.
 */
DORVLIB_API DorvlibStatus dorvlib_encode_still_format(DorvlibFormat format, const uint8_t* px, size_t len,
                                                      uint32_t width, uint32_t height, const uint64_t* ceiling,
                                                      DorvlibStill** out, uint64_t* smallest);

/* dorvlib_encode_still_format with DORVLIB_FORMAT_WEBP. */
DORVLIB_API DorvlibStatus dorvlib_encode_still(const uint8_t* px, size_t len, uint32_t width, uint32_t height,
                                               const uint64_t* ceiling, DorvlibStill** out, uint64_t* smallest);

/*
 * The encoded file of a still. NULL handle: returns NULL and writes nothing
 * through len. Otherwise stores the byte count through len when len is not
 * NULL and returns the bytes, owned by the handle.
 */
DORVLIB_API const uint8_t* dorvlib_still_bytes(const DorvlibStill* handle, size_t* len);

/*
 * The arm summaries of a still, one per arm of the final selection round in
 * the order the arms were produced. NULL handle: returns 0 and writes nothing
 * through arms. Otherwise stores the address of the first summary (owned by
 * the handle) through arms when arms is not NULL and returns their number.
 */
DORVLIB_API size_t dorvlib_still_arms(const DorvlibStill* handle, const DorvlibArmSummary** arms);

/* The winning arm's mode. handle must not be NULL (it is not checked). */
DORVLIB_API DorvlibArmMode dorvlib_still_mode(const DorvlibStill* handle);

/* Frees the bytes, the summaries and the handle. NULL does nothing. */
DORVLIB_API void dorvlib_still_free(DorvlibStill* handle);

/*
 * Encodes an animated GIF of `frames` frames of width x height pixels, each
 * frame with its own palette, reading frames through cb (see
 * DorvlibFrameCallback). Checks, in order:
 *  1. out NULL -> DORVLIB_STATUS_NULL_ARGUMENT.
 *  2. NULL is stored through out.
 *  3. cb NULL -> DORVLIB_STATUS_NULL_ARGUMENT (ctx may be NULL).
 *  4. loop outside -1 .. 65535 -> DORVLIB_STATUS_INVALID_ARGUMENT. -1 writes
 *     no loop extension; 0 .. 65535 is the loop count written (0 = forever).
 *  5. width or height outside 1 .. 65535, or frames outside
 *     1 .. 893088553556502 -> DORVLIB_STATUS_INVALID_ARGUMENT, before the
 *     first callback.
 * Other failures: DORVLIB_STATUS_INVALID_ARGUMENT (a zero or changed delay,
 * a callback that returned non-zero), DORVLIB_STATUS_TRANSPARENCY (any alpha
 * other than 255), DORVLIB_STATUS_SOLVE_FAILED, DORVLIB_STATUS_INTERNAL.
 * On DORVLIB_STATUS_OK a new handle is stored through out; the caller frees
 * it with dorvlib_animation_free.
 */
DORVLIB_API DorvlibStatus dorvlib_encode_gif_animation(uint32_t width, uint32_t height, size_t frames, int32_t loop,
                                                       DorvlibFrameCallback cb, void* ctx, DorvlibAnimation** out);

/*
 * The GIF file of an animation. Stores 0 through len first when len is not
 * NULL; NULL handle: returns NULL. Otherwise stores the byte count through
 * len and returns the bytes, owned by the handle.
 */
DORVLIB_API const uint8_t* dorvlib_animation_bytes(const DorvlibAnimation* handle, size_t* len);

/* Frees the bytes and the handle. NULL does nothing. */
DORVLIB_API void dorvlib_animation_free(DorvlibAnimation* handle);

/*
 * Solves a palette of at most k entries from n sample colours, words
 * 0x??RRGGBB (the top byte is ignored; every colour is taken as opaque).
 * Checks, in order:
 *  1. colors or out NULL -> DORVLIB_STATUS_NULL_ARGUMENT, nothing written.
 *  2. NULL is stored through out.
 *  3. n outside 1 .. 4294967295 or k outside 1 .. 256
 *     -> DORVLIB_STATUS_INVALID_ARGUMENT.
 * Other failures: DORVLIB_STATUS_INVALID_ARGUMENT, DORVLIB_STATUS_SOLVE_FAILED,
 * DORVLIB_STATUS_INTERNAL. On DORVLIB_STATUS_OK a new handle is stored through
 * out; the caller frees it with dorvlib_remapper_free.
 */
DORVLIB_API DorvlibStatus dorvlib_remapper_new(const uint32_t* colors, size_t n, uint32_t k, DorvlibRemapper** out);

/*
 * The remapper's palette as packed R, G, B bytes, three an entry, darkest
 * first. NULL handle: returns 0 and writes nothing through rgb. Otherwise
 * stores the address of the bytes (owned by the handle) through rgb when rgb
 * is not NULL and returns the number of entries.
 */
DORVLIB_API size_t dorvlib_remapper_palette(const DorvlibRemapper* handle, const uint8_t** rgb);

/*
 * Writes width * height palette indices (one byte each, rows top to bottom,
 * no padding) of a frame into dst, which must hold that many bytes. The frame
 * is rows of 4-byte pixels B, G, R, X starting every `stride` bytes; X is
 * ignored and every pixel is opaque. dither non-zero dithers, zero maps each
 * pixel to its nearest entry. Checks, in order:
 *  1. handle, px or dst NULL -> DORVLIB_STATUS_NULL_ARGUMENT.
 *  2. width * height is 0 -> DORVLIB_STATUS_INVALID_ARGUMENT.
 *  3. stride below width * 4 -> DORVLIB_STATUS_INVALID_ARGUMENT.
 *  4. len below (height - 1) * stride + width * 4
 *     -> DORVLIB_STATUS_INVALID_ARGUMENT.
 * Other failures: DORVLIB_STATUS_INVALID_ARGUMENT, DORVLIB_STATUS_SOLVE_FAILED,
 * DORVLIB_STATUS_INTERNAL; dst is written only on DORVLIB_STATUS_OK.
 */
DORVLIB_API DorvlibStatus dorvlib_remapper_index_frame(const DorvlibRemapper* handle, const uint8_t* px, size_t len,
                                                       uint32_t width, uint32_t height, uint32_t stride,
                                                       uint32_t dither, uint8_t* dst);

/* Frees the palette and the handle. NULL does nothing. */
DORVLIB_API void dorvlib_remapper_free(DorvlibRemapper* handle);

/*
 * Copies the library's version text "0.0.12": when dst is not NULL and cap is
 * not 0, its first min(cap - 1, 6) bytes and a terminating NUL. Otherwise
 * does nothing.
 */
DORVLIB_API void dorvlib_version(char* dst, size_t cap);

/*
 * Copies the version of the linked WebP encoder as "major.minor.revision"
 * (for example "1.2.4"): when dst is not NULL and cap is not 0, its first
 * min(cap - 1, length) bytes and a terminating NUL. Otherwise does nothing.
 * A non-empty text means the engine is usable.
 */
DORVLIB_API void dorvlib_libwebp_version(char* dst, size_t cap);

#ifdef __cplusplus
}
#endif

#endif /* DORVLIB_H */
