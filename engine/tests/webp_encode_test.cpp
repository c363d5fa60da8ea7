// SPDX-License-Identifier: MIT
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/assertion.h"
#include "webp/webp_encode.h"

namespace {

// Sends small synthetic gradients through the WebP encoder and back through the decoder. Lossless
// output must match the source words wherever a pixel is visible, while lossy output must keep
// only the pixel count and opacity. Bad files, sizes and settings must surface as
// AssertionFailure.
std::vector<std::uint32_t> gradient(std::uint32_t w, std::uint32_t h, bool alpha)
{
    std::vector<std::uint32_t> px;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // Alpha rises from 0 in the first column to 255 in the last, so it needs a width of at
            // least 2. At width 37, column 1 already has 255 / 36 = 7, leaving only column 0 fully
            // transparent.
            const std::uint32_t a = alpha ? (x * 255 / (w - 1)) : 255;
            px.push_back((x * 7 & 0xff) | ((y * 5 & 0xff) << 8) | (((x + y) * 3 & 0xff) << 16) | (a << 24));
        }
    return px;
}

TEST(WebpEncodeTest, LosslessRoundTripsExactly)
{
    // Fully transparent pixels may lose their colour bytes; compare the rest.
    const auto src = gradient(37, 23, true);
    // The encoder consumes the vector it is given, so src stays behind for the comparison.
    auto copy = src;
    const auto file =
        dorvlib::webp::encode_still_owned(std::move(copy), 37, 23, dorvlib::webp::LibwebpConfig::lossless(100, 5));
    // A WebP file opens with a 12-byte RIFF header, so a real image must be longer.
    ASSERT_GT(file.size(), 12u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    const auto back = dorvlib::webp::decode_rgba(file, 37, 23);
    ASSERT_EQ(back.size(), src.size());
    for (std::size_t i = 0; i < src.size(); ++i) {
        if (src[i] >> 24 == 0)
            EXPECT_EQ(back[i] >> 24, 0u);
        else
            EXPECT_EQ(back[i], src[i]) << i;
    }
}

TEST(WebpEncodeTest, LossyKeepsTheSize)
{
    // Lossy coding may alter colours, so no colour bytes are compared.
    const auto src = gradient(40, 30, false);
    dorvlib::webp::Picture picture;
    dorvlib::webp::import_rgba(picture, src, 40, 30);
    const auto file = dorvlib::webp::encode_picture(picture, dorvlib::webp::LibwebpConfig::lossy(75));
    const auto back = dorvlib::webp::decode_rgba(file, 40, 30);
    EXPECT_EQ(back.size(), src.size());
    for (auto w : back)
        EXPECT_EQ(w >> 24, 255u);
}

TEST(WebpEncodeTest, FailuresAreAssertions)
{
    const std::vector<std::uint8_t> junk(64, 7);
    EXPECT_THROW(dorvlib::webp::decode_rgba(junk, 1, 1), dorvlib::AssertionFailure);

    const auto src = gradient(8, 8, false);
    auto copy = src;
    const auto file =
        dorvlib::webp::encode_still_owned(std::move(copy), 8, 8, dorvlib::webp::LibwebpConfig::lossless(100, 5));
    // The file itself is valid; only the expected height of 9 disagrees with its 8 rows.
    EXPECT_THROW(dorvlib::webp::decode_rgba(file, 8, 9), dorvlib::AssertionFailure);

    // Ten words cannot fill 4 x 4 = 16 pixels, so the count check fails before encoding starts.
    std::vector<std::uint32_t> short_words(10, 0xff000000u);
    EXPECT_THROW(
        dorvlib::webp::encode_still_owned(std::move(short_words), 4, 4, dorvlib::webp::LibwebpConfig::lossy(90)),
        dorvlib::AssertionFailure);
    // Caught by hand because the message is checked too: it must name the rejected settings.
    try {
        (void)dorvlib::webp::LibwebpConfig::lossless(100, 7);
        FAIL() << "method 7 is invalid";
    } catch (const dorvlib::AssertionFailure& e) {
        EXPECT_STREQ(e.what(), "invalid WebPConfig: lossless=1 quality=100 method=7");
    }
}

} // namespace
