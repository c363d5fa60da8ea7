// SPDX-License-Identifier: MIT
#include "EncoderTestSupport.h"
#include "QtPrinters.h"

#include "pipeline/ImagePipeline.h"
#include "pipeline/SourceClassifier.h"

#include "APNGFixtures.h"
#include "HEIFFixtures.h"
#include "ImageFixtures.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <thread>
#include <fstream>

namespace {

namespace F = DorvTestFixtures;
using namespace encodertest;
using DorvPlatform::AnimationProperties;
using DorvPlatform::ImageProperties;

QUrl urlOf(const std::filesystem::path& file)
{
    return QUrl::fromLocalFile(QString::fromStdString(file.string()));
}

// Gives each spec a fresh id and fills the fields by position, so a change in the order of
// OutputSpec's fields must be followed here. By default nothing is resized.
OutputSpec specFor(OutputFormat format, std::optional<qint64> maxDimension = std::nullopt,
                   OutputScale scale = OutputScale::full(), double quality = 0.82)
{
    return OutputSpec{QUuid::createUuid(),      format,   quality, false, maxDimension, scale, NamingRule{},
                      Destination::alongside(), QString()};
}

// Builds a source by hand instead of inspecting the file. That lets a test pair a file with a kind
// that doesn't suit it, or name a file that doesn't exist; the remaining values are fixed and need
// not match the file.
SourceImage sourceOf(const std::filesystem::path& file, SourceKind kind)
{
    return SourceImage{QUuid::createUuid(), urlOf(file), 0, kind, std::nullopt, std::nullopt, 1};
}

TEST(ImagePipeline, RendersInSoftware)
{
    // The null entry stands for an unset variable, and its cast gives the whole list one element
    // type. The environment is shared by the process, so the variable is removed again after the
    // loop.
    for (const char* setting : {"1", "true", "0", static_cast<const char*>(nullptr)}) {
        if (setting)
            ::setenv("DORV_SOFTWARE_RENDER", setting, 1);
        else
            ::unsetenv("DORV_SOFTWARE_RENDER");
        // Constructed anew in each round, after the variable has been set.
        const ImagePipeline pipeline;
        // No graphics device exists here, so every setting renders in software.
        EXPECT_FALSE(pipeline.usesMetal());
        EXPECT_TRUE(pipeline.context().usesSoftwareRenderer());
    }
    ::unsetenv("DORV_SOFTWARE_RENDER");
}

// The factor is fit times the output scale, where fit is the limit over the longest side, capped
// at 1. For 4000 x 3000 with limit 2048, fit is 0.512, and scale 0.5 makes the factor 0.256. An
// image of 1000 x 800 is below the limit and isn't enlarged. In the last row the height is the
// longest side: 100 / 400 = 0.25. A size of 0 x 0 gives fit 1 instead of a division by zero.
TEST(ImagePipeline, ScaleFactorRule)
{
    const struct {
        std::optional<qint64> maxDimension;
        OutputScale scale;
        double width, height;
        double factor, fit, longest;
    } cases[] = {
        {2048, OutputScale::full(), 4000, 3000, 0.512, 0.512, 4000},
        {2048, OutputScale::factor(0.5), 4000, 3000, 0.256, 0.512, 4000},
        {2048, OutputScale::full(), 1000, 800, 1, 1, 1000},
        {std::nullopt, OutputScale::factor(0.5), 1000, 800, 0.5, 1, 1000},
        {2048, OutputScale::factor(0.5), 0, 0, 0.5, 1, 0},
        {100, OutputScale::full(), 50, 400, 0.25, 0.25, 400},
    };
    for (const auto& c : cases) {
        const auto rule = ImagePipeline::scaleFactor(c.maxDimension, c.scale, c.width, c.height);
        EXPECT_DOUBLE_EQ(rule.factor, c.factor) << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ(rule.fit, c.fit);
        EXPECT_DOUBLE_EQ(rule.longest, c.longest);
    }
}

TEST(ImagePipeline, RenderStillSizes)
{
    F::TemporaryFolder folder;
    F::writeJPEG(folder / "big.jpg", 4000, 3000);
    F::writeJPEG(folder / "small.jpg", 1000, 800);
    const ImagePipeline pipeline;
    const auto big = pipeline.decodeStill(sourceOf(folder / "big.jpg", SourceKind::still));
    const auto small = pipeline.decodeStill(sourceOf(folder / "small.jpg", SourceKind::still));
    const struct {
        // Points at one of the two decodes above, which serve several rows each: rendering doesn't
        // use a decode up.
        const DorvPlatform::StillImage* image;
        std::optional<qint64> maxDimension;
        OutputScale scale;
        qint64 width, height;
    } cases[] = {
        {&big, 2048, OutputScale::full(), 2048, 1536},
        {&big, 2048, OutputScale::factor(0.5), 1024, 768},
        {&big, std::nullopt, OutputScale::full(), 4000, 3000},
        {&small, 2048, OutputScale::full(), 1000, 800},
        {&small, std::nullopt, OutputScale::factor(0.5), 500, 400},
        {&small, std::nullopt, OutputScale::factor(1.0), 1000, 800},
    };
    for (const auto& c : cases) {
        const auto bitmap = pipeline.renderStill(*c.image, c.maxDimension, c.scale);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->width, c.width);
        EXPECT_EQ(bitmap->height, c.height);
        // JPEG has no alpha, yet a pixel still takes four bytes; this layout marks the last one as
        // padding.
        EXPECT_EQ(bitmap->alphaInfo, DorvPlatform::AlphaInfo::noneSkipLast);
    }
    // Scale 0 leaves no pixels to draw, which has to be an error and not an empty bitmap.
    EXPECT_EQ(errorOf([&] { pipeline.renderStill(small, std::nullopt, OutputScale::factor(0)); }),
              DorvError::renderFailed());
}

