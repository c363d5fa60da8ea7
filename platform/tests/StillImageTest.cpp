// SPDX-License-Identifier: MIT
#include "platform/StillImage.h"

#include <tuple>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vips/vips8>

#include "ImageFixtures.h"
#include "platform/ImageSource.h"

namespace DorvPlatform {
namespace {

namespace F = DorvTestFixtures;

// Rows start bytesPerRow() bytes apart and each pixel takes 4 bytes, so (2, 3) lies at 3 *
// bytesPerRow() + 8. Nothing checks x and y against the bitmap, and the pointer holds only while
// the bitmap and its pixel storage live.
const uint8_t* pixel(const Bitmap& bitmap, int64_t x, int64_t y)
{
    return bitmap.pixels.data() + size_t(y) * bitmap.bytesPerRow() + size_t(x) * 4;
}

// The extent is kept as doubles, hence the casts to whole pixels. A failed render comes back as a
// null BitmapRef, so a caller that isn't testing for failure should check it before reading
// pixels.
BitmapRef renderWhole(const StillImage& image)
{
    return RenderContext::software().render(image, 0, 0, int64_t(image.width()), int64_t(image.height()));
}

TEST(StillImage, DecodesEveryKindUprightInSRGB)
{
    // width and height are what the decoded image must report, not what was written: a 40x20 JPEG
    // with orientation 6 is a quarter turn and must come out 20x40, while orientation 1 leaves it
    // 40x20.
    struct Case {
        std::string name;
        std::function<void(const std::filesystem::path&)> write;
        double width, height;
        bool alpha;
    };
    // clang-format off
    const Case cases[] = {
        {"oriented.jpg", [](auto& f) { F::writeJPEG(f, 40, 20, 6); }, 20, 40, false},
        {"upright.jpg", [](auto& f) { F::writeJPEG(f, 40, 20, 1); }, 40, 20, false},
        {"cmyk.jpg", [](auto& f) { F::writeCMYKJPEG(f, 12, 10); }, 12, 10, false},
        {"alpha.png", [](auto& f) { F::writePNGWithAlpha(f, 9, 7); }, 9, 7, true},
        {"deep.png", [](auto& f) { F::writePNG16(f, 8, 6); }, 8, 6, false},
        {"grey.png", [](auto& f) { F::writeGreyPNG(f, 5, 4); }, 5, 4, false},
        {"image.tif", [](auto& f) { F::writeTIFF(f, 6, 5); }, 6, 5, false},
        {"image.heic", [](auto& f) { F::writeHEIF(f, 16, 12, false); }, 16, 12, false},
        {"image.avif", [](auto& f) { F::writeHEIF(f, 16, 12, true); }, 16, 12, false},
        {"anim.gif", [](auto& f) { F::writeGIFAnimation(f, 11, 7, {100, 100}, true, 0); }, 11, 7, true},
        {"layers.psd", [](auto& f) { F::writePSD(f, 13, 9); }, 13, 9, false},
        {"camera.dng", [](auto& f) { F::writeDNG(f, 32, 24); }, 32, 24, false},
        {"turned.dng", [](auto& f) { F::writeDNG(f, 32, 24, 6); }, 24, 32, false},
    };
    // clang-format on
    F::TemporaryFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.write(folder / c.name);
        auto image = StillImage::createWithURL(folder / c.name);
        // ASSERT leaves the whole test, not just this pass, so a kind that fails to decode also
        // hides the cases after it. It has to come before the dereferences below.
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), c.width);
        EXPECT_EQ(image->height(), c.height);
        EXPECT_EQ(image->hasAlpha(), c.alpha);
        auto bitmap = renderWhole(*image);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->width, int64_t(c.width));
        EXPECT_EQ(bitmap->height, int64_t(c.height));
        // Opaque images are rendered with four bytes per pixel too; the fourth is then marked as
        // one to skip, which is why pixel() can use one stride for both.
        EXPECT_EQ(bitmap->alphaInfo, c.alpha ? AlphaInfo::premultipliedLast : AlphaInfo::noneSkipLast);
    }
}

