// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <webp/encode.h>

namespace dorvlib::webp {

// A WebPConfig that libwebp has validated.
struct LibwebpConfig {
    WebPConfig config;

    // The default preset at quality q, then lossless with method m.
    static LibwebpConfig lossless(float quality, int method);
    // The default preset at quality q, nothing else changed.
    static LibwebpConfig lossy(float quality);
};

// Owns one initialised WebPPicture and frees it on every path.
class Picture {
public:
    Picture();
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    WebPPicture* get() { return &picture_; }

private:
    WebPPicture picture_;
};

// Engine words (bytes R, G, B, A) imported as an ARGB picture of
// width x height; the word count must be width * height.
void import_rgba(Picture& picture, std::span<const std::uint32_t> words, std::uint32_t width, std::uint32_t height);

// Encodes the picture into a memory writer and returns the file bytes; the
// picture's pixels are freed before returning.
std::vector<std::uint8_t> encode_picture(Picture& picture, const LibwebpConfig& config);

// Encodes width x height engine words, which the call takes over and frees
// before encoding.
std::vector<std::uint8_t> encode_still_owned(std::vector<std::uint32_t>&& words, std::uint32_t width,
                                             std::uint32_t height, const LibwebpConfig& config);

// Decodes a WebP file to engine words; the decoded size must be
// width x height.
std::vector<std::uint32_t> decode_rgba(std::span<const std::uint8_t> file, std::uint32_t width, std::uint32_t height);

} // namespace dorvlib::webp