// libvips' own decode of the whole file, turned upright, in the bitmap's
// layout, resampled to width x height as the pipeline resamples.
std::vector<uint8_t> referencePixels(const std::filesystem::path& file, int width, int height)
{
    // Random access lets the turn and the resize read rows in whatever order they need; a
    // sequential source can't serve a quarter turn.
    vips::VImage image =
        vips::VImage::new_from_file(file.c_str(), vips::VImage::option()->set("access", VIPS_ACCESS_RANDOM)).autorot();
    // Done before the resize, so that the colour of transparent pixels doesn't bleed into their
    // visible neighbours.
    if (image.bands() == 4)
        image = image.premultiply();
    // Each axis has its own factor because the rounded size rarely keeps the exact ratio: 301 x
    // 203 at width 150 would be 101.16 rows high. At equal size the resample is skipped and the
    // decoded pixels stay as they are.
    if (width != image.width() || height != image.height())
        image = image.resize(double(width) / image.width(), vips::VImage::option()
                                                                ->set("vscale", double(height) / image.height())
                                                                ->set("kernel", VIPS_KERNEL_LANCZOS3));
    // The cast alone would drop the fraction, so values are rounded first. Both steps affect the
    // result, as the comparison is exact.
    image = image.round(VIPS_OPERATION_ROUND_RINT).cast(VIPS_FORMAT_UCHAR);
    // Opaque images get a fourth byte of 255 to match the four-byte pixels of the bitmap.
    if (image.bands() == 3)
        image = image.bandjoin_const({255});
    size_t size = 0;
    void* memory = image.write_to_memory(&size);
    std::vector<uint8_t> pixels(static_cast<uint8_t*>(memory), static_cast<uint8_t*>(memory) + size);
    g_free(memory);
    // In premultiplied pixels no colour may exceed its alpha, but the overshoot of the Lanczos
    // kernel and separate rounding can break that, so colours are capped. Opaque images pass
    // through unchanged because their alpha is 255.
    if (image.bands() == 4) {
        for (size_t i = 0; i < pixels.size(); i += 4)
            for (size_t c = 0; c < 3; ++c)
                pixels[i + c] = std::min(pixels[i + c], pixels[i + 3]);
    }
    return pixels;
}

// A recipe decodes its file again at each render, in one pass where its
// loader can: every render, whole or resampled, on one thread or several at
// once, gives the pixels a whole decode of the file gives.
TEST(ImagePipeline, EveryRenderGivesThePixelsOfAWholeDecode)
{
    F::TemporaryFolder folder;
    // Odd sizes bring out rounding differences. The second JPEG is written with orientation 6, a
    // quarter turn, so its upright size is 203 x 301.
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> write;
    } cases[] = {
        {"upright.jpg", [](auto f) { F::writeJPEG(f, 301, 203); }},
        {"turned.jpg", [](auto f) { F::writeJPEG(f, 301, 203, 6); }},
        {"alpha.png", [](auto f) { F::writePNGWithAlpha(f, 301, 203); }},
        {"photo.tif", [](auto f) { F::writeTIFF(f, 120, 90); }},
    };
    const ImagePipeline pipeline;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.write(folder / c.name);
        const auto still = pipeline.decodeStill(sourceOf(folder / c.name, SourceKind::still));
        // Without a limit the image is rendered whole; 150 forces a resample of the 301-pixel
        // files. The 120 x 90 TIFF is below that limit, so it comes out whole both times.
        for (const std::optional<qint64> maxDimension : {std::optional<qint64>(), std::optional<qint64>(150)}) {
            // The first render runs alone, the other two at the same time on one shared still.
            // Each writes its own array element, so no lock is needed, and the join comes before
            // any element is read.
            std::array<DorvPlatform::BitmapRef, 3> renders;
            renders[0] = pipeline.renderStill(still, maxDimension, OutputScale::full());
            std::thread other([&] { renders[1] = pipeline.renderStill(still, maxDimension, OutputScale::full()); });
            renders[2] = pipeline.renderStill(still, maxDimension, OutputScale::full());
            other.join();
            ASSERT_TRUE(renders[0] && renders[1] && renders[2]);
            // The reference takes its size from the render, so this test checks pixels only. The
            // sizes are covered by RenderStillSizes.
            const auto expected = referencePixels(folder / c.name, int(renders[0]->width), int(renders[0]->height));
            for (const auto& render : renders)
                EXPECT_TRUE(std::ranges::equal(render->pixels, expected));
        }
    }
}

// Uses one opaque frame and one with alpha, both 101 x 51. Half of that is 50.5 x 25.5, which
// rounds up to 51 x 26.
TEST(ImagePipeline, RenderAnimationResizesEveryFrame)
{
    const ImagePipeline pipeline;
    const AnimatedImage animation{{{gradient(101, 51, false), 0.1}, {gradient(101, 51, true, 1), 0.25}}, 3};
    const AnimatedImage half = pipeline.renderAnimation(animation, std::nullopt, OutputScale::factor(0.5));
    ASSERT_EQ(half.frameCount(), 2);
    EXPECT_EQ(half.loopCount, 3);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(half.frames[i].image->width, 51);
        EXPECT_EQ(half.frames[i].image->height, 26);
        // Compared exactly: resizing must carry delays over untouched.
        EXPECT_EQ(half.frames[i].delay, animation.frames[i].delay);
    }
    // Unscaled and factor 1 give the animation itself back.
    EXPECT_EQ(pipeline.renderAnimation(animation, std::nullopt, OutputScale::full()), animation);
    // The limit of 500 is above the longest side, 101, so the factor is 1 although a limit is
    // given.
    EXPECT_EQ(pipeline.renderAnimation(animation, 500, OutputScale::full()), animation);
    const AnimatedImage empty{{}, 4};
    // With no frame there is no size to scale from, and the animation comes back with its loop
    // count instead of failing.
    EXPECT_EQ(pipeline.renderAnimation(empty, 10, OutputScale::factor(0.5)), empty);
}

// Unlike the scale rule, resize takes both sides as given: it doesn't keep the ratio and it may
// enlarge. 303 x 17 is three times the width and a third of the height.
TEST(ImagePipeline, ResizeGivesExactlyTheTarget)
{
    const ImagePipeline pipeline;
    const auto image = *DorvPlatform::StillImage::fromBitmap(gradient(101, 51, true));
    for (auto [w, h] : {std::pair{51.0, 26.0}, {1.0, 1.0}, {303.0, 17.0}}) {
        const auto bitmap = pipeline.resize(image, w, h);
        EXPECT_EQ(bitmap->width, qint64(w));
        EXPECT_EQ(bitmap->height, qint64(h));
    }
    // A side below one pixel is refused, whether it is zero or a fraction such as 0.5; it isn't
    // raised to 1.
    EXPECT_EQ(errorOf([&] { pipeline.resize(image, 0, 10); }), DorvError::renderFailed());
    EXPECT_EQ(errorOf([&] { pipeline.resize(image, 10, 0.5); }), DorvError::renderFailed());
}