TEST(StillImage, ColourConversions)
{
    F::TemporaryFolder folder;
    // Grey widens to three equal channels.
    F::writeGreyPNG(folder / "grey.png", 5, 4);
    auto grey = renderWhole(*StillImage::createWithURL(folder / "grey.png"));
    const uint8_t* p = pixel(*grey, 2, 3);
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[1], p[2]);
    EXPECT_GT(p[0], 200);

    // 16 bits become 8 by a plain rescale: the right edge keeps its red.
    F::writePNG16(folder / "deep.png", 8, 6);
    auto deep = renderWhole(*StillImage::createWithURL(folder / "deep.png"));
    EXPECT_EQ(pixel(*deep, 7, 0)[0], 254);

    // CMYK with no black ink becomes colour, not the raw ink values.
    F::writeCMYKJPEG(folder / "cmyk.jpg", 12, 10);
    auto cmyk = renderWhole(*StillImage::createWithURL(folder / "cmyk.jpg"));
    const uint8_t* ink = pixel(*cmyk, 0, 0); // no ink at all: close to white
    EXPECT_GT(ink[0], 200);
    EXPECT_GT(ink[1], 200);
    EXPECT_GT(ink[2], 200);

    // Alpha is rendered premultiplied: the transparent left edge is 0.
    F::writePNGWithAlpha(folder / "alpha.png", 9, 7);
    auto alpha = renderWhole(*StillImage::createWithURL(folder / "alpha.png"));
    EXPECT_EQ(pixel(*alpha, 0, 3)[3], 0);
    EXPECT_EQ(pixel(*alpha, 0, 3)[1], 0);
    EXPECT_EQ(pixel(*alpha, 8, 3)[3], 255);
}

// 16-bit alpha keeps its steps when 8 bits are made of it, with or without
// an embedded colour profile, in RGB and in CMYK.
TEST(StillImage, SixteenBitAlphaKeepsItsSteps)
{
    using vips::VImage;
    F::TemporaryFolder folder;
    // Band 0 of xyz holds the x coordinate, so this is a row of 0 to 7 stretched over the full
    // 16-bit range: x 3 gives about 28086 and x 7 gives 65535.
    const VImage ramp = VImage::xyz(8, 1).extract_band(0).linear(65535.0 / 7, 0);
    // Multiplying by 0 and adding the offset gives every pixel the same colour, so only alpha
    // changes along the row.
    const VImage colour =
        VImage::black(8, 1, VImage::option()->set("bands", 3)).linear({0, 0, 0}, {60000, 30000, 1000});
    // linear() yields floating-point samples, so the cast is needed to get 16-bit ones. The copy
    // changes no sample; it labels the four bands as 16-bit RGB, which makes the last one alpha.
    const VImage deep = colour.bandjoin(ramp)
                            .cast(VIPS_FORMAT_USHORT)
                            .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
    const VImage profiled =
        deep.icc_transform("srgb", VImage::option()->set("input_profile", "srgb")->set("depth", 16));
    // Without an attached profile this case would merely repeat the plain one, so its presence is
    // checked first.
    ASSERT_NE(profiled.get_typeof(VIPS_META_ICC_NAME), 0);
    // No ink at all, through libvips' own CMYK route.
    const VImage cmyk = VImage::black(8, 1, VImage::option()->set("bands", 4))
                            .bandjoin(ramp)
                            .cast(VIPS_FORMAT_USHORT)
                            .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK));
    // PNG cannot store CMYK, so the five-band image goes through TIFF.
    for (const auto& [name, image] :
         {std::pair{"plain.png", deep}, std::pair{"profiled.png", profiled}, std::pair{"cmyk.tif", cmyk}}) {
        SCOPED_TRACE(name);
        image.write_to_file((folder / name).c_str());
        auto bitmap = renderWhole(*StillImage::createWithURL(folder / name));
        ASSERT_NE(bitmap, nullptr);
        for (int64_t x = 0; x < 8; ++x) {
            // x 3 should give 3 * 255 / 7, about 109.3, so 109 passes. Alpha clipped at 255
            // instead of scaled would already read 255 at x 1, where about 36 is due.
            EXPECT_NEAR(pixel(*bitmap, x, 0)[3], x * 255.0 / 7, 1) << "x " << x;
        }
    }
}

// A 16-bit grey TIFF that libraw would take for sensor data decodes as the
// grey picture it is: dark, not developed into a near-white one.
TEST(StillImage, GreyTIFFOfACameraMakerLibrawDoesNotKnowIsNoRAW)
{
    F::TemporaryFolder folder;
    const auto file = folder / "thermal.tif";
    F::writeGreyTIFF16(file, 64, 48, "FLIR Systems AB");
    const auto image = StillImage::createWithURL(file);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width(), 64);
    const auto bitmap = renderWhole(*image);
    ASSERT_NE(bitmap, nullptr);
    // The numbers are the 16-bit samples expected at the first and last pixel. Dividing by 257,
    // which is 65535 / 255, gives about 28.4 and 31.9 in 8 bits.
    for (const auto& [x, y, value] : {std::tuple{0, 0, 7301}, {63, 47, 8201}}) {
        const uint8_t* p = pixel(*bitmap, x, y);
        for (int band = 0; band < 3; ++band)
            EXPECT_NEAR(p[band], value / 257.0, 1) << x << "," << y;
    }
}

