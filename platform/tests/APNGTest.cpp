// SPDX-License-Identifier: MIT
// Animated PNG files: frames composed as their controls say, delays and
// plays from their chunks, the first frame as their still, and damaged or
// oversized chunk structures refused.
#include <array>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "APNGFixtures.h"
#include "ImageFixtures.h"
#include "platform/ImageSource.h"
#include "platform/StillImage.h"
#include "platform/TypeIdentifier.h"

namespace DorvPlatform {
namespace {

namespace F = DorvTestFixtures;
using Pixel = std::array<uint8_t, 4>; // straight RGBA

constexpr Pixel red{255, 0, 0, 255};
constexpr Pixel green{0, 255, 0, 255};
constexpr Pixel halfBlue{0, 0, 255, 128};
constexpr Pixel white{255, 255, 255, 255};
constexpr Pixel clear{0, 0, 0, 0};
// Half blue over red.
constexpr Pixel purple{127, 0, 128, 255};

std::vector<uint8_t> filled(uint32_t width, uint32_t height, const Pixel& pixel)
{
    std::vector<uint8_t> pixels;
    for (uint32_t i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), pixel.begin(), pixel.end());
    return pixels;
}

// On a 4 x 4 canvas: red; half blue over its middle, then put back;
// green over its lower right corner but for one clear pixel, then cleared;
// its top left pixel replaced by a clear one.
std::vector<F::APNGFrameFixture> frames()
{
    std::vector<uint8_t> corner = filled(2, 2, green);
    std::copy(clear.begin(), clear.end(), corner.begin() + 12);
    return {
        {4, 4, 0, 0, 1, 10, 0, 0, filled(4, 4, red)},
        {2, 2, 1, 1, 25, 0, 2, 1, filled(2, 2, halfBlue)},
        {2, 2, 2, 2, 3, 1000, 1, 1, corner},
        {1, 1, 0, 0, 1, 5, 0, 0, filled(1, 1, clear)},
    };
}

// The canvas after each frame, row by row.
std::vector<std::vector<Pixel>> canvases()
{
    const Pixel r = red, p = purple, g = green, c = clear;
    return {
        {r, r, r, r, r, r, r, r, r, r, r, r, r, r, r, r},
        {r, r, r, r, r, p, p, r, r, p, p, r, r, r, r, r},
        {r, r, r, r, r, r, r, r, r, r, g, g, r, r, g, r},
        {c, r, r, r, r, r, r, r, r, r, c, c, r, r, c, c},
    };
}

void expectCanvas(const BitmapRef& bitmap, const std::vector<Pixel>& expected)
{
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->width, 4);
    ASSERT_EQ(bitmap->height, 4);
    for (size_t i = 0; i < expected.size(); ++i) {
        const uint8_t* got = bitmap->pixels.data() + i * 4;
        EXPECT_NEAR(got[3], expected[i][3], 1) << "pixel " << i;
        if (expected[i][3] == 255) {
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[c], expected[i][c], 1) << "pixel " << i << " band " << c;
        }
    }
}

TEST(APNG, FramesComposeAsTheirControlsSay)
{
    const struct {
        const char* name;
        std::vector<uint8_t> hiddenImage;
    } cases[] = {
        {"hidden.png", filled(4, 4, white)},
        {"shown.png", {}},
    };
    F::TemporaryFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder / c.name;
        F::writeAPNG(file, 4, 4, frames(), 3, c.hiddenImage);
        EXPECT_EQ(TypeIdentifier::ofFile(file), std::string(TypeIdentifier::png));
        const auto source = ImageSource::createWithURL(file);
        ASSERT_TRUE(source);
        ASSERT_EQ(source->count(), 4);
        const double delays[] = {0.1, 0.25, 0.003, 0.2};
        for (int64_t i = 0; i < 4; ++i) {
            const auto properties = source->propertiesAtIndex(i);
            ASSERT_TRUE(properties && properties->png);
            EXPECT_EQ(properties->pixelWidth, 4);
            EXPECT_DOUBLE_EQ(properties->png->unclampedDelayTime.value_or(-1), delays[i]) << i;
        }
        ASSERT_TRUE(source->properties() && source->properties()->png);
        EXPECT_EQ(source->properties()->png->loopCount, 3);
        // Out of order: composing starts again where it has to.
        for (const int64_t i : {3, 0, 1, 2, 3}) {
            SCOPED_TRACE(i);
            expectCanvas(source->createImageAtIndex(i), canvases()[size_t(i)]);
        }
        EXPECT_EQ(source->createImageAtIndex(4), nullptr);

        // The still is the first frame, never the hidden image.
        const auto still = StillImage::createWithURL(file);
        ASSERT_TRUE(still);
        expectCanvas(RenderContext::software().render(*still, 0, 0, 4, 4), canvases()[0]);
        const auto shrunk = StillImage::createShrunkWithURL(file, 2);
        ASSERT_TRUE(shrunk);
        EXPECT_EQ(shrunk->fullWidth, 4);
        expectCanvas(RenderContext::software().render(shrunk->image, 0, 0, 4, 4), canvases()[0]);
    }
}