TEST(ImagePipeline, FrameDelayAndLoopCountFromProperties)
{
    // Takes the unclamped delay first, then the clamped one. The order matters in the cases below,
    // where the two differ.
    auto container = [](std::optional<double> unclamped, std::optional<double> delay,
                        std::optional<int64_t> loops = std::nullopt) {
        return AnimationProperties{unclamped, delay, loops};
    };
    // Both delays are usable here, and the unclamped 0.03 wins over 0.1.
    ImageProperties gifOnly;
    gifOnly.gif = container(0.03, 0.1);
    // An unclamped delay of zero counts as absent, so the clamped 0.07 is used.
    ImageProperties clampedOnly;
    clampedOnly.gif = container(0.0, 0.07);
    // The GIF entry has only a zero delay, so the search goes on to the WebP entry and finds 0.2.
    ImageProperties laterContainer;
    laterContainer.gif = container(std::nullopt, 0.0);
    laterContainer.webp = container(0.2, std::nullopt);
    ImageProperties none;
    none.gif = container(std::nullopt, std::nullopt);
    EXPECT_EQ(ImagePipeline::frameDelay(gifOnly), 0.03);
    EXPECT_EQ(ImagePipeline::frameDelay(clampedOnly), 0.07);
    EXPECT_EQ(ImagePipeline::frameDelay(laterContainer), 0.2);
    // No usable delay gives no value instead of a default, so the choice of a fallback is left to
    // the caller.
    EXPECT_EQ(ImagePipeline::frameDelay(none), std::nullopt);
    EXPECT_EQ(ImagePipeline::frameDelay(ImageProperties{}), std::nullopt);
    EXPECT_EQ(ImagePipeline::frameDelay(std::nullopt), std::nullopt);

    // A container without a loop count is passed over, so the 5 from WebP is found.
    ImageProperties loops;
    loops.gif = container(std::nullopt, std::nullopt);
    loops.webp = container(std::nullopt, std::nullopt, 5);
    EXPECT_EQ(ImagePipeline::loopCount(loops), 5);
    // Once GIF has a count of its own it comes first, and the WebP value no longer matters.
    loops.gif->loopCount = 2;
    EXPECT_EQ(ImagePipeline::loopCount(loops), 2);
    // Unlike the delay, a missing loop count has a default, 0.
    EXPECT_EQ(ImagePipeline::loopCount(ImageProperties{}), 0);
    EXPECT_EQ(ImagePipeline::loopCount(std::nullopt), 0);
}

TEST(ImagePipeline, DecodesGIFDelaysAndLoopCounts)
{
    F::TemporaryFolder folder;
    const ImagePipeline pipeline;
    // A file without a loop block and one whose block says 0 both read as 0.
    const struct {
        bool loopBlock;
        int loopCount;
        qint64 expected;
    } cases[] = {{false, 0, 0}, {true, 0, 0}, {true, 3, 3}};
    for (const auto& c : cases) {
        const auto file = folder / "anim.gif";
        // The same path is written again for each row, so a decode has to read the file as it is
        // now. Delays are given in milliseconds.
        F::writeGIFAnimation(file, 12, 8, {10, 20, 0, 110}, c.loopBlock, c.loopCount);
        const AnimatedImage animation = pipeline.decodeAnimation(sourceOf(file, SourceKind::animated));
        ASSERT_EQ(animation.frameCount(), 4);
        EXPECT_EQ(animation.loopCount, c.expected);
        // Delays of 0 and 10 ms are read as 0.1 s, while 20 ms is kept as 0.02 and 110 ms as 0.11.
        // The short ones are replaced, not raised to the nearest allowed value.
        const double delays[] = {0.1, 0.02, 0.1, 0.11};
        for (int i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(animation.frames[i].delay, delays[i]) << i;
            EXPECT_EQ(animation.frames[i].image->width, 12);
        }
    }
}

// The delays go in as milliseconds and come out as seconds, so 40 becomes 0.04. It stays as
// written because it is above the range that is replaced in GIFs.
TEST(ImagePipeline, DecodesWebPAnimations)
{
    F::TemporaryFolder folder;
    const auto file = folder / "anim.webp";
    F::writeWebPAnimation(file, 10, 6, {100, 40, 250}, 2);
    const AnimatedImage animation = ImagePipeline().decodeAnimation(sourceOf(file, SourceKind::animated));
    ASSERT_EQ(animation.frameCount(), 3);
    EXPECT_EQ(animation.loopCount, 2);
    EXPECT_DOUBLE_EQ(animation.frames[1].delay, 0.04);
    EXPECT_DOUBLE_EQ(animation.frames[2].delay, 0.25);
}

// A HEIF file of several top-level images (a burst, a pair) is the still
// of its primary image: this libheif reads no image sequences. It converts
// in every format at the primary's size.
TEST(ImagePipeline, HEIFFilesOfSeveralImagesAreTheirPrimaryStill)
{
    F::TemporaryFolder folder;
    const ImagePipeline pipeline;
    const PlainRegistry registry;
    for (const bool av1 : {false, true}) {
        const auto file = folder / (av1 ? "pair.avif" : "burst.heic");
        // The final 1 is the index of the primary image: the 30 x 20 blue one. It differs from the
        // others in size and colour, and it isn't the first, so taking the first image by mistake
        // would show up in both checks.
        F::writeHEIFImages(file, av1, {{16, 12, 200, 40, 40}, {30, 20, 40, 40, 200}, {16, 12, 40, 200, 40}}, 1);
        const SourceImage source = SourceClassifier::inspect(urlOf(file));
        EXPECT_EQ(source.kind, SourceKind::still);
        EXPECT_EQ(source.frameCount, 1);
        EXPECT_EQ(source.pixelWidth, 30);
        EXPECT_EQ(source.pixelHeight, 20);
        // Decoded once and then encoded to each format, so the formats share one still.
        const DecodedSource decodedSource = pipeline.decode(source);
        ASSERT_TRUE(decodedSource.stillImage());
        for (OutputFormat format : OutputFormat::allCases()) {
            SCOPED_TRACE(file.filename().string() + " to " + format.rawValue().toStdString());
            const EncodedOutput output = pipeline.encode(decodedSource, specFor(format), registry);
            vips::VImage image = decoded(output.data);
            EXPECT_EQ(image.width(), 30);
            EXPECT_EQ(image.height(), 20);
            // The primary image has blue 200 and red 40. A gap of 100 leaves room for lossy
            // encoding, while the red and the green image would both fail.
            EXPECT_GT(image.extract_band(2).avg(), image.extract_band(0).avg() + 100);
        }
    }
}

