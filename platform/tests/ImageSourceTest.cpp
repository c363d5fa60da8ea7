// SPDX-License-Identifier: MIT
#include "platform/ImageSource.h"

#include <fstream>
#include <functional>
#include <utility>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ImageFixtures.h"
#include "platform/TypeIdentifier.h"

#include <vips/vips8>

namespace DorvPlatform {
namespace {

namespace F = DorvTestFixtures;
namespace T = TypeIdentifier;

// One row of the table that TypesCountsAndSizesOfEveryKind walks: how to make a file and what must
// be found in it. No `type` means the content is not identified; a `type` with a `count` of 0
// means it is identified but gives no image. A row with a `count` above 0 must state `width` and
// `height`, because the test dereferences both for each image.
struct Kind {
    std::string name;
    // Gets the full path, `name` included, and creates the file there.
    std::function<void(const std::filesystem::path&)> write;
    std::optional<std::string> type;
    int64_t count;
    std::optional<int64_t> width;
    std::optional<int64_t> height;
};

// The writers capture nothing and run only when the test calls them, so building the table touches
// no file. Contents with NUL bytes are passed as a std::string with an explicit length, since a
// plain literal would end at the first NUL.
std::vector<Kind> kinds()
{
    return {
        // Pixel sizes are stored sizes: the orientation tag does not swap them.
        {"oriented.jpg", [](auto& f) { F::writeJPEG(f, 40, 20, 6); }, std::string(T::jpeg), 1, 40, 20},
        {"cmyk.jpg", [](auto& f) { F::writeCMYKJPEG(f, 12, 10); }, std::string(T::jpeg), 1, 12, 10},
        {"alpha.png", [](auto& f) { F::writePNGWithAlpha(f, 9, 7); }, std::string(T::png), 1, 9, 7},
        {"deep.png", [](auto& f) { F::writePNG16(f, 8, 6); }, std::string(T::png), 1, 8, 6},
        {"grey.png", [](auto& f) { F::writeGreyPNG(f, 5, 4); }, std::string(T::png), 1, 5, 4},
        {"image.tif", [](auto& f) { F::writeTIFF(f, 6, 5); }, std::string(T::tiff), 1, 6, 5},
        {"image.heic", [](auto& f) { F::writeHEIF(f, 16, 12, false); }, std::string(T::heic), 1, 16, 12},
        {"image.avif", [](auto& f) { F::writeHEIF(f, 16, 12, true); }, std::string(T::avif), 1, 16, 12},
        {"still.webp", [](auto& f) { F::writeWebPStill(f, 10, 8); }, std::string(T::webp), 1, 10, 8},
        {"anim.gif",
         [](auto& f) {
             // Three delays make three frames, hence the count of 3. The expected height of 7 is
             // that of one frame, not the 21 rows libvips holds when it stacks the frames in one
             // image.
             F::writeGIFAnimation(f, 11, 7, {100, 200, 50}, true, 0);
         },
         std::string(T::gif), 3, 11, 7},
        {"anim.webp",
         [](auto& f) {
             // The count of 2 comes from the two delays; the last argument is the loop count and
             // only happens to be 2 as well.
             F::writeWebPAnimation(f, 11, 7, {100, 40}, 2);
         },
         std::string(T::webp), 2, 11, 7},
        {"layers.psd", [](auto& f) { F::writePSD(f, 13, 9); }, std::string(T::photoshopImage), 1, 13, 9},
        {"camera.dng", [](auto& f) { F::writeDNG(f, 32, 24); }, std::string(T::dngImage), 1, 32, 24},
        // libraw opens a one-sample TIFF that names a maker; a thermal
        // camera's grey image is still a TIFF.
        {"thermal.tif", [](auto& f) { F::writeGreyTIFF16(f, 64, 48, "FLIR Systems AB"); }, std::string(T::tiff), 1, 64,
         48},
        {"image.bmp", [](auto& f) { F::writeBMP(f, 7, 5); }, std::string(T::bmp), 1, 7, 5},
        {"image.ico", [](auto& f) { F::writeICO(f, 16, 16); }, std::string(T::ico), 1, 16, 16},
        {"raw.tga", [](auto& f) { F::writeTGA(f, 9, 4, false); }, std::string(T::tga), 1, 9, 4},
        {"runs.tga", [](auto& f) { F::writeTGA(f, 9, 4, true); }, std::string(T::tga), 1, 9, 4},
        {"image.jp2", [](auto& f) { F::writeJPEG2000(f, 10, 6); }, std::string(T::jpeg2000), 1, 10, 6},
        {"image.ppm", [](auto& f) { F::writePPM(f, 6, 3); }, std::string(T::pbm), 1, 6, 3},
        {"plain.pgm", [](auto& f) { F::writeText(f, "P2\n# comment\n3 2\n255\n0 1 2\n3 4 5\n"); }, std::string(T::pbm),
         1, 3, 2},
        {"image.pam", [](auto& f) { F::writePAM(f, 4, 3); }, std::string(T::pam), 1, 4, 3},
        // A side past what libvips holds is not read as a side of 1.
        {"wide.pgm", [](auto& f) { F::writeText(f, "P5\n20000000 1\n255\n\x80"); }, std::string(T::pbm), 0,
         std::nullopt, std::nullopt},
        // A cut one is refused before a decode makes up its missing samples.
        {"cut.pgm", [](auto& f) { F::writeText(f, "P5\n4 4\n255\n\x01\x02\x03"); }, std::string(T::pbm), 0,
         std::nullopt, std::nullopt},
        {"cut.pbm", [](auto& f) { F::writeText(f, "P1\n3 2\n010 1"); }, std::string(T::pbm), 0, std::nullopt,
         std::nullopt},
        // Known, but not read here.
        {"light.exr", [](auto& f) { F::writeText(f, std::string("v/1\x01\x02\0\0\0", 8)); }, std::string(T::openEXR), 0,
         std::nullopt, std::nullopt},
        // Short signatures need the header behind them.
        {"letter.txt", [](auto& f) { F::writeText(f, "P3 is the third point\n"); }, std::nullopt, 0, std::nullopt,
         std::nullopt},
        {"bm.txt", [](auto& f) { F::writeText(f, "BM is a set of initials\n"); }, std::nullopt, 0, std::nullopt,
         std::nullopt},
        // A cut TGA is still one, and unreadable; a header alone is none.
        {"cut.tga",
         [](auto& f) {
             F::writeTGA(f, 9, 4, false);
             // Behind the 18-byte header this leaves 22 bytes of pixel data, less than one row of
             // 9 x 3 = 27 bytes.
             F::cutFile(f, 40);
         },
         std::string(T::tga), 0, std::nullopt, std::nullopt},
        {"header.tga",
         [](auto& f) {
             F::writeTGA(f, 9, 4, false);
             // 18 bytes is exactly the fixed TGA header, so no pixel data is left to confirm the
             // type, unlike the row above.
             F::cutFile(f, 18);
         },
         std::nullopt, 0, std::nullopt, std::nullopt},
        {"fields.bin",
         [](auto& f) { F::writeText(f, std::string("\0\0\x02\0\0\0\0\x08\0\0\0\0\x09\0\x04\0\x18\0xyz", 21)); },
         std::nullopt, 0, std::nullopt, std::nullopt},
        // A name never decides the type.
        {"notes.png", [](auto& f) { F::writeText(f, "just some words\n"); }, std::nullopt, 0, std::nullopt,
         std::nullopt},
        {"empty.gif", [](auto& f) { F::writeText(f, ""); }, std::nullopt, 0, std::nullopt, std::nullopt},
        {"comma.csv", [](auto& f) { F::writeText(f, "1,2,3\n4,5,6\n"); }, std::nullopt, 0, std::nullopt, std::nullopt},
        {"vector.svg",
         [](auto& f) { F::writeText(f, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>"); },
         std::nullopt, 0, std::nullopt, std::nullopt},
        {"broken.jpg", [](auto& f) { F::writeText(f, "\xFF\xD8\xFF\xE0 not really"); }, std::string(T::jpeg), 0,
         std::nullopt, std::nullopt},
    };
}

// Each file is identified twice, by path and through a source, and then read by index up to and
// just past its last image.
TEST(ImageSource, TypesCountsAndSizesOfEveryKind)
{
    F::TemporaryFolder folder;
    for (const auto& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        const auto file = folder / kind.name;
        kind.write(file);
        EXPECT_EQ(T::ofFile(file), kind.type);
        auto source = ImageSource::createWithURL(file);
        // A source is expected for unidentified, broken and even empty files too; only its type
        // and count tell them apart.
        ASSERT_TRUE(source);
        EXPECT_EQ(source->type(), kind.type);
        EXPECT_EQ(source->count(), kind.count);
        // Index 0 is asked for even when the count is 0, so unreadable kinds also prove that they
        // give no properties.
        auto properties = source->propertiesAtIndex(0);
        EXPECT_EQ(properties.has_value(), kind.count > 0);
        if (properties) {
            EXPECT_EQ(properties->pixelWidth, kind.width);
            EXPECT_EQ(properties->pixelHeight, kind.height);
        }
        for (int64_t i = 0; i < kind.count; ++i) {
            auto image = source->createImageAtIndex(i);
            ASSERT_NE(image, nullptr) << "image " << i;
            EXPECT_EQ(image->width, *kind.width);
            EXPECT_EQ(image->height, *kind.height);
        }
        // The first index past the end. For a kind with a count of 0 this is index 0, so the same
        // line checks that an unreadable file yields no image.
        EXPECT_EQ(source->createImageAtIndex(kind.count), nullptr);
    }
}

// No source at all is the answer for paths that are not regular files, whereas a regular file with
// unreadable content still gives one with a count of 0.
TEST(ImageSource, MissingFileOrFolderDoesNotOpen)
{
    F::TemporaryFolder folder;
    EXPECT_FALSE(ImageSource::createWithURL(folder / "missing.png"));
    EXPECT_FALSE(ImageSource::createWithURL(folder.path()));
    // Neither a FIFO: it is refused without waiting for a writer.
    ASSERT_EQ(::mkfifo((folder / "pipe.gif").c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer opens it, and nothing here ever
    // does: a plain open would hang the test instead of failing it.
    EXPECT_FALSE(ImageSource::createWithURL(folder / "pipe.gif"));
    EXPECT_FALSE(TypeIdentifier::ofFile(folder / "pipe.gif"));
}

TEST(TypeIdentifier, KnownTypesAndConformance)
{
    for (auto type : {T::jpeg, T::png, T::gif, T::webp, T::heic, T::heics, T::avif, T::tiff, T::photoshopImage, T::bmp,
                      T::ico, T::tga, T::jpeg2000, T::pbm, T::pam, T::rawImage, T::dngImage}) {
        EXPECT_TRUE(T::isKnown(type)) << type;
        EXPECT_TRUE(T::conformsTo(type, T::image)) << type;
        EXPECT_TRUE(T::isReadable(type)) << type;
    }
    // Being an image type and being readable are separate answers: this one is known as an image,
    // yet no source decodes it.
    EXPECT_TRUE(T::conformsTo(T::openEXR, T::image));
    EXPECT_FALSE(T::isReadable(T::openEXR));
    EXPECT_FALSE(T::isReadable("com.example.unknown"));
    EXPECT_TRUE(T::conformsTo(T::dngImage, T::rawImage));
    EXPECT_TRUE(T::conformsTo("com.canon.cr3-raw-image", T::rawImage));
    // Conformance follows the type, not the container: a DNG is built as a TIFF and conforms to
    // RAW, but a TIFF in general does not.
    EXPECT_FALSE(T::conformsTo(T::tiff, T::rawImage));
    EXPECT_FALSE(T::conformsTo(T::photoshopImage, T::rawImage));
    EXPECT_FALSE(T::isKnown("public.jpg"));
    EXPECT_FALSE(T::isKnown(""));
    EXPECT_FALSE(T::conformsTo("com.example.unknown", T::image));
}

// GIF loop blocks and delays as the file states them: the repeat count of
// the block (absent without one) and each frame's delay in seconds.
TEST(ImageSource, GIFLoopCountsAndDelays)
{
    struct Case {
        bool loopBlock;
        int loopCount;
        // Empty when the file has no loop block, which must stay distinct from 0, a block that
        // says forever.
        std::optional<int64_t> expected;
    };
    F::TemporaryFolder folder;
    for (const Case c : {Case{true, 0, 0}, Case{true, 1, 1}, Case{true, 3, 3}, Case{false, 0, std::nullopt}}) {
        SCOPED_TRACE(testing::Message() << c.loopBlock << " " << c.loopCount);
        const auto file = folder / "loop.gif";
        // GIF stores delays in hundredths of a second, so these become 1, 2, 0 and 50; 10 ms is
        // the shortest delay above zero it can hold.
        F::writeGIFAnimation(file, 4, 4, {10, 20, 0, 500}, c.loopBlock, c.loopCount);
        auto source = ImageSource::createWithURL(file);
        ASSERT_TRUE(source);
        ASSERT_EQ(source->count(), 4);
        auto fileProperties = source->properties();
        ASSERT_TRUE(fileProperties && fileProperties->gif);
        EXPECT_EQ(fileProperties->gif->loopCount, c.expected);
        const double delays[] = {0.01, 0.02, 0.0, 0.5};
        for (int i = 0; i < 4; ++i) {
            auto properties = source->propertiesAtIndex(i);
            ASSERT_TRUE(properties && properties->gif);
            // The fallback of -1 matches no expected delay, so a missing value cannot pass for the
            // stated 0.0 of the third frame.
            EXPECT_DOUBLE_EQ(properties->gif->unclampedDelayTime.value_or(-1), delays[i]);
            EXPECT_FALSE(properties->webp);
        }
    }
}

TEST(ImageSource, WebPAnimationLoopAndDelays)
{
    F::TemporaryFolder folder;
    const auto file = folder / "anim.webp";
    F::writeWebPAnimation(file, 6, 5, {100, 40, 70}, 4);
    auto source = ImageSource::createWithURL(file);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->count(), 3);
    ASSERT_TRUE(source->properties()->webp);
    EXPECT_EQ(source->properties()->webp->loopCount, 4);
    // Index 1 is the second frame, 40 ms. The next line reads the other delay field, which must
    // also give the stated time, 70 ms for the third frame.
    EXPECT_DOUBLE_EQ(*source->propertiesAtIndex(1)->webp->unclampedDelayTime, 0.04);
    EXPECT_DOUBLE_EQ(*source->propertiesAtIndex(2)->webp->delayTime, 0.07);
}

TEST(ImageSource, FramesDifferAndAreNotTurned)
{
    F::TemporaryFolder folder;
    const auto gif = folder / "anim.gif";
    F::writeGIFAnimation(gif, 8, 4, {100, 100}, true, 0);
    auto source = ImageSource::createWithURL(gif);
    auto first = source->createImageAtIndex(0);
    auto second = source->createImageAtIndex(1);
    ASSERT_TRUE(first && second);
    // Both frames have the same size and delay, so only their pixels show that the index selects
    // the frame; returning the first one twice would fail here.
    EXPECT_NE(first->pixels, second->pixels);

    const auto jpeg = folder / "turned.jpg";
    // Orientation 6 asks a viewer for a quarter turn. Applying it while decoding would give 10 x
    // 30 instead of the stored 30 x 10.
    F::writeJPEG(jpeg, 30, 10, 6);
    auto image = ImageSource::createWithURL(jpeg)->createImageAtIndex(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 30);
    EXPECT_EQ(image->height, 10);
    EXPECT_EQ(image->alphaInfo, AlphaInfo::noneSkipLast);
}

// Bytes this process has read from files so far.
int64_t bytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value) {
        // `rchar` counts what read calls return, even from the page cache, so a file written a
        // moment ago still counts. It covers all threads of the process, but not pages reached
        // through a memory mapping.
        if (key == "rchar:") {
            return value;
        }
    }
    return -1;
}

// A large file is inspected from its header: a few kilobytes are read, not
// the file. Kinds whose header needs the whole file (or, for HEIF, all its
// images' data) ask the check first, with the open file's size, and a
// refusal reads nothing more.
TEST(ImageSource, InspectingReadsHeadersNotWholeFiles)
{
    // 2^32 bytes, one more than an unsigned 32-bit size can hold, so a size narrowed on the way to
    // the check would show. The cast comes before the shift because the shift would overflow an
    // int.
    constexpr int64_t padded = int64_t(4) << 30; // sparse: takes no disk
    struct Case {
        std::string name;
        std::function<void(const std::filesystem::path&)> write;
        std::string type;
        int64_t count; // with the whole read refused
    };
    // clang-format off
    const Case cases[] = {
        {"photo.jpg", [](auto& f) { F::writeJPEG(f, 40, 20); }, std::string(T::jpeg), 1},
        {"photo.png", [](auto& f) { F::writePNGWithAlpha(f, 9, 7); }, std::string(T::png), 1},
        {"photo.tif", [](auto& f) { F::writeTIFF(f, 6, 5); }, std::string(T::tiff), 1},
        {"photo.heic", [](auto& f) { F::writeHEIF(f, 16, 12, false); }, std::string(T::heic), 0},
        {"photo.avif", [](auto& f) { F::writeHEIF(f, 16, 12, true); }, std::string(T::avif), 0},
        {"camera.dng", [](auto& f) { F::writeDNG(f, 32, 24); }, std::string(T::dngImage), 1},
        {"anim.gif", [](auto& f) { F::writeGIFAnimation(f, 11, 7, {100, 200}, true, 0); }, std::string(T::gif), 0},
        {"anim.webp", [](auto& f) { F::writeWebPAnimation(f, 11, 7, {100, 40}, 2); }, std::string(T::webp), 0},
        {"layers.psd", [](auto& f) { F::writePSD(f, 13, 9); }, std::string(T::photoshopImage), 0},
    };
    // clang-format on
    F::TemporaryFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder / c.name;
        c.write(file);
        // Growing the file keeps its image bytes at the start and adds zeros behind them, so the
        // header still reads as before.
        std::filesystem::resize_file(file, uintmax_t(padded));
        std::vector<std::pair<std::string, int64_t>> asked;
        // Records each request and turns it down. `asked` is declared before the source, so it
        // outlives the source that may call this.
        const auto refuse = [&](std::string_view type, int64_t bytes) {
            asked.emplace_back(std::string(type), bytes);
            return false;
        };
        // Taken after the fixture is written and resized, so that only the source's own reads
        // count.
        const int64_t before = bytesRead();
        auto source = ImageSource::createWithURL(file, refuse);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->type(), c.type);
        EXPECT_EQ(source->count(), c.count);
        EXPECT_EQ(source->propertiesAtIndex(0).has_value(), c.count > 0);
        // The limit is 1 MiB, 1/4096 of the file, which leaves room for headers but not for a
        // whole read.
        EXPECT_LT(bytesRead() - before, 1 << 20);
        if (c.count > 0) {
            EXPECT_TRUE(asked.empty());
            // Its pixels are read whole, and so ask first.
            EXPECT_EQ(source->createImageAtIndex(0), nullptr);
            // Measured from the same starting point, so opening and the refused decode share the
            // one limit.
            EXPECT_LT(bytesRead() - before, 1 << 20);
        }
        // One request in either group: made on opening where the count is 0, or by
        // createImageAtIndex where the header was enough. Asking for the count or properties must
        // not add another.
        ASSERT_EQ(asked.size(), 1u);
        // The size passed is that of the padded file on disk, not of the image data in it.
        EXPECT_EQ(asked[0], std::pair(c.type, padded));
    }
}

// The pixels of a file inspected from its header come from one whole read,
// made when they are first asked for; a file no longer of its header's size
// by then gives no image.
TEST(ImageSource, PixelsComeFromOneWholeRead)
{
    F::TemporaryFolder folder;
    const auto file = folder / "photo.jpg";
    F::writeJPEG(file, 40, 20);
    int asked = 0;
    // Counts the request and allows it: the incremented value is above 0, so the result is true.
    const auto count = [&](std::string_view, int64_t) { return ++asked > 0; };
    auto source = ImageSource::createWithURL(file, count);
    ASSERT_TRUE(source);
    EXPECT_EQ(asked, 0);
    ASSERT_NE(source->createImageAtIndex(0), nullptr);
    // The second decode has to use the bytes already read, which leaves the counter at 1.
    ASSERT_NE(source->createImageAtIndex(0), nullptr);
    EXPECT_EQ(asked, 1);

    auto changed = ImageSource::createWithURL(file);
    ASSERT_TRUE(changed);
    F::writeJPEG(folder / "other.jpg", 30, 30);
    const auto other = F::readFile(folder / "other.jpg");
    // Replaces the content under the same path with a 30 x 30 image. The stream is a temporary, so
    // it is flushed and closed at the end of this statement, before the source reads again.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(other.data()), std::streamsize(other.size()));
    // The properties still describe the header read on opening, 40 x 20. The pixels are read only
    // now, and the mismatch with 30 x 30 yields no image rather than one that contradicts the
    // properties.
    EXPECT_EQ(changed->propertiesAtIndex(0)->pixelWidth, 40);
    EXPECT_EQ(changed->createImageAtIndex(0), nullptr);
}

} // namespace
} // namespace DorvPlatform

namespace DorvPlatform {
namespace {

// Once the platform has started libvips, untrusted loaders are refused
// (ImageMagick's file loader among them); PSD files still open, by content.
TEST(ImageSource, UntrustedLoadersStayBlocked)
{
    F::TemporaryFolder folder;
    // libvips and ImageMagick give brackets in a file name a meaning of their own, such as options
    // or the choice of an image. The file must open under its literal name.
    const auto psd = folder / "layers[0].psd";
    F::writePSD(psd, 13, 9);
    auto source = ImageSource::createWithURL(psd);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), std::string(T::photoshopImage));
    EXPECT_NE(source->createImageAtIndex(0), nullptr);
    // Comes after the open and decode above, which need libvips started; the direct call then
    // meets the block while the same file has just been read through the source.
    EXPECT_THROW(vips::VImage::magickload(psd.c_str()), vips::VError);
}

} // namespace
} // namespace DorvPlatform