// A PNG chunk that states more bytes than the file holds fails before the
// decoder sets memory aside for it (about 2 GB each otherwise).
TEST(StillImage, PNGChunksLongerThanTheFileFailAtOnce)
{
    F::TemporaryFolder folder;
    // ru_maxrss is the highest resident size the process has reached so far and never falls, so
    // this reading must be taken before the first file is opened.
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    for (const auto& [type, afterImage] : {std::pair{"iTXt", false},
                                           {"tEXt", false},
                                           {"zTXt", false},
                                           {"pCAL", false},
                                           {"sPLT", false},
                                           {"sCAL", false},
                                           {"tEXt", true}}) {
        SCOPED_TRACE(std::string(type) + (afterImage ? " after the image" : ""));
        const auto file = folder / "huge.png";
        F::writePNGWithHugeChunk(file, type, afterImage);
        EXPECT_FALSE(StillImage::createWithURL(file));
        // Shrinking on load is a separate entry point, so it has to refuse the same file as well.
        EXPECT_FALSE(StillImage::createShrunkWithURL(file, 2));
        const auto source = ImageSource::createWithURL(file);
        ASSERT_TRUE(source);
        // The source exists and knows its type even though no image can be made from it.
        EXPECT_EQ(source->type(), "public.png");
        EXPECT_EQ(source->createImageAtIndex(0), nullptr);
        // The header read stops at the image data; what follows fails only
        // when the pixels are read.
        EXPECT_EQ(source->count(), afterImage ? 1 : 0);
    }
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    // The limit is 256 * 1024 kilobytes, or 256 MB; a single 2 GB chunk held in memory would
    // exceed it about eight times over.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kilobytes at the peak";
}

TEST(StillImage, UnreadableFilesGiveNoImage)
{
    F::TemporaryFolder folder;
    F::writeText(folder / "notes.txt", "hello");
    // The signature is a valid PNG one, so the file looks like a PNG but has no chunks to read.
    F::writeText(folder / "broken.png", "\x89PNG\r\n\x1A\n and nothing else");
    // The length is given because the literal contains a zero byte, at which a plain C string
    // would end after three characters.
    F::writeText(folder / "fake.dng", std::string("II*\0", 4) + "no tiff here");
    EXPECT_FALSE(StillImage::createWithURL(folder / "notes.txt"));
    // The header promises 20 million samples and a single byte follows.
    F::writeText(folder / "wide.pgm", "P5\n20000000 1\n255\n\x80");
    EXPECT_FALSE(StillImage::createWithURL(folder / "broken.png"));
    EXPECT_FALSE(StillImage::createWithURL(folder / "wide.pgm"));
    EXPECT_FALSE(StillImage::createWithURL(folder / "missing.jpg"));
    EXPECT_FALSE(StillImage::developRAW(folder / "fake.dng"));
    EXPECT_FALSE(StillImage::developRAW(folder / "notes.txt"));
    // A FIFO is refused without waiting for a writer.
    ASSERT_EQ(::mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, so a regression here
    // shows as a hanging test rather than a failed check.
    EXPECT_FALSE(StillImage::createWithURL(folder / "pipe.jpg"));
    EXPECT_FALSE(StillImage::developRAW(folder / "pipe.jpg"));
}

// A recipe is made from the bytes read when it was created: the file
// changing afterwards changes nothing, and a file whose pixels are damaged
// fails to render and names itself as the damaged source.
TEST(StillImage, RecipesKeepTheBytesTheyWereMadeFrom)
{
    F::TemporaryFolder folder;
    const auto file = folder / "photo.jpg";
    F::writeJPEG(file, 40, 20, 6);
    const auto image = StillImage::createWithURL(file);
    ASSERT_TRUE(image);
    const BitmapRef before = renderWhole(*image);
    ASSERT_TRUE(before);
    // The new file has another orientation and is then cut short, so reading it again would give a
    // width of 40 or no picture at all, never the 20 checked below.
    F::writeJPEG(file, 40, 20, 1, 30);
    F::cutFile(file, 100);
    const BitmapRef after = renderWhole(*image);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->width, 20);
    EXPECT_EQ(after->pixels, before->pixels);
    EXPECT_FALSE(image->damagedSource());

    const auto cut = folder / "cut.jpg";
    F::writeJPEG(cut, 200, 160);
    F::cutFile(cut, std::filesystem::file_size(cut) / 2);
    // Half the file still holds a readable header, so creation succeeds and the damage only shows
    // when the pixels are rendered.
    const auto damaged = StillImage::createWithURL(cut);
    ASSERT_TRUE(damaged);
    EXPECT_FALSE(renderWhole(*damaged));
    EXPECT_EQ(damaged->damagedSource(), cut);
    // The scaled recipe is built on the damaged one, and its failure must still be traced to the
    // original file.
    const auto scaled = damaged->lanczosScaleTransform(0.5f, 1.0f);
    ASSERT_TRUE(scaled);
    EXPECT_FALSE(renderWhole(*scaled));
    EXPECT_EQ(scaled->damagedSource(), cut);
}