// The result holds width x height x 4 bytes, for example 240 for 10 x 6. As the pixels are all
// alike, row order doesn't matter.
std::vector<uint8_t> filledRGBA(uint32_t width, uint32_t height, std::array<uint8_t, 4> pixel)
{
    std::vector<uint8_t> pixels;
    for (uint32_t i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), pixel.begin(), pixel.end());
    return pixels;
}

// An animated PNG is an animation of its frames, never of its hidden default
// image: WebP and GIF outputs animate, the other formats refuse it. One of a
// single frame is the still of that frame.
TEST(ImagePipeline, AnimatedPNGsAreAnimationsOfTheirFrames)
{
    F::TemporaryFolder folder;
    const std::vector<uint8_t> white = filledRGBA(10, 6, {255, 255, 255, 255});
    // Each frame gives its size, its offset, the delay as numerator and denominator, then the
    // dispose and blend modes. In APNG a denominator of 0 means hundredths, so 25 over 0 is 0.25
    // s. The second frame has no delay at all and is expected at 0.1 s. The third covers just
    // columns 3 to 6 and rows 2 to 3, and its blend mode 1 draws over what is there.
    const std::vector<F::APNGFrameFixture> frames = {
        {10, 6, 0, 0, 1, 10, 0, 0, filledRGBA(10, 6, {250, 0, 0, 255})},
        {10, 6, 0, 0, 0, 0, 0, 0, filledRGBA(10, 6, {0, 250, 0, 255})},
        {4, 2, 3, 2, 25, 0, 0, 1, filledRGBA(4, 2, {0, 0, 250, 255})},
    };
    // White is the default image, which isn't one of the frames. It is a colour no frame uses, so
    // it can be recognised if it shows.
    F::writeAPNG(folder / "anim.png", 10, 6, frames, 2, white);
    const ImagePipeline pipeline;
    const PlainRegistry registry;
    const SourceImage source = SourceClassifier::inspect(urlOf(folder / "anim.png"));
    EXPECT_EQ(source.kind, SourceKind::animated);
    // Three and not four: the default image isn't counted.
    EXPECT_EQ(source.frameCount, 3);
    EXPECT_EQ(source.pixelWidth, 10);
    EXPECT_EQ(source.pixelHeight, 6);
    const DecodedSource decodedSource = pipeline.decode(source);
    ASSERT_TRUE(decodedSource.animation());
    // A reference into decodedSource, which therefore has to stay alive until the end of the test.
    const AnimatedImage& animation = *decodedSource.animation();
    ASSERT_EQ(animation.frameCount(), 3);
    EXPECT_EQ(animation.loopCount, 2);
    const double delays[] = {0.1, 0.1, 0.25};
    const int greens[] = {0, 250, 250}; // the last frame blends over the second
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(animation.frames[i].delay, delays[i]) << i;
        // Reads green at the top left corner, which the small third frame doesn't reach; the full
        // second frame has to be still there. A decoder that returned bare frame rectangles would
        // fail here.
        EXPECT_EQ(animation.frames[i].image->pixels[1], greens[i]) << i;
    }
    EXPECT_EQ(animation.frames[0].image->pixels[0], 250);

    for (OutputFormat format : OutputFormat::allCases()) {
        SCOPED_TRACE(format.rawValue().toStdString());
        if (!format.supportsAnimation()) {
            // The refusal is expected from encode even though the decode itself worked.
            EXPECT_EQ(errorOf([&] { pipeline.encode(decodedSource, specFor(format), registry); }),
                      DorvError::animationUnsupported(format));
            continue;
        }
        const EncodedOutput output = pipeline.encode(decodedSource, specFor(format), registry);
        const auto path = folder / ("out." + format.fileExtension().toStdString());
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before it is decoded again.
        std::ofstream(path, std::ios::binary).write(output.data.constData(), output.data.size());
        const AnimatedImage back = pipeline.decodeAnimation(sourceOf(path, SourceKind::animated));
        ASSERT_EQ(back.frameCount(), 3);
        // The tolerance of 1.5 ms allows for the units in which the formats store time.
        EXPECT_NEAR(back.frames[2].delay, 0.25, 0.0015);
    }

    // One frame: a still, and the frame is what shows.
    F::writeAPNG(folder / "one.png", 10, 6, {frames[1]}, 0, white);
    // The only frame is the green one, and the white default image is still in the file.
    const SourceImage one = SourceClassifier::inspect(urlOf(folder / "one.png"));
    EXPECT_EQ(one.kind, SourceKind::still);
    EXPECT_EQ(one.frameCount, 1);
    // Checks the full decode and the thumbnail, since each reads the file in its own way. Red must
    // be 0, where the white default image would give 255.
    for (const DorvPlatform::BitmapRef& still :
         {pipeline.renderStill(pipeline.decodeStill(one), std::nullopt, OutputScale::full()),
          pipeline.renderShrunkStill(one, 5)}) {
        EXPECT_EQ(still->pixels[0], 0);
        EXPECT_EQ(still->pixels[1], 250);
    }
}

