// SPDX-License-Identifier: MIT
#include "platform/Bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace DorvPlatform {
namespace {

// Checks bitmap creation, the memory behind unfilled pixels, and drawing through contexts. A
// context draws into a buffer the test itself holds, so most results are read straight from that
// buffer, while makeImage hands back a packed picture. Expected colours are exact bytes, so a
// change in how compositing rounds shows up here.
TEST(Bitmap, MakeChecksSizes)
{
    // At four bytes a pixel, 2 x 1 needs exactly 8 bytes. Zero width is refused even though its
    // empty storage would match.
    EXPECT_NE(Bitmap::make(2, 1, AlphaInfo::last, std::vector<uint8_t>(8)), nullptr);
    EXPECT_EQ(Bitmap::make(2, 1, AlphaInfo::last, std::vector<uint8_t>(7)), nullptr);
    EXPECT_EQ(Bitmap::make(0, 1, AlphaInfo::last, PixelBytes()), nullptr);
    EXPECT_TRUE(hasAlpha(AlphaInfo::premultipliedLast));
    EXPECT_TRUE(hasAlpha(AlphaInfo::last));
    EXPECT_FALSE(hasAlpha(AlphaInfo::noneSkipLast));
}

// Whole pages of `bytes` that are resident.
size_t residentPages(const PixelBytes& bytes)
{
    const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
    // The start rounds up and the end down, which leaves out edge pages shared with other data and
    // gives mincore the aligned address it requires. With 4096-byte pages, data at 5000 is counted
    // from 8192.
    const uintptr_t start = (uintptr_t(bytes.data()) + page - 1) / page * page;
    const uintptr_t end = (uintptr_t(bytes.data()) + bytes.size()) / page * page;
    std::vector<unsigned char> resident((end - start) / page);
    // A failed query returns a count that breaks both expectations in the caller rather than
    // passing as zero.
    if (::mincore(reinterpret_cast<void*>(start), end - start, resident.data()) != 0)
        return SIZE_MAX;
    // Only the lowest bit of mincore's answer means resident; the others are not to be relied on.
    return size_t(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
}

TEST(Bitmap, UnfilledPixelsStayUnresidentUntilWritten)
{
    // Large enough to be fresh pages of its own.
    PixelBytes bytes(size_t(64) << 20);
    // Holds only while the sized constructor leaves the bytes unwritten, as zeroing them would
    // touch the pages.
    EXPECT_EQ(residentPages(bytes), 0u);
    std::fill(bytes.begin(), bytes.begin() + (size_t(1) << 20), uint8_t(7));
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, 1 MiB is 256 pages; the extra one allows for a start that is not page
    // aligned.
    EXPECT_LE(residentPages(bytes), (size_t(1) << 20) / page + 1);
    EXPECT_EQ(PixelBytes(3, 9), PixelBytes({9, 9, 9}));
}

TEST(BitmapContext, RefusesBadLayouts)
{
    std::vector<uint8_t> buffer(16);
    // In turn: straight alpha is no layout to draw into, 7 bytes cannot hold a row of two pixels,
    // and three rows of 8 need 24 bytes where 16 are given.
    EXPECT_FALSE(BitmapContext::create(buffer, 2, 2, 8, AlphaInfo::last));
    EXPECT_FALSE(BitmapContext::create(buffer, 2, 2, 7, AlphaInfo::premultipliedLast));
    EXPECT_FALSE(BitmapContext::create(buffer, 2, 3, 8, AlphaInfo::premultipliedLast));
    EXPECT_TRUE(BitmapContext::create(buffer, 2, 2, 8, AlphaInfo::noneSkipLast));
}

// Straight, premultiplied and opaque sources composited over white in an
// opaque context, and copied into a premultiplied one.
TEST(BitmapContext, DrawsSourceOver)
{
    struct Case {
        AlphaInfo layout;
        std::vector<uint8_t> pixel;
        std::vector<uint8_t> overWhite;
        std::vector<uint8_t> intoClear;
    };
    // For red 200 at alpha 128: premultiplied it is 200 * 128 / 255, about 100, and white adds the
    // remaining 127, giving 227.
    const Case cases[] = {
        {AlphaInfo::last, {200, 0, 100, 0}, {255, 255, 255, 255}, {0, 0, 0, 0}},
        {AlphaInfo::last, {200, 0, 100, 128}, {227, 127, 177, 255}, {100, 0, 50, 128}},
        {AlphaInfo::premultipliedLast, {100, 0, 50, 128}, {227, 127, 177, 255}, {100, 0, 50, 128}},
        {AlphaInfo::noneSkipLast, {10, 20, 30, 255}, {10, 20, 30, 255}, {10, 20, 30, 255}},
    };
    for (const auto& c : cases) {
        auto image = Bitmap::make(1, 1, c.layout, c.pixel);
        std::vector<uint8_t> opaque(4, 0);
        auto white = BitmapContext::create(opaque, 1, 1, 4, AlphaInfo::noneSkipLast);
        ASSERT_TRUE(white);
        white->fill({1, 1, 1, 1});
        white->draw(*image);
        EXPECT_EQ(opaque, c.overWhite);
        EXPECT_EQ(white->makeImage()->alphaInfo, AlphaInfo::noneSkipLast);

        // Starting from zeros shows the premultiplied source unchanged, since nothing lies beneath
        // it.
        std::vector<uint8_t> clear(4, 0);
        auto premultiplied = BitmapContext::create(clear, 1, 1, 4, AlphaInfo::premultipliedLast);
        premultiplied->draw(*image);
        EXPECT_EQ(clear, c.intoClear);
    }
}

TEST(BitmapContext, MakeImagePacksRowsAndClipsDrawing)
{
    // Two pixels take 8 of the 12 bytes in a row, leaving 4 of padding; the value 7 reveals any
    // write there.
    std::vector<uint8_t> buffer(2 * 12, 7);
    auto context = BitmapContext::create(buffer, 2, 2, 12, AlphaInfo::premultipliedLast);
    ASSERT_TRUE(context);
    context->fill({0, 0, 0, 0});
    auto big = Bitmap::make(3, 3, AlphaInfo::noneSkipLast, std::vector<uint8_t>(36, 255));
    context->draw(*big);
    EXPECT_EQ(buffer[8], 7); // padding past the row is left alone
    auto image = context->makeImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 2);
    // 2 x 2 x 4 = 16 bytes: the padding is dropped, and a 7 among them would mean it was copied.
    EXPECT_EQ(image->pixels, PixelBytes(16, 255));
}

} // namespace
} // namespace DorvPlatform