// A first frame smaller than the canvas stands on clear pixels, in the
// still and in the animation alike.
TEST(APNG, SmallFirstFrameStandsOnTheClearCanvas)
{
    F::TemporaryFolder folder;
    const auto file = folder / "small.png";
    F::writeAPNG(file, 4, 4, {{2, 1, 1, 2, 1, 10, 0, 0, filled(2, 1, green)}}, 0, filled(4, 4, white));
    std::vector<Pixel> expected(16, clear);
    expected[9] = expected[10] = green;
    const auto source = ImageSource::createWithURL(file);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->count(), 1);
    expectCanvas(source->createImageAtIndex(0), expected);
    const auto still = StillImage::createWithURL(file);
    ASSERT_TRUE(still);
    EXPECT_TRUE(still->hasAlpha());
    expectCanvas(RenderContext::software().render(*still, 0, 0, 4, 4), expected);
}

// The palette and its transparency are every frame's.
TEST(APNG, PaletteFramesShareThePalette)
{
    const std::vector<F::PNGChunk> palette = {{"PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 0}}, {"tRNS", {255, 255, 0}}};
    const std::vector<F::APNGFrameFixture> indexed = {
        {4, 4, 0, 0, 1, 10, 0, 0, std::vector<uint8_t>(16, 0)},
        // Index 2 is clear, so blending over keeps what is under it.
        {2, 1, 2, 3, 1, 10, 0, 1, {1, 2}},
    };
    F::TemporaryFolder folder;
    const auto file = folder / "palette.png";
    const auto bytes = F::pngFile(F::apngChunks(4, 4, indexed, 0, std::vector<uint8_t>(16, 1), palette));
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const auto source = ImageSource::createWithURL(file);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->count(), 2);
    std::vector<Pixel> second(16, red);
    second[14] = green;
    expectCanvas(source->createImageAtIndex(0), std::vector<Pixel>(16, red));
    expectCanvas(source->createImageAtIndex(1), second);
}

// The chunks of a three-frame animation, to be broken.
std::vector<F::PNGChunk> threeFrames()
{
    std::vector<F::APNGFrameFixture> all = frames();
    all.pop_back();
    return F::apngChunks(4, 4, all, 0);
}

F::PNGChunk& nth(std::vector<F::PNGChunk>& chunks, const std::string& type, int n)
{
    for (F::PNGChunk& chunk : chunks) {
        if (chunk.type == type && n-- == 0)
            return chunk;
    }
    throw std::runtime_error("no such chunk");
}

void setBE32(std::vector<uint8_t>& data, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        data[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

TEST(APNG, DamagedOrOversizedAnimationsAreRefused)
{
    const auto breaking = [](auto change) {
        std::vector<F::PNGChunk> chunks = threeFrames();
        change(chunks);
        return F::pngFile(chunks);
    };
    std::vector<uint8_t> damagedData = F::pngFile(threeFrames());
    damagedData[damagedData.size() - 20] ^= 0xFF; // inside the last frame's data
    std::vector<uint8_t> cut = F::pngFile(threeFrames());
    cut.resize(cut.size() - 20);
    std::vector<F::APNGFrameFixture> tiny(4098, {1, 1, 0, 0, 1, 100, 0, 0, filled(1, 1, red)});
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int64_t count; // as inspected
    } cases[] = {
        {"outside.png", breaking([](auto& c) { setBE32(nth(c, "fcTL", 1).data, 12, 3); }), 0},
        {"first-not-canvas.png", breaking([](auto& c) { setBE32(nth(c, "fcTL", 0).data, 4, 3); }), 0},
        {"out-of-sequence.png", breaking([](auto& c) { std::swap(nth(c, "fdAT", 0), nth(c, "fdAT", 1)); }), 0},
        {"fewer-than-stated.png", breaking([](auto& c) { setBE32(nth(c, "acTL", 0).data, 0, 4); }), 0},
        {"more-than-stated.png", breaking([](auto& c) { setBE32(nth(c, "acTL", 0).data, 0, 2); }), 0},
        {"no-frames.png", breaking([](auto& c) { setBE32(nth(c, "acTL", 0).data, 0, 0); }), 0},
        {"unknown-dispose.png", breaking([](auto& c) { nth(c, "fcTL", 2).data[24] = 3; }), 0},
        {"too-many-frames.png", F::pngFile(F::apngChunks(1, 1, tiny, 0)), 0},
        {"cut.png", cut, 0},
        // Only a decode reads frame data, and finds it damaged.
        {"damaged-data.png", damagedData, 3},
    };
    F::TemporaryFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder / c.name;
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        const auto source = ImageSource::createWithURL(file);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->type(), std::string(TypeIdentifier::png));
        EXPECT_EQ(source->count(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(source->createImageAtIndex(c.count - 1), nullptr);
        }
        EXPECT_FALSE(StillImage::createWithURL(file));
    }

    // As many frames as a GIF can have are read.
    tiny.pop_back();
    F::writeAPNG(folder / "most-frames.png", 1, 1, tiny, 0);
    const auto most = ImageSource::createWithURL(folder / "most-frames.png");
    ASSERT_TRUE(most);
    EXPECT_EQ(most->count(), 4097);
}

} // namespace
} // namespace DorvPlatform
