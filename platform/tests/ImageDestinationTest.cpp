// SPDX-License-Identifier: MIT
#include "platform/ImageDestination.h"

#include <fstream>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "ImageFixtures.h"
#include "platform/ImageSource.h"
#include "platform/TypeIdentifier.h"

namespace DorvPlatform {
namespace {

namespace F = DorvTestFixtures;
namespace T = TypeIdentifier;

// Builds packed rows of 4 bytes a pixel. Red, green and blue wrap at 256, while alpha climbs from
// 0 in the left column to 255 in the right one. Without alpha the fourth byte is 255 and the
// bitmap is marked as skipping it.
BitmapRef gradient(int64_t width, int64_t height, bool alpha)
{
    std::vector<uint8_t> pixels;
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) {
            // The max keeps a one-pixel-wide image from dividing by zero; its only column then
            // gets alpha 0. At width 9, column 1 gets 1 * 255 / 8 = 31.
            const uint8_t a = alpha ? uint8_t(x * 255 / std::max<int64_t>(1, width - 1)) : 255;
            pixels.insert(pixels.end(), {uint8_t(x * 7 % 256), uint8_t(y * 5 % 256), uint8_t((x + y) % 256), a});
        }
    }
    return Bitmap::make(width, height, alpha ? AlphaInfo::last : AlphaInfo::noneSkipLast, pixels);
}

// Gives no value both when the type cannot be created and when finalize fails, so a caller cannot
// tell the two apart. The quality is handed on as given, and both delays are left unset.
std::optional<std::vector<uint8_t>> encode(std::string_view type, const BitmapRef& image,
                                           std::optional<double> quality = std::nullopt)
{
    auto destination = ImageDestination::createWithData(type, 1);
    if (!destination)
        return std::nullopt;
    destination->addImage(image, {quality, std::nullopt, std::nullopt});
    if (!destination->finalize())
        return std::nullopt;
    return destination->data();
}

TEST(ImageDestination, WritesTheFiveTypes)
{
    const auto& types = writableTypeIdentifiers();
    for (auto type : {T::jpeg, T::png, T::heic, T::avif, T::gif}) {
        EXPECT_TRUE(types.contains(type)) << type;
    }
    // WebP must be absent from the list and also refused on creation, so the two answers agree. An
    // unknown type and a count of zero are refused at creation too, before any image is added.
    EXPECT_FALSE(types.contains(T::webp));
    EXPECT_FALSE(ImageDestination::createWithData(T::webp, 1));
    EXPECT_FALSE(ImageDestination::createWithData("public.bogus", 1));
    EXPECT_FALSE(ImageDestination::createWithData(T::png, 0));
}

// Each type decodes back (with libvips, not this layer) at the written size,
// with its alpha where the type keeps alpha.
TEST(ImageDestination, RoundTripsEveryType)
{
    F::TemporaryFolder folder;
    for (auto type : {T::jpeg, T::png, T::heic, T::avif, T::gif}) {
        for (bool alpha : {false, true}) {
            SCOPED_TRACE(std::string(type) + (alpha ? " alpha" : ""));
            // Both sides are odd, so output padded to an even size would show in the decoded width
            // or height.
            auto bytes = encode(type, gradient(101, 51, alpha), 0.8);
            ASSERT_TRUE(bytes);
            // The name has no extension, so the type found below has to come from the file's
            // bytes.
            auto file = folder / "out";
            // The stream is a temporary that closes at the end of this statement, so the file is
            // complete before its type is read.
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
            EXPECT_EQ(T::ofFile(file), std::string(type));
            vips::VImage decoded = vips::VImage::new_from_buffer(bytes->data(), bytes->size(), "");
            EXPECT_EQ(decoded.width(), 101);
            EXPECT_EQ(decoded.height(), 51);
            if (type != T::jpeg) {
                EXPECT_EQ(decoded.has_alpha(), alpha);
            }
        }
    }
}