// The kind in the source decides which decoder runs, and a failure isn't retried with another one:
// a sound JPEG labelled raw is unreadable. An unsupported kind gives an error of its own, although
// the file is the same text file as in the rows before it.
TEST(ImagePipeline, DecodeFailures)
{
    F::TemporaryFolder folder;
    F::writeText(folder / "notes.txt", "not an image");
    F::writeJPEG(folder / "photo.jpg", 8, 8);
    const ImagePipeline pipeline;
    const struct {
        std::string file;
        SourceKind kind;
        // Selects a direct call to decodeAnimation instead of decode, which picks the path by
        // kind.
        bool animation;
        DorvError error;
    } cases[] = {
        {"notes.txt", SourceKind::still, false, DorvError::unreadableSource(urlOf(folder / "notes.txt"))},
        {"notes.txt", SourceKind::psd, false, DorvError::unreadableSource(urlOf(folder / "notes.txt"))},
        {"notes.txt", SourceKind::unsupported, false, DorvError::unsupportedSource(urlOf(folder / "notes.txt"))},
        {"photo.jpg", SourceKind::raw, false, DorvError::unreadableSource(urlOf(folder / "photo.jpg"))},
        {"missing.gif", SourceKind::still, false, DorvError::unreadableSource(urlOf(folder / "missing.gif"))},
        {"notes.txt", SourceKind::animated, true, DorvError::unreadableSource(urlOf(folder / "notes.txt"))},
        {"missing.gif", SourceKind::animated, true, DorvError::unreadableSource(urlOf(folder / "missing.gif"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " " + SourceKind(c.kind).text().toStdString());
        const SourceImage source = sourceOf(folder / c.file, c.kind);
        if (c.animation)
            EXPECT_EQ(errorOf([&] { pipeline.decodeAnimation(source); }), c.error);
        else
            EXPECT_EQ(errorOf([&] { pipeline.decode(source); }), c.error);
    }
}

// A cut or corrupt source never stages as an image libvips filled in: it
// fails as unreadable, whether the damage shows in its header or only when
// its pixels are read.
TEST(ImagePipeline, DamagedSourcesAreUnreadable)
{
    F::TemporaryFolder folder;
    using Damage = std::function<void(const std::filesystem::path&)>;
    // Returns the damage as a function to be run once the file exists. The share is captured by
    // value because the returned lambda outlives this call.
    const auto cutTo = [](double share) {
        return [share](const std::filesystem::path& f) {
            F::cutFile(f, uintmax_t(double(std::filesystem::file_size(f)) * share));
        };
    };
    // Cuts to a fixed size where the place of the cut matters. For a PNG, 64 bytes hold the 8-byte
    // signature and the 25-byte header chunk, so the image size is still readable but most of the
    // file is gone.
    const auto cutToBytes = [](uintmax_t size) {
        return [size](const std::filesystem::path& f) { F::cutFile(f, size); };
    };
    // Leaves the length alone and changes content only, so it can't be noticed as a file that ends
    // too early.
    const auto flipMiddle = [](const std::filesystem::path& f) { F::flipByte(f, std::filesystem::file_size(f) / 2); };
    const struct {
        std::string file;
        // Writes a whole, valid file, which the damage then changes in place.
        std::function<void(const std::filesystem::path&)> write;
        Damage damage;
        SourceKind kind;
    } cases[] = {
        {"half.jpg", [](auto f) { F::writeJPEG(f, 200, 160); }, cutTo(0.5), SourceKind::still},
        {"end.jpg", [](auto f) { F::writeJPEG(f, 200, 160); }, cutTo(0.95), SourceKind::still},
        {"head.png", [](auto f) { F::writePNGWithAlpha(f, 200, 160); }, cutToBytes(64), SourceKind::still},
        {"half.png", [](auto f) { F::writePNGWithAlpha(f, 200, 160); }, cutTo(0.5), SourceKind::still},
        {"flipped.png", [](auto f) { F::writePNGWithAlpha(f, 200, 160); }, flipMiddle, SourceKind::still},
        {"half.gif",
         [](auto f) {
             F::writeGIFAnimation(f, 40, 30, {100, 100, 100, 100}, true, 0);
         },
         cutTo(0.6), SourceKind::animated},
        {"half-still.gif",
         [](auto f) {
             // The same cut GIF, now requested as a still: asking for one image only must not hide
             // the damage.
             F::writeGIFAnimation(f, 40, 30, {100, 100, 100, 100}, true, 0);
         },
         cutTo(0.6), SourceKind::still},
        {"half.webp", [](auto f) { F::writeWebPStill(f, 200, 160); }, cutTo(0.5), SourceKind::still},
        {"half.heic", [](auto f) { F::writeHEIF(f, 64, 48, false); }, cutTo(0.5), SourceKind::still},
        {"half.tif", [](auto f) { F::writeTIFF(f, 200, 160); }, cutTo(0.5), SourceKind::still},
        {"half.bmp", [](auto f) { F::writeBMP(f, 200, 160); }, cutTo(0.5), SourceKind::still},
        {"end.bmp", [](auto f) { F::writeBMP(f, 200, 160); }, cutTo(0.99), SourceKind::still},
        {"end.tga", [](auto f) { F::writeTGA(f, 200, 160, false); }, cutTo(0.99), SourceKind::still},
        {"runs.tga", [](auto f) { F::writeTGA(f, 200, 160, true); }, cutTo(0.9), SourceKind::still},
        {"half.ico", [](auto f) { F::writeICO(f, 64, 64); }, cutTo(0.5), SourceKind::still},
        {"half.jp2", [](auto f) { F::writeJPEG2000(f, 200, 160); }, cutTo(0.5), SourceKind::still},
        {"end.ppm", [](auto f) { F::writePPM(f, 200, 160); }, cutTo(0.99), SourceKind::still},
        {"end.pam", [](auto f) { F::writePAM(f, 200, 160); }, cutTo(0.99), SourceKind::still},
    };
    const ImagePipeline pipeline;
    const PlainRegistry registry;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto file = folder / c.file;
        c.write(file);
        // Has to follow the write, because the size to cut to and the byte to flip are worked out
        // from the finished file.
        c.damage(file);
        // Made by hand instead of inspected, so the damaged header is first met by the encode
        // under test.
        const SourceImage source = sourceOf(file, c.kind);
        // An animation needs a format that can hold one; with PNG the result could be
        // animationUnsupported, which would hide the error looked for here.
        const OutputFormat format = c.kind == SourceKind::animated ? OutputFormat::gif : OutputFormat::png;
        // Runs the full way from file to encoded bytes. Some damage is met only when pixels are
        // pulled through, so a decode alone might return without an error.
        EXPECT_EQ(errorOf([&] { pipeline.encodeSource(source, specFor(format), registry); }),
                  DorvError::unreadableSource(urlOf(file)));
    }
}

// A sound file of a variant no library here reads says so, in a full decode
// and a thumbnail alike, whether its header or only its pixels fail; a
// damaged file of a variant that is read stays unreadable.
TEST(ImagePipeline, UnreadableVariantsAreNamed)
{
    F::TemporaryFolder folder;
    const struct {
        std::string file;
        std::function<void(const std::filesystem::path&)> write;
        // The name that the error message gives to the kind of file. It also decides which of the
        // two errors a row expects.
        std::optional<QString> kind; // none: unreadable
    } cases[] = {
        {"deep.jpg", [](auto f) { F::writeJPEGVariant(f, 16, 16, 0xC1, 12); }, "JPEG"},
        {"lossless.jpg", [](auto f) { F::writeJPEGVariant(f, 16, 16, 0xC3, 8); }, "JPEG"},
        {"subsampled.tif", [](auto f) { F::writeTaggedTIFF(f, 8, 8, 1, 6); }, "TIFF"},
        {"old-jpeg.tif", [](auto f) { F::writeTaggedTIFF(f, 8, 8, 6, 2); }, "TIFF"},
        {"jpeg2000.tif", [](auto f) { F::writeTaggedTIFF(f, 8, 8, 34712, 2); }, "TIFF"},
        {"unknown.tif", [](auto f) { F::writeTaggedTIFF(f, 8, 8, 60000, 2); }, "TIFF"},
        // Deflate is read: bytes that do not inflate are damage.
        {"garbage.tif", [](auto f) { F::writeTaggedTIFF(f, 8, 8, 8, 2); }, std::nullopt},
        {"cut.jpg",
         [](auto f) {
             // An ordinary JPEG cut in half, as a counterpart to the variants above: the format is
             // one that is read, so the damage must not be reported as an unsupported variant.
             F::writeJPEG(f, 200, 160);
             F::cutFile(f, std::filesystem::file_size(f) / 2);
         },
         std::nullopt},
    };
    const ImagePipeline pipeline;
    const PlainRegistry registry;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto file = folder / c.file;
        c.write(file);
        const QUrl url = urlOf(file);
        const DorvError expected =
            c.kind ? DorvError::unsupportedVariant(url, *c.kind) : DorvError::unreadableSource(url);
        // Inspection accepts each of these files as a still, the cut one included, so the reason
        // has to be found later, while decoding.
        const SourceImage source = SourceClassifier::inspect(url);
        EXPECT_EQ(source.kind, SourceKind::still);
        EXPECT_EQ(errorOf([&] { pipeline.encodeSource(source, specFor(OutputFormat::png), registry); }), expected);
        // The thumbnail opens the file by itself, so it has to reach the same verdict without help
        // from the encode above.
        EXPECT_EQ(errorOf([&] { pipeline.renderShrunkStill(source, 32); }), expected);
    }
}

