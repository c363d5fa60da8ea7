// SPDX-License-Identifier: MIT
#include "platform/ReadOnceImage.h"

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "platform/VipsConvert.h"
#include "platform/VipsRuntime.h"

namespace DorvPlatform {
namespace {

using vips::VImage;

// Tall enough that libvips reads it in several strips, on several threads.
BitmapRef pattern(AlphaInfo layout, int64_t width = 97, int64_t height = 1031)
{
    std::vector<uint8_t> pixels(size_t(width * height * 4));
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const uint8_t alpha = layout == AlphaInfo::noneSkipLast ? 255 : uint8_t(i / 4 % 251);
        pixels[i] = std::min(alpha, uint8_t(i * 3 % 256));
        pixels[i + 1] = std::min(alpha, uint8_t(i / 7 % 256));
        pixels[i + 2] = std::min(alpha, uint8_t(i / 4 % 199));
        pixels[i + 3] = alpha;
    }
    return Bitmap::make(width, height, layout, std::move(pixels));
}

std::vector<uint8_t> pixelsOf(const VImage& image)
{
    size_t size = 0;
    const std::unique_ptr<void, decltype(&g_free)> memory(image.write_to_memory(&size), &g_free);
    const auto* bytes = static_cast<const uint8_t*>(memory.get());
    return std::vector<uint8_t>(bytes, bytes + size);
}

// Every row read once gives the straight form's pixels and lets the bitmap
// go while the image lives; a second read fails instead of reading the
// freed pixels.
TEST(ReadOnceImage, ReadsTheStraightFormThenLetsTheBitmapGo)
{
    ASSERT_TRUE(detail::ensureVips());
    for (AlphaInfo layout : {AlphaInfo::noneSkipLast, AlphaInfo::premultipliedLast, AlphaInfo::last}) {
        SCOPED_TRACE(int(layout));
        BitmapRef bitmap = pattern(layout);
        const std::vector<uint8_t> expected = pixelsOf(detail::straightFormOf(*bitmap));
        const std::weak_ptr<const Bitmap> watched = bitmap;
        const VImage image = detail::straightFormReadOnce(std::move(bitmap));
        EXPECT_FALSE(watched.expired());
        EXPECT_EQ(pixelsOf(image), expected);
        EXPECT_TRUE(watched.expired());
        EXPECT_THROW(pixelsOf(image), vips::VError);
    }
}

// Reads of some rows, or of narrower areas, keep the bitmap until every row
// has been read whole.
TEST(ReadOnceImage, KeepsTheBitmapUntilEveryRowIsRead)
{
    ASSERT_TRUE(detail::ensureVips());
    BitmapRef bitmap = pattern(AlphaInfo::noneSkipLast);
    const std::vector<uint8_t> expected = pixelsOf(detail::straightFormOf(*bitmap));
    const std::weak_ptr<const Bitmap> watched = bitmap;
    const VImage image = detail::straightFormReadOnce(bitmap);

    pixelsOf(image.extract_area(0, 0, image.width(), 100));
    pixelsOf(image.extract_area(1, 0, image.width() - 1, image.height()));
    bitmap.reset();
    EXPECT_FALSE(watched.expired());

    EXPECT_EQ(pixelsOf(image), expected);
    EXPECT_TRUE(watched.expired());
}

// Dropped unread, the image lets the bitmap go with it.
TEST(ReadOnceImage, ClosingUnreadLetsTheBitmapGo)
{
    ASSERT_TRUE(detail::ensureVips());
    BitmapRef bitmap = pattern(AlphaInfo::last);
    const std::weak_ptr<const Bitmap> watched = bitmap;
    {
        const VImage image = detail::straightFormReadOnce(std::move(bitmap));
        EXPECT_EQ(image.bands(), 4);
    }
    EXPECT_TRUE(watched.expired());
}

} // namespace
} // namespace DorvPlatform