TEST(StillImage, LanczosExtentIsTheRoundedScaledSize)
{
    F::TemporaryFolder folder;
    F::writeJPEG(folder / "card.jpg", 4000, 3000);
    auto image = StillImage::createWithURL(folder / "card.jpg");
    ASSERT_TRUE(image);
    struct Case {
        float scale, aspect;
        double width, height;
    };
    // Aspect multiplies the width only: 4000 * 0.5 * 0.5 is 1000, while the height is 3000 * 0.5.
    // Sizes are rounded, not raised, since 0.256f is slightly above 0.256 and rounding up would
    // give 1025. At 0.0001 both sides would round to 0 and are held at 1.
    for (const Case c : {Case{0.512f, 1, 2048, 1536}, Case{0.256f, 1, 1024, 768}, Case{0.001f, 1, 4, 3},
                         Case{0.0001f, 1, 1, 1}, Case{0.5f, 0.5f, 1000, 1500}}) {
        auto scaled = image->lanczosScaleTransform(c.scale, c.aspect);
        ASSERT_TRUE(scaled);
        EXPECT_EQ(scaled->width(), c.width);
        EXPECT_EQ(scaled->height(), c.height);
    }
    // A zero scale or a negative aspect gives no image rather than an empty one.
    EXPECT_FALSE(image->lanczosScaleTransform(0, 1));
    EXPECT_FALSE(image->lanczosScaleTransform(1, -1));
    auto bitmap = renderWhole(*image->lanczosScaleTransform(0.256f, 1));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width, 1024);
    EXPECT_EQ(bitmap->height, 768);
}

TEST(StillImage, BitmapRoundTripAndRectangles)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 6; ++i) {
        // Pixel 0 has colour but zero alpha, so its 7 must vanish when premultiplied. The others
        // are partly transparent: pixel 1 has red 40 and alpha 245, which premultiplies to about
        // 38.
        pixels.insert(pixels.end(), {uint8_t(i * 40), uint8_t(i * 20), 7, uint8_t(i == 0 ? 0 : 255 - i * 10)});
    }
    auto straight = Bitmap::make(3, 2, AlphaInfo::last, pixels);
    auto image = StillImage::fromBitmap(straight);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->hasAlpha());
    auto rendered = renderWhole(*image);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->alphaInfo, AlphaInfo::premultipliedLast);
    // Rendering the premultiplied result again reproduces it exactly.
    auto again = renderWhole(*StillImage::fromBitmap(rendered));
    EXPECT_EQ(again->pixels, rendered->pixels);

    // A rectangle beyond the extent is transparent there.
    auto wider = RenderContext::software().render(*image, 1, 0, 4, 2);
    // The rectangle covers source columns 1 to 4 of an image 3 wide, so output column 0 is source
    // column 1, and output columns 2 and 3 lie outside.
    ASSERT_TRUE(wider);
    EXPECT_EQ(wider->width, 4);
    EXPECT_EQ(std::vector<uint8_t>(pixel(*wider, 3, 1), pixel(*wider, 3, 1) + 4), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(std::vector<uint8_t>(pixel(*wider, 0, 0), pixel(*wider, 0, 0) + 4),
              std::vector<uint8_t>(pixel(*rendered, 1, 0), pixel(*rendered, 1, 0) + 4));
    // A rectangle with no width gives null, not an empty bitmap.
    EXPECT_EQ(RenderContext::software().render(*image, 0, 0, 0, 2), nullptr);
}

TEST(RenderContext, SoftwareOnly)
{
    // No device context is on offer, so callers must be ready to fall back on software().
    EXPECT_FALSE(RenderContext::onDefaultDevice());
    EXPECT_TRUE(RenderContext::software().usesSoftwareRenderer());
}

} // namespace
} // namespace DorvPlatform