// TIFFs libvips refuses whole and ImageMagick reads convert with their own
// pixels; cut, they stay unreadable.
TEST(ImagePipeline, TIFFsOnlyImageMagickReadsConvert)
{
    F::TemporaryFolder folder;
    const ImagePipeline pipeline;
    const PlainRegistry registry;
    // Depths between 8 and 16 bits, whose samples don't fill whole bytes.
    for (const int bits : {10, 12, 14}) {
        SCOPED_TRACE(bits);
        const auto file = folder / ("grey" + std::to_string(bits) + ".tif");
        F::writeGreyTIFFOfDepth(file, 9, 5, bits);
        const SourceImage source = SourceClassifier::inspect(urlOf(file));
        EXPECT_EQ(source.kind, SourceKind::still);
        // Even here the size is known from inspection, before the pixels are decoded.
        EXPECT_EQ(source.pixelWidth, 9);
        EXPECT_EQ(source.pixelHeight, 5);
        const auto bitmap = pipeline.renderStill(pipeline.decodeStill(source), std::nullopt, OutputScale::full());
        // Two corners of the top row, one inner pixel and the last pixel, so a shift within a row
        // or from row to row would show.
        for (const auto& [x, y] : {std::pair{0, 0}, {8, 0}, {3, 2}, {8, 4}}) {
            // Scales the sample from its own range to 0 to 255. At 10 bits the maximum is 1023, so
            // 512 becomes about 127.6, and the tolerance of 1 covers rounding.
            const double expected = F::greyValue(x, y, 9, 5, bits) * 255.0 / ((1 << bits) - 1);
            // Rows are stepped by bytesPerRow and not by width x 4, so the lookup stays right if
            // rows are padded.
            const uint8_t* pixel = bitmap->pixels.data() + size_t(y) * bitmap->bytesPerRow() + size_t(x) * 4;
            for (int band = 0; band < 3; ++band)
                EXPECT_NEAR(pixel[band], expected, 1) << x << "," << y;
        }
        // Reuses the file just read successfully, so the missing 20 bytes are the only reason for
        // the error.
        F::cutFile(file, std::filesystem::file_size(file) - 20);
        EXPECT_EQ(errorOf([&] {
                      pipeline.encodeSource(sourceOf(file, SourceKind::still), specFor(OutputFormat::png), registry);
                  }),
                  DorvError::unreadableSource(urlOf(file)));
    }

    const auto planar = folder / "planar.tif";
    F::writeTiledPlanarTIFF(planar);
    // A limit of 16 equals the image's width, so the thumbnail isn't resampled and single pixels
    // can be compared with the card's colours.
    const auto bitmap = pipeline.renderShrunkStill(SourceClassifier::inspect(urlOf(planar)), 16);
    ASSERT_EQ(bitmap->width, 16);
    for (const auto& [x, y] : {std::pair{0, 0}, {15, 0}, {7, 9}, {15, 15}}) {
        const auto expected = F::cardColour(x, y, 16, 16);
        const uint8_t* pixel = bitmap->pixels.data() + size_t(y) * bitmap->bytesPerRow() + size_t(x) * 4;
        for (int band = 0; band < 3; ++band)
            EXPECT_NEAR(pixel[band], expected[size_t(band)], 1) << x << "," << y;
    }
    F::cutFile(planar, std::filesystem::file_size(planar) - 100);
    // The source is made by hand, so the error comes from the thumbnail and not from an inspection
    // of the cut file.
    EXPECT_EQ(errorOf([&] { pipeline.renderShrunkStill(sourceOf(planar, SourceKind::still), 16); }),
              DorvError::unreadableSource(urlOf(planar)));
}

