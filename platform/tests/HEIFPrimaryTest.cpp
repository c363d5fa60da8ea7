// SPDX-License-Identifier: MIT
// A HEIF file of several top-level images is read as its primary image,
// wherever that image stands among the others.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HEIFFixtures.h"
#include "ImageFixtures.h"
#include "platform/ImageSource.h"
#include "platform/StillImage.h"
#include "platform/TypeIdentifier.h"

namespace DorvPlatform {
namespace {

namespace F = DorvTestFixtures;

// The colour of the bitmap's middle pixel is the image's colour, within
// what lossy coding moves it.
void expectColour(const BitmapRef& bitmap, const F::HEIFImage& image)
{
    // A fatal assertion returns from this helper only. It keeps a null bitmap from being read
    // below, but the calling test carries on with its next line.
    ASSERT_NE(bitmap, nullptr);
    // The offset is counted in bytes, with whole rows first and then 4 bytes a pixel. For the 24 x
    // 16 image this is row 8, column 12, so 8 * bytesPerRow() + 48.
    const uint8_t* middle =
        bitmap->pixels.data() + size_t(bitmap->height / 2) * bitmap->bytesPerRow() + size_t(bitmap->width / 2) * 4;
    EXPECT_NEAR(middle[0], image.red, 12);
    EXPECT_NEAR(middle[1], image.green, 12);
    EXPECT_NEAR(middle[2], image.blue, 12);
}

TEST(HEIFPrimary, FilesOfSeveralImagesReadAsTheirPrimary)
{
    // The three images differ in size as well as in colour, so picking the wrong one shows in the
    // width and height checks and again in the middle pixel.
    const F::HEIFImage red{24, 16, 230, 20, 20};
    const F::HEIFImage blue{40, 32, 20, 20, 230};
    const F::HEIFImage green{16, 24, 20, 200, 20};
    // The primary stands second, first and last in turn, so a reader that takes the first or the
    // last image of the file fails at least one case.
    const struct {
        std::string name;
        std::vector<F::HEIFImage> images;
        size_t primary;
    } cases[] = {
        {"primary-second", {red, blue}, 1},
        {"collection", {blue, red, green}, 0},
        {"primary-last", {red, green, blue}, 2},
    };
    F::TemporaryFolder folder;
    for (const bool av1 : {false, true}) {
        for (const auto& c : cases) {
            const std::string name = c.name + (av1 ? ".avif" : ".heic");
            SCOPED_TRACE(name);
            const auto file = folder / name;
            F::writeHEIFImages(file, av1, c.images, c.primary);
            const F::HEIFImage& primary = c.images[c.primary];

            const auto source = ImageSource::createWithURL(file);
            ASSERT_TRUE(source);
            EXPECT_EQ(source->type(), std::string(av1 ? TypeIdentifier::avif : TypeIdentifier::heic));
            // The file holds two or three images, yet the source counts one. Index 0 therefore
            // means the primary image, not the first one stored.
            EXPECT_EQ(source->count(), 1);
            const auto properties = source->propertiesAtIndex(0);
            ASSERT_TRUE(properties);
            EXPECT_EQ(properties->pixelWidth, primary.width);
            EXPECT_EQ(properties->pixelHeight, primary.height);
            const BitmapRef image = source->createImageAtIndex(0);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->width, primary.width);
            EXPECT_EQ(image->height, primary.height);
            expectColour(image, primary);

            const auto still = StillImage::createWithURL(file);
            ASSERT_TRUE(still);
            EXPECT_EQ(still->width(), primary.width);
            EXPECT_EQ(still->height(), primary.height);
            expectColour(RenderContext::software().render(*still, 0, 0, primary.width, primary.height), primary);

            // Shrinking must still report the primary's full size beside the smaller image. The
            // render below takes its size from the shrunk image itself, because the test does not
            // fix what that size comes to.
            const auto shrunk = StillImage::createShrunkWithURL(file, 8);
            ASSERT_TRUE(shrunk);
            EXPECT_EQ(shrunk->fullWidth, primary.width);
            EXPECT_EQ(shrunk->fullHeight, primary.height);
            expectColour(RenderContext::software().render(shrunk->image, 0, 0, int64_t(shrunk->image.width()),
                                                          int64_t(shrunk->image.height())),
                         primary);
        }
    }
}

} // namespace
} // namespace DorvPlatform
