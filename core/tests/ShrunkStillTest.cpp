// SPDX-License-Identifier: MIT
#include "QtPrinters.h"

#include "pipeline/ImagePipeline.h"

#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

namespace F = DorvTestFixtures;
using DorvPlatform::BitmapRef;

// Leaves the pixel size unset and the byte count at 0, so a test that uses this source cannot
// depend on dimensions noted beforehand. The error tables below pass an empty kind because they
// need nothing but the URL.
SourceImage sourceOf(const std::filesystem::path& file, SourceKind kind)
{
    return SourceImage{QUuid::createUuid(),
                       QUrl::fromLocalFile(QString::fromStdString(file.string())),
                       0,
                       kind,
                       std::nullopt,
                       std::nullopt,
                       1};
}

// Mean absolute difference of the colour bytes of two bitmaps of one size.
double meanDifference(const DorvPlatform::Bitmap& a, const DorvPlatform::Bitmap& b)
{
    double sum = 0;
    // Walks the bytes of a and reads b at the same index, so the caller has to make sure first
    // that both have the same size.
    for (size_t i = 0; i < a.pixels.size(); ++i)
        sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    // The result lies between 0 and 255; four bytes that differ by 10, 0, 2 and 0 give 3. The
    // bitmap must not be empty, or this divides by zero.
    return sum / double(a.pixels.size());
}

// Shrinking while decoding changes how much is decoded, never the size or
// the look of the result: every kind and orientation, limits below, near
// and above the image's own size.
TEST(ShrunkStill, MatchesTheFullDecodeInSizeAndLook)
{
    struct Case {
        std::string name;
        SourceKind kind;
        std::function<void(const std::filesystem::path&)> write;
    };
    // The trailing 6 is an orientation that turns the picture by a quarter, so width and height
    // swap. Odd sizes such as 641 by 479 bring out rounding differences between the two ways of
    // decoding.
    const Case cases[] = {
        {"photo.jpg", SourceKind::still, [](auto& f) { F::writeJPEG(f, 640, 480); }},
        {"turned.jpg", SourceKind::still, [](auto& f) { F::writeJPEG(f, 641, 479, 6); }},
        {"still.webp", SourceKind::still, [](auto& f) { F::writeWebPStill(f, 600, 401); }},
        {"alpha.png", SourceKind::still, [](auto& f) { F::writePNGWithAlpha(f, 300, 200); }},
        {"image.heic", SourceKind::still, [](auto& f) { F::writeHEIF(f, 320, 240, false); }},
        {"layers.psd", SourceKind::psd, [](auto& f) { F::writePSD(f, 130, 90); }},
        {"anim.gif", SourceKind::animated,
         [](auto& f) {
             F::writeGIFAnimation(f, 110, 70, {100, 100}, true, 0);
         }},
        {"camera.dng", SourceKind::raw, [](auto& f) { F::writeDNG(f, 200, 150); }},
        {"turned.dng", SourceKind::raw, [](auto& f) { F::writeDNG(f, 200, 150, 6); }},
    };
    F::TemporaryFolder folder;
    const ImagePipeline pipeline;
    for (const Case& c : cases) {
        c.write(folder / c.name);
        const SourceImage source = sourceOf(folder / c.name, c.kind);
        // 1024 exceeds the longest side in the table, 641, while 88 lies just below the 90 of
        // layers.psd and 151 just above the 150 of the DNG files.
        for (const qint64 limit : {7, 60, 88, 151, 1024}) {
            SCOPED_TRACE(c.name + " at " + std::to_string(limit));
            // The reference: decode everything, then scale to the limit.
            const BitmapRef full = pipeline.renderStill(pipeline.decodeStill(source), limit, OutputScale::full());
            const BitmapRef shrunk = pipeline.renderShrunkStill(source, limit);
            ASSERT_TRUE(full && shrunk);
            // Fatal checks, since meanDifference below relies on equal sizes.
            ASSERT_EQ(shrunk->width, full->width);
            ASSERT_EQ(shrunk->height, full->height);
            EXPECT_EQ(shrunk->alphaInfo, full->alphaInfo);
            // The two paths resample differently, so the pixels may differ slightly, by less than
            // 12 of 255 on average.
            EXPECT_LT(meanDifference(*shrunk, *full), 12);
        }
    }
}