// A GIF's frames are all read, or the file fails, saying why: libvips'
// reader stops at 4097 frames and would give a shorter animation.
TEST(ImagePipeline, GIFFramesAreAllReadOrTheFileFails)
{
    F::TemporaryFolder folder;
    // Long for an animation but within the reader's limit, which shows that the limit isn't set
    // too low.
    F::writeTinyGIFAnimation(folder / "long.gif", 600);
    const ImagePipeline pipeline;

    const SourceImage readable = SourceClassifier::inspect(urlOf(folder / "long.gif"));
    EXPECT_EQ(readable.kind, SourceKind::animated);
    EXPECT_EQ(readable.frameCount, 600);
    EXPECT_EQ(pipeline.decodeAnimation(readable).frameCount(), 600);

    // 4098 is the first count beyond the point where the reader stops; 5000 lies well past it.
    for (int frames : {4098, 5000}) {
        const auto file = folder / ("frames" + std::to_string(frames) + ".gif");
        SCOPED_TRACE(file.filename().string());
        F::writeTinyGIFAnimation(file, frames);
        const QUrl tooLong = urlOf(file);
        const SourceImage inspected = SourceClassifier::inspect(tooLong);
        EXPECT_EQ(inspected.kind, SourceKind::animated);
        // Inspection reports the true number of frames even where libvips can't deliver them all.
        EXPECT_EQ(inspected.frameCount, frames);
        // Decoding must throw here; an animation of 4097 frames would look valid and lose its end
        // unnoticed.
        EXPECT_EQ(errorOf([&] { pipeline.decode(inspected); }), DorvError::tooManyFrames(tooLong));
    }
}

TEST(ImagePipeline, DecodeChoosesByKind)
{
    F::TemporaryFolder folder;
    // Used twice below, once as an animation and once as a still, so only the requested kind
    // differs.
    F::writeGIFAnimation(folder / "anim.gif", 6, 4, {100, 100, 100}, true, 0);
    F::writeDNG(folder / "camera.dng", 32, 24);
    const ImagePipeline pipeline;
    const DecodedSource animated = pipeline.decode(sourceOf(folder / "anim.gif", SourceKind::animated));
    ASSERT_TRUE(animated.animation());
    EXPECT_EQ(animated.animation()->frameCount(), 3);
    // An animated file asked for a still gives its first image.
    const DecodedSource first = pipeline.decode(sourceOf(folder / "anim.gif", SourceKind::still));
    ASSERT_TRUE(first.stillImage());
    EXPECT_EQ(first.stillImage()->width(), 6);
    // The raw kind also yields a still, so later steps need no separate path for camera files.
    const DecodedSource raw = pipeline.decode(sourceOf(folder / "camera.dng", SourceKind::raw));
    ASSERT_TRUE(raw.stillImage());
    EXPECT_EQ(raw.stillImage()->width(), 32);
    EXPECT_EQ(raw.stillImage()->height(), 24);
}

// Every output format, from a still source, encodes and decodes back at the
// size the rule gives.
TEST(ImagePipeline, EncodesEveryFormat)
{
    F::TemporaryFolder folder;
    F::writePNGWithAlpha(folder / "alpha.png", 400, 300);
    const ImagePipeline pipeline;
    const PlainRegistry registry;
    const SourceImage source = sourceOf(folder / "alpha.png", SourceKind::still);
    for (OutputFormat format : OutputFormat::allCases()) {
        SCOPED_TRACE(format.rawValue().toStdString());
        // Limit 200 on 400 x 300 gives 200 x 150, and scale 0.5 brings it to 100 x 75.
        // encodeSource starts from the file each time, so the formats don't share a decode.
        const EncodedOutput output =
            pipeline.encodeSource(source, specFor(format, 200, OutputScale::factor(0.5)), registry);
        EXPECT_EQ(output.pixelWidth, 100);
        EXPECT_EQ(output.pixelHeight, 75);
        // The bytes are decoded again, so the size is checked in the file itself and not only in
        // what the encoder reports.
        vips::VImage image = decoded(output.data);
        EXPECT_EQ(image.width(), 100);
        EXPECT_EQ(image.height(), 75);
        // The source has alpha, so this checks both directions: formats that support alpha must
        // keep it and the others must not claim it.
        EXPECT_EQ(image.has_alpha(), format.supportsAlpha());
    }
}

TEST(ImagePipeline, EncodesAnimationsForGIFAndWebP)
{
    F::TemporaryFolder folder;
    F::writeGIFAnimation(folder / "anim.gif", 101, 51, {100, 50, 200}, true, 2);
    const ImagePipeline pipeline;
    const PlainRegistry registry;
    const SourceImage source = sourceOf(folder / "anim.gif", SourceKind::animated);
    // One decode feeds both formats, so encoding must leave the frames as they are.
    const DecodedSource decodedSource = pipeline.decode(source);
    for (OutputFormat format : {OutputFormat::gif, OutputFormat::webp}) {
        SCOPED_TRACE(format.rawValue().toStdString());
        const EncodedOutput output =
            pipeline.encode(decodedSource, specFor(format, std::nullopt, OutputScale::factor(0.5)), registry);
        // Half of 101 x 51 is 50.5 x 25.5, rounded up to 51 x 26. The frames read back below must
        // have that width too.
        EXPECT_EQ(output.pixelWidth, 51);
        EXPECT_EQ(output.pixelHeight, 26);
        const auto path = folder / ("out." + format.fileExtension().toStdString());
        std::ofstream(path, std::ios::binary).write(output.data.constData(), output.data.size());
        const AnimatedImage back = pipeline.decodeAnimation(sourceOf(path, SourceKind::animated));
        ASSERT_EQ(back.frameCount(), 3);
        // The loop count has to survive decoding, resizing, encoding and a second decode.
        EXPECT_EQ(back.loopCount, 2);
        EXPECT_NEAR(back.frames[2].delay, 0.2, 0.0015);
        EXPECT_EQ(back.frames[0].image->width, 51);
    }
}