// HEIC and AVIF sizes at the edges of what their encoders write: those
// within are written and read back at their size, those beyond are refused
// instead of giving a file with no image in it.
TEST(ImageDestination, HEIFSizesAreWrittenWhole)
{
    // Cases sit in pairs around each limit. For HEIC the short side matters too: 16384 x 32 is
    // written while 16384 x 2 is refused, and 4216 x 8 passes while 4217 x 31 does not.
    const struct {
        std::string_view type;
        int64_t width, height;
        bool writable;
    } cases[] = {
        {T::heic, 4216, 8, true},    {T::heic, 8, 4216, true},   {T::heic, 4217, 31, false}, {T::heic, 8192, 8, false},
        {T::heic, 8, 8192, false},   {T::heic, 16384, 2, false}, {T::heic, 70000, 2, false}, {T::heic, 16384, 32, true},
        {T::heic, 16385, 32, false}, {T::heic, 1, 1, true},      {T::heic, 33, 17, true},    {T::avif, 16384, 8, true},
        {T::avif, 8, 16385, false},  {T::avif, 70000, 2, false}, {T::avif, 1, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto longest = longestWritableSide(c.type, c.width, c.height);
        ASSERT_TRUE(longest);
        // Holds the predicted limit to the same table as the real encode below, so the two cannot
        // drift apart unnoticed.
        EXPECT_EQ(std::max(c.width, c.height) <= *longest, c.writable);
        const auto bytes = encode(c.type, gradient(c.width, c.height, false), 0.5);
        ASSERT_EQ(bytes.has_value(), c.writable);
        if (bytes) {
            const vips::VImage decoded = vips::VImage::new_from_buffer(bytes->data(), bytes->size(), "");
            EXPECT_EQ(decoded.width(), c.width);
            EXPECT_EQ(decoded.height(), c.height);
        }
    }
    // For JPEG there is no value at this size, so a caller has to test the result before
    // dereferencing it.
    EXPECT_FALSE(longestWritableSide(T::jpeg, 70000, 2));
}

TEST(ImageDestination, QualityChangesSizeMonotonically)
{
    for (auto type : {T::jpeg, T::heic, T::avif}) {
        SCOPED_TRACE(type);
        auto image = gradient(96, 64, false);
        auto low = encode(type, image, 0.2);
        auto middle = encode(type, image, 0.6);
        auto high = encode(type, image, 1.0);
        ASSERT_TRUE(low && middle && high);
        EXPECT_LT(low->size(), middle->size());
        EXPECT_LT(middle->size(), high->size());
    }
}

TEST(ImageDestination, AnimatedGIFKeepsFramesDelaysAndLoops)
{
    F::TemporaryFolder folder;
    // An unset loop count has to read back as unset, not as 0, which is a case of its own.
    struct Case {
        std::optional<int64_t> loopCount;
        std::optional<int64_t> readBack;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{5, 5}, Case{std::nullopt, std::nullopt}}) {
        auto destination = ImageDestination::createWithData(T::gif, 3);
        ASSERT_TRUE(destination);
        destination->setProperties({c.loopCount});
        // GIF stores delays in hundredths of a second. These are exactly 10, 5 and 25 of them, so
        // they come back without rounding.
        const double delays[] = {0.1, 0.05, 0.25};
        for (int i = 0; i < 3; ++i) {
            // Only the middle frame has alpha, so opaque and transparent frames are mixed in one
            // animation.
            destination->addImage(gradient(9, 5, i == 1), {std::nullopt, delays[i], delays[i]});
        }
        ASSERT_TRUE(destination->finalize());
        auto file = folder / "anim.gif";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(destination->data().data()),
                   std::streamsize(destination->data().size()));
        auto source = ImageSource::createWithURL(file);
        ASSERT_TRUE(source);
        ASSERT_EQ(source->count(), 3);
        EXPECT_EQ(source->properties()->gif->loopCount, c.readBack);
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(*source->propertiesAtIndex(i)->gif->unclampedDelayTime, delays[i]);
        }
    }
}

// A HEIC or AVIF still given its only reference is freed by the time the
// file is written, opaque or not, and encodes as one held elsewhere does.
TEST(ImageDestination, HEIFLetsTheOnlyReferenceGo)
{
    for (auto type : {T::heic, T::avif}) {
        for (bool alpha : {false, true}) {
            SCOPED_TRACE(std::string(type) + (alpha ? " alpha" : ""));
            // This reference outlives the encode, so the expected bytes come from a bitmap that
            // the destination cannot free.
            const BitmapRef kept = gradient(48, 120, alpha);
            const auto expected = encode(type, kept, 0.6);
            ASSERT_TRUE(expected);

            BitmapRef only = gradient(48, 120, alpha);
            // A weak pointer does not own the bitmap, so it expires once the last strong reference
            // is gone. The move below leaves the destination holding that reference.
            const std::weak_ptr<const Bitmap> watched = only;
            auto destination = ImageDestination::createWithData(type, 1);
            destination->addImage(std::move(only), {0.6, std::nullopt, std::nullopt});
            ASSERT_TRUE(destination->finalize());
            // The destination is still alive here, so the bitmap was let go during finalize or
            // before it, not by the destructor.
            EXPECT_TRUE(watched.expired());
            EXPECT_EQ(destination->data(), *expected);
        }
    }
}

// Adding an image reports nothing here; each mistake comes out as a false finalize. The cases are
// fewer images than announced, GIF frames of unequal size, two images in a JPEG and a null image.
TEST(ImageDestination, FinalizeFailures)
{
    auto missing = ImageDestination::createWithData(T::gif, 2);
    missing->addImage(gradient(4, 4, false), {});
    EXPECT_FALSE(missing->finalize());

    auto sizes = ImageDestination::createWithData(T::gif, 2);
    sizes->addImage(gradient(4, 4, false), {});
    sizes->addImage(gradient(5, 4, false), {});
    EXPECT_FALSE(sizes->finalize());

    auto several = ImageDestination::createWithData(T::jpeg, 2);
    several->addImage(gradient(4, 4, false), {});
    several->addImage(gradient(4, 4, false), {});
    EXPECT_FALSE(several->finalize());

    auto empty = ImageDestination::createWithData(T::png, 1);
    empty->addImage(nullptr, {});
    EXPECT_FALSE(empty->finalize());
}

} // namespace
} // namespace DorvPlatform