TEST(ShrunkStill, FailsAsTheFullDecodeFails)
{
    F::TemporaryFolder folder;
    F::writeText(folder / "notes.txt", "not an image");
    // A sound JPEG, so its two failures below come from the kind alone: raw makes it unreadable,
    // and unsupported is refused as such.
    F::writeJPEG(folder / "photo.jpg", 40, 30);
    // A kind that is known but not read here (OpenEXR).
    F::writeText(folder / "picture.exr", std::string("v/1\x01\x02\0\0\0", 8));
    const ImagePipeline pipeline;
    const struct {
        std::string name;
        SourceKind kind;
        // The error holds the URL, so the expected one is built from the same path that the
        // pipeline gets.
        DorvError error;
    } cases[] = {
        {"notes.txt", SourceKind::still, DorvError::unreadableSource(sourceOf(folder / "notes.txt", {}).url)},
        {"picture.exr", SourceKind::still, DorvError::unreadableSource(sourceOf(folder / "picture.exr", {}).url)},
        {"photo.jpg", SourceKind::raw, DorvError::unreadableSource(sourceOf(folder / "photo.jpg", {}).url)},
        {"photo.jpg", SourceKind::unsupported, DorvError::unsupportedSource(sourceOf(folder / "photo.jpg", {}).url)},
        {"missing.jpg", SourceKind::still, DorvError::unreadableSource(sourceOf(folder / "missing.jpg", {}).url)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            pipeline.renderShrunkStill(sourceOf(folder / c.name, c.kind), 88);
            // Reached only when nothing was thrown, which would otherwise pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const DorvError& error) {
            EXPECT_EQ(error, c.error);
        }
    }
}

} // namespace

namespace {

// The loaders that can shrink do, no further than the limit allows.
TEST(ShrunkStill, DecodesNoLargerThanNeeded)
{
    F::TemporaryFolder folder;
    F::writeJPEG(folder / "photo.jpg", 640, 480, 6);
    F::writeWebPStill(folder / "still.webp", 600, 400);
    F::writeDNG(folder / "camera.dng", 200, 150);
    F::writePNGWithAlpha(folder / "alpha.png", 300, 200);
    using DorvPlatform::StillImage;
    const struct {
        std::string name;
        int64_t limit;
        // The first pair is the size actually decoded, the second the upright size of the whole
        // picture. At limit 60 the 480 by 640 photo is decoded at an eighth, 60 by 80. At limit
        // 100 an eighth would leave the long side at 80, too short, so a quarter is used, 120 by
        // 160. The PNG is decoded whole even for limit 10.
        double width, height, fullWidth, fullHeight;
    } cases[] = {
        {"photo.jpg", 60, 60, 80, 480, 640},
        {"photo.jpg", 100, 120, 160, 480, 640},
        {"photo.jpg", 700, 480, 640, 480, 640},
        {"still.webp", 88, 89, 59, 600, 400},
        // A linear DNG has no colour filter blocks to halve.
        {"camera.dng", 60, 200, 150, 200, 150},
        {"alpha.png", 10, 300, 200, 300, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " at " + std::to_string(c.limit));
        // Raw files have an entry point of their own, chosen here by the file name.
        const auto shrunk = c.name.ends_with(".dng") ? StillImage::developShrunkRAW(folder / c.name, c.limit)
                                                     : StillImage::createShrunkWithURL(folder / c.name, c.limit);
        ASSERT_TRUE(shrunk);
        EXPECT_EQ(shrunk->image.width(), c.width);
        EXPECT_EQ(shrunk->image.height(), c.height);
        // The full size is reported unchanged however small the decoded image is.
        EXPECT_EQ(shrunk->fullWidth, c.fullWidth);
        EXPECT_EQ(shrunk->fullHeight, c.fullHeight);
    }
}

} // namespace