// One pipeline and one decode serve several threads at once, and each
// thread gets the same bytes as a lone encode.
TEST(ImagePipeline, EncodesOnSeveralThreadsAtOnce)
{
    F::TemporaryFolder folder;
    F::writePNGWithAlpha(folder / "alpha.png", 300, 200);
    const ImagePipeline pipeline;
    const PlainRegistry registry;
    const DecodedSource source = pipeline.decode(sourceOf(folder / "alpha.png", SourceKind::still));
    const OutputFormat formats[] = {OutputFormat::jpeg, OutputFormat::png, OutputFormat::webp, OutputFormat::gif};
    // Encoded one after another before any thread starts, as the reference for the results below.
    std::vector<QByteArray> alone;
    for (OutputFormat format : formats)
        alone.push_back(pipeline.encode(source, specFor(format, 150), registry).data);
    // Sized in advance: each thread assigns to its own element, and the vector must not grow and
    // move them meanwhile. Eight slots for four formats mean that each format is encoded twice.
    std::vector<QByteArray> together(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < together.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while threads run.
        // The rest is shared by reference and outlives the threads, as they are joined below.
        threads.emplace_back(
            [&, i] { together[i] = pipeline.encode(source, specFor(formats[i % 4], 150), registry).data; });
    }
    for (auto& thread : threads)
        thread.join();
    // Compares whole byte arrays, so this also requires an encoder to give the same bytes for the
    // same input.
    for (size_t i = 0; i < together.size(); ++i)
        EXPECT_EQ(together[i], alone[i % 4]) << i;
}

// Staging jobs decode and encode sources of every kind at the same time, each
// through the pipeline's shared state; every result matches a lone run.
TEST(ImagePipeline, DecodesEveryKindOnSeveralThreadsAtOnce)
{
    F::TemporaryFolder folder;
    F::writePSD(folder / "layers.psd", 30, 20);
    F::writeDNG(folder / "camera.dng", 32, 24);
    F::writeHEIF(folder / "photo.heic", 24, 16, false);
    F::writeHEIF(folder / "photo.avif", 24, 16, true);
    F::writeJPEG(folder / "turned.jpg", 40, 20, 6);
    F::writeGIFAnimation(folder / "anim.gif", 12, 8, {100, 50, 70}, true, 2);
    const ImagePipeline pipeline;
    const PlainRegistry registry;
    // Covers the animated, raw, PSD and still kinds. The GIF appears twice with different outputs,
    // so two jobs may read one file at the same time.
    const struct {
        std::string file;
        SourceKind kind;
        OutputFormat format;
    } jobs[] = {
        {"layers.psd", SourceKind::psd, OutputFormat::png},     {"camera.dng", SourceKind::raw, OutputFormat::jpeg},
        {"photo.heic", SourceKind::still, OutputFormat::avif},  {"photo.avif", SourceKind::still, OutputFormat::heic},
        {"turned.jpg", SourceKind::still, OutputFormat::webp},  {"anim.gif", SourceKind::animated, OutputFormat::gif},
        {"anim.gif", SourceKind::animated, OutputFormat::webp},
    };
    const size_t count = std::size(jobs);
    // Decodes and encodes from the file on each call, so no decoded image is shared between
    // threads, only the pipeline and the registry. The remainder maps slot 7 back to job 0.
    auto run = [&](size_t i) {
        const auto& job = jobs[i % count];
        return pipeline.encodeSource(sourceOf(folder / job.file, job.kind), specFor(job.format, 16), registry).data;
    };
    std::vector<QByteArray> alone;
    for (size_t i = 0; i < count; ++i)
        alone.push_back(run(i));
    // Three rounds of the seven jobs make 21 threads, so each job also runs beside copies of
    // itself.
    std::vector<QByteArray> together(count * 3);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < together.size(); ++i)
        threads.emplace_back([&, i] { together[i] = run(i); });
    for (auto& thread : threads)
        thread.join();
    for (size_t i = 0; i < together.size(); ++i) {
        // Two empty results would count as equal, so emptiness is checked separately.
        EXPECT_FALSE(together[i].isEmpty()) << jobs[i % count].file;
        EXPECT_EQ(together[i], alone[i % count])
            << jobs[i % count].file << " to " << jobs[i % count].format.rawValue().toStdString();
    }
}

TEST(ImagePipeline, AnimationUnsupportedFailsBeforeRendering)
{
    const ImagePipeline pipeline;
    const PlainRegistry registry;
    // Frames without images: any attempt to resize them would fail with
    // renderFailed instead.
    const DecodedSource animation = DecodedSource::animated(AnimatedImage{{{nullptr, 0.1}, {nullptr, 0.1}}, 0});
    // The formats that can't hold an animation. The limit and scale below would both call for a
    // resize, so the refusal has to come before that.
    for (OutputFormat format : {OutputFormat::jpeg, OutputFormat::png, OutputFormat::heic, OutputFormat::avif}) {
        EXPECT_EQ(errorOf([&] { pipeline.encode(animation, specFor(format, 10, OutputScale::factor(0.5)), registry); }),
                  DorvError::animationUnsupported(format));
    }
}

TEST(ImagePipeline, EncoderFailuresPassThroughWithoutRendering)
{
    // Has no base class: encode accepts any type that offers these two methods. Both throw, so a
    // test sees the registry's error if the registry is asked before anything is rendered.
    struct Refusing {
        std::shared_ptr<const ImageEncoder> encoder(OutputFormat format, bool) const
        {
            throw DorvError::encoderUnavailable(format, "No encoder registered for HEIC.");
        }
        std::shared_ptr<const AnimationEncoder> animationEncoder(OutputFormat format) const
        {
            throw DorvError::encoderUnavailable(format, "No encoder registered for HEIC.");
        }
    };
    // A 1-pixel image cannot be scaled to 0: rendering would fail first.
    const DecodedSource still = DecodedSource::still(*DorvPlatform::StillImage::fromBitmap(gradient(1, 1, false)));
    // Includes the message, so the error must arrive as the registry threw it, neither wrapped nor
    // replaced.
    const auto expected = DorvError::encoderUnavailable(OutputFormat::heic, "No encoder registered for HEIC.");
    EXPECT_EQ(errorOf([&] {
                  // Scale 0 on its own would give renderFailed, as RenderStillSizes shows, so the
                  // expected error proves the order.
                  ImagePipeline().encode(still, specFor(OutputFormat::heic, std::nullopt, OutputScale::factor(0)),
                                         Refusing{});
              }),
              expected);
    // The frame has no image, so a resize to the limit of 5 would fail. HEIC can't hold an
    // animation either, yet the registry's error is expected, so the pipeline must not refuse the
    // format before asking the registry.
    const DecodedSource animation = DecodedSource::animated(AnimatedImage{{{nullptr, 0.1}}, 0});
    EXPECT_EQ(errorOf([&] { ImagePipeline().encode(animation, specFor(OutputFormat::heic, 5), Refusing{}); }),
              expected);
}

} // namespace
