// SPDX-License-Identifier: MIT
#include "EncoderTestSupport.h"
#include "QtPrinters.h"

#include "encoders/EncoderAvailability.h"
#include "encoders/RGBAPixels.h"
#include "platform/ImageSource.h"
#include "platform/TransparentFill.h"

#include "ImageFixtures.h"

#include <webp/demux.h>
#include <webp/encode.h>

#include <fstream>
#include <functional>

namespace {

using namespace encodertest;
using DorvPlatform::AlphaInfo;
using DorvPlatform::Bitmap;

TEST(EncoderAvailability, CasesAndEquality)
{
    EXPECT_TRUE(EncoderAvailability::available().isAvailable());
    // An empty reason still means unavailable, so the state can't be worked out from whether the
    // text is empty.
    EXPECT_FALSE(EncoderAvailability::unavailable("").isAvailable());
    EXPECT_FALSE(EncoderAvailability::unavailable("No.").isAvailable());
    EXPECT_EQ(EncoderAvailability::unavailable("a"), EncoderAvailability::unavailable("a"));
    EXPECT_NE(EncoderAvailability::unavailable("a"), EncoderAvailability::unavailable("b"));
    EXPECT_NE(EncoderAvailability::unavailable(""), EncoderAvailability::available());
    EXPECT_EQ(EncoderAvailability::unavailable("why").reason(), QString("why"));
    EXPECT_EQ(EncoderAvailability::available().reason(), std::nullopt);
}

TEST(RGBAPixels, Unpremultiply)
{
    // Each colour becomes value * 255 / alpha, cut to a whole number and capped at 255: 100 at
    // alpha 128 gives 25500 / 128 = 199, and 200 at alpha 100 gives 510, so 255. Alpha 0 clears
    // the colour. The last two bytes are not a whole pixel and must stay as they are.
    std::vector<uint8_t> pixels = {10, 20, 30, 0, 100, 50, 0, 128, 200, 200, 200, 100, 1, 2, 3, 255, 9, 9};
    RGBAPixels::unpremultiply(pixels);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{0, 0, 0, 0, 199, 99, 0, 128, 255, 255, 255, 100, 1, 2, 3, 255, 9, 9}));
}

TEST(RGBAPixels, UnpremultiplyDividesEveryValueByEveryAlpha)
{
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> expected;
    // Covers all 65536 pairs of value and alpha, so a faster way to divide can't be wrong for just
    // a few of them.
    for (unsigned alpha = 0; alpha < 256; ++alpha) {
        for (unsigned value = 0; value < 256; ++value) {
            // The three channels get different values, so swapped or repeated channels show as
            // well.
            pixels.insert(pixels.end(), {uint8_t(value), uint8_t(255 - value), uint8_t(value / 2), uint8_t(alpha)});
            for (unsigned c : {value, 255 - value, value / 2})
                expected.push_back(alpha == 0 ? 0 : uint8_t(std::min(255u, c * 255u / alpha)));
            expected.push_back(uint8_t(alpha));
        }
    }
    // The filler 7 makes bytes that were never written stand out. The copying call must leave its
    // source alone, because the in-place call below takes the same pixels as its input.
    std::vector<uint8_t> copied(pixels.size(), 7);
    RGBAPixels::unpremultiply(pixels, copied);
    EXPECT_EQ(copied, expected);
    RGBAPixels::unpremultiply(pixels);
    EXPECT_EQ(pixels, expected);
}

TEST(RGBAPixels, RendersStraightRGBAOrOpaque)
{
    // Premultiplied (100, 50, 0, 128) comes back un-premultiplied.
    auto premultiplied = Bitmap::make(1, 1, AlphaInfo::premultipliedLast, {100, 50, 0, 128});
    RGBAPixels::withPixels(*premultiplied, [](std::span<uint8_t> bytes, size_t bytesPerRow, bool hasAlpha) {
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), (std::vector<uint8_t>{199, 99, 0, 128}));
        // Rows are packed at four bytes a pixel: 4 for this single pixel, 8 for the two pixels
        // below.
        EXPECT_EQ(bytesPerRow, 4u);
        EXPECT_TRUE(hasAlpha);
        return 0;
    });
    // In this layout the fourth byte means nothing. The 0 and the 7 must both come out as 255, and
    // the colours must not be divided by them.
    auto opaque = Bitmap::make(2, 1, AlphaInfo::noneSkipLast, {1, 2, 3, 0, 4, 5, 6, 7});
    const int result = RGBAPixels::withPixels(*opaque, [](std::span<uint8_t> bytes, size_t bytesPerRow, bool hasAlpha) {
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
        EXPECT_EQ(bytesPerRow, 8u);
        EXPECT_FALSE(hasAlpha);
        return 42;
    });
    // The callback's result is handed through to the caller.
    EXPECT_EQ(result, 42);
    // An error thrown inside the callback must reach the caller unchanged, not wrapped or
    // swallowed.
    auto failure = errorOf([&] {
        RGBAPixels::withPixels(*opaque,
                               [](auto, auto, auto) -> int { throw DorvError::encodeFailed(OutputFormat::gif); });
    });
    EXPECT_EQ(failure, DorvError::encodeFailed(OutputFormat::gif));
}

TEST(ImageIOEncoder, AvailabilityFollowsTheWritableTypes)
{
    for (OutputFormat format :
         {OutputFormat::jpeg, OutputFormat::png, OutputFormat::heic, OutputFormat::avif, OutputFormat::gif}) {
        EXPECT_TRUE(ImageIOEncoder(format).availability().isAvailable()) << format.rawValue().toStdString();
    }
    // This class declines WebP, which WebPEncoder handles, and the text names WebP as the format.
    EXPECT_EQ(ImageIOEncoder(OutputFormat::webp).availability(),
              EncoderAvailability::unavailable("libvips on this system can't write WebP."));
    // Encoding without asking for availability first must fail with that same reason.
    auto error = errorOf([] { ImageIOEncoder(OutputFormat::webp).encode(*gradient(4, 4, false), 0.8); });
    EXPECT_EQ(error, DorvError::encoderUnavailable(OutputFormat::webp, "libvips on this system can't write WebP."));
}

// Every format decodes back at the size written; formats with alpha keep it.
TEST(ImageIOEncoder, EncodesEveryFormatBackAtItsSize)
{
    for (OutputFormat format :
         {OutputFormat::jpeg, OutputFormat::png, OutputFormat::heic, OutputFormat::avif, OutputFormat::gif}) {
        for (bool alpha : {false, true}) {
            SCOPED_TRACE(format.rawValue().toStdString() + (alpha ? " alpha" : ""));
            // Both sides are odd, so a codec that stores colour at half resolution can't pass by
            // rounding the size up to 38 x 22.
            const QByteArray bytes = ImageIOEncoder(format).encode(*gradient(37, 21, alpha), 0.8);
            vips::VImage image = decoded(bytes);
            EXPECT_EQ(image.width(), 37);
            EXPECT_EQ(image.height(), 21);
            // Alpha is expected only when the input has it and the format can hold it, so a JPEG
            // comes back without it even from a transparent bitmap.
            EXPECT_EQ(image.has_alpha(), alpha && format.supportsAlpha());
        }
    }
}

TEST(ImageIOEncoder, JPEGFlattensAlphaOntoWhite)
{
    // At 32 pixels wide, alpha runs from 0 at x = 0 to exactly 31 * 255 / 31 = 255 at x = 31,
    // which gives one fully clear and one fully opaque column to sample.
    const QByteArray bytes = ImageIOEncoder(OutputFormat::jpeg).encode(*gradient(32, 16, true), 0.95);
    vips::VImage image = decoded(bytes);
    ASSERT_EQ(image.bands(), 3);
    // The transparent left column is white, the opaque right one keeps its colour.
    const std::vector<double> left = image.getpoint(0, 8);
    // The hidden colour at (0, 8) is dark, (0, 40, 8), so dropping alpha without blending would
    // fail here. The limit is 235 and not 255 because JPEG is lossy.
    for (double v : left)
        EXPECT_GT(v, 235);
    const std::vector<double> right = image.getpoint(31, 0);
    // The source at (31, 0) has red 217 and green 0; the margins allow for the loss.
    EXPECT_NEAR(right[0], (31 * 7) % 256, 24);
    EXPECT_LT(right[1], 40);
}

TEST(ImageIOEncoder, QualityIsClampedAndChangesSizeMonotonically)
{
    auto image = gradient(96, 64, false);
    for (OutputFormat format : {OutputFormat::jpeg, OutputFormat::heic, OutputFormat::avif}) {
        SCOPED_TRACE(format.rawValue().toStdString());
        const ImageIOEncoder encoder(format);
        const QByteArray low = encoder.encode(*image, 0.2);
        const QByteArray middle = encoder.encode(*image, 0.6);
        const QByteArray high = encoder.encode(*image, 1.0);
        // Sizes are compared strictly, so a quality value that was ignored would give equal files
        // and fail.
        EXPECT_LT(low.size(), middle.size());
        EXPECT_LT(middle.size(), high.size());
        // Values out of range must give the very bytes of the nearest limit: 1.3 acts as 1.0 and
        // -0.2 as 0.0.
        EXPECT_EQ(encoder.encode(*image, 1.3), high);
        EXPECT_EQ(encoder.encode(*image, -0.2), encoder.encode(*image, 0.0));
    }
    // No quality setting: the quality makes no difference.
    for (OutputFormat format : {OutputFormat::png, OutputFormat::gif}) {
        const ImageIOEncoder encoder(format);
        EXPECT_EQ(encoder.encode(*image, 0.1), encoder.encode(*image, 1.0));
    }
}

TEST(ImageIOEncoder, AnimationFailures)
{
    // Two valid frames of one size, so that the errors expected with them come from the format
    // alone.
    const QList<AnimationFrame> frames{{gradient(4, 4, false), 0.1}, {gradient(4, 4, false, 1), 0.1}};
    // animationUnsupported comes first, whatever else is wrong.
    for (OutputFormat format : {OutputFormat::jpeg, OutputFormat::png, OutputFormat::heic, OutputFormat::avif}) {
        // The empty frame list would be an error too, so this fixes the order: the format is
        // judged before the frames.
        EXPECT_EQ(errorOf([&] { ImageIOEncoder::encodeAnimation({}, 0, format); }),
                  DorvError::animationUnsupported(format));
        EXPECT_EQ(errorOf([&] {
                      ImageIOEncoder(format).encodeAnimation(AnimatedImage{frames, 0}, 0.5);
                  }),
                  DorvError::animationUnsupported(format));
    }
    // WebP can hold animations, so the error here is that this encoder can't write it, not that
    // animation is unsupported.
    EXPECT_EQ(errorOf([&] { ImageIOEncoder::encodeAnimation(frames, 0, OutputFormat::webp); }),
              DorvError::encoderUnavailable(OutputFormat::webp, "libvips on this system can't write WebP."));
    // GIF passes the format check, so the missing frames are what fails.
    EXPECT_EQ(errorOf([&] { ImageIOEncoder::encodeAnimation({}, 0, OutputFormat::gif); }),
              DorvError::encodeFailed(OutputFormat::gif));
    // The frames are 4 and 5 pixels wide; an animation needs one size for all of its frames.
    const QList<AnimationFrame> uneven{{gradient(4, 4, false), 0.1}, {gradient(5, 4, false), 0.1}};
    EXPECT_EQ(errorOf([&] { ImageIOEncoder::encodeAnimation(uneven, 0, OutputFormat::gif); }),
              DorvError::encodeFailed(OutputFormat::gif));
}

// Writes an animation, reads it back through the platform's reader and
// compares frame count, delays and loop count.
void expectAnimationKept(const QByteArray& bytes, const AnimatedImage& animation, bool gif)
{
    DorvTestFixtures::TemporaryFolder folder;
    const auto file = folder / (gif ? "out.gif" : "out.webp");
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the reader opens it.
    std::ofstream(file, std::ios::binary).write(bytes.constData(), bytes.size());
    auto source = DorvPlatform::ImageSource::createWithURL(file);
    ASSERT_TRUE(source);
    // The loop below indexes both the file and the animation by frame, so a wrong count must end
    // the check here.
    ASSERT_EQ(source->count(), animation.frameCount());
    const auto properties = source->properties();
    ASSERT_TRUE(properties);
    const auto& fileContainer = gif ? properties->gif : properties->webp;
    ASSERT_TRUE(fileContainer);
    // A file that stores no loop count is read as 0.
    EXPECT_EQ(fileContainer->loopCount.value_or(0), animation.loopCount);
    for (qint64 i = 0; i < animation.frameCount(); ++i) {
        const auto frame = source->propertiesAtIndex(i);
        const auto& container = gif ? frame->gif : frame->webp;
        ASSERT_TRUE(container);
        // The unclamped delay is the one as stored, before a reader raises very short ones. The
        // tolerance covers rounding to a whole millisecond.
        EXPECT_NEAR(*container->unclampedDelayTime, animation.frames[i].delay, 0.0015) << "frame " << i;
        EXPECT_EQ(*frame->pixelWidth, animation.frames[i].image->width);
    }
}

TEST(ImageIOEncoder, AnimatedGIFKeepsFramesDelaysAndLoopCount)
{
    // The delays are whole hundredths of a second, the unit GIF stores, so 0.05 is kept exactly as
    // 5. The middle frame has alpha, which mixes clear and opaque frames in one file.
    for (qint64 loops : {0, 1, 7}) {
        const AnimatedImage animation{
            {{gradient(9, 6, false), 0.1}, {gradient(9, 6, true, 1), 0.05}, {gradient(9, 6, false, 2), 0.5}}, loops};
        const QByteArray bytes = ImageIOEncoder(OutputFormat::gif).encodeAnimation(animation, 0.3);
        expectAnimationKept(bytes, animation, true);
    }
}

// A size the HEVC or AV1 encoder cannot write is refused before encoding,
// with the size and the limit.
TEST(ImageIOEncoder, RefusesHEIFSizesItsEncoderCannotWrite)
{
    const ImageIOEncoder heic(OutputFormat::heic);
    EXPECT_EQ(errorOf([&] { heic.encode(*gradient(8192, 8, false), 0.8); }),
              DorvError::encoderUnavailable(OutputFormat::heic,
                                            QStringLiteral("its encoder can't write an image of 8192 × 8 pixels "
                                                           "(at most 4216 pixels a side for this shape).")));
    const ImageIOEncoder avif(OutputFormat::avif);
    // One pixel past the limit is refused, and the last line encodes exactly 16384, so both sides
    // of the boundary are fixed.
    const auto refused = errorOf([&] { avif.encode(*gradient(2, 16385, false), 0.8); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errorDescription(),
              QStringLiteral("AVIF encoding isn't available: its encoder can't write an image of 2 × 16385 pixels "
                             "(at most 16384 pixels a side for this shape)."));
    EXPECT_EQ(decoded(avif.encode(*gradient(16384, 2, false), 0.8)).width(), 16384);
}

TEST(WebPEncoder, Availability)
{
    EXPECT_TRUE(WebPEncoder().availability().isAvailable());
    EXPECT_EQ(WebPEncoder().format(), OutputFormat::webp);
}

TEST(WebPEncoder, SideLimits)
{
    const WebPEncoder encoder;
    // WebP allows at most 16383 pixels a side: 16384 must fail and 16383 must come back whole.
    EXPECT_EQ(errorOf([&] { encoder.encode(*gradient(16384, 1, false), 0.8); }),
              DorvError::encodeFailed(OutputFormat::webp));
    const QByteArray widest = encoder.encode(*gradient(16383, 1, false), 0.8);
    EXPECT_EQ(decoded(widest).width(), 16383);
    // An empty picture is refused with the same error as one that is too wide.
    EXPECT_EQ(errorOf([&] { WebPEncoder::encodePicture({}, 0, false, 0, 1, 0.5); }),
              DorvError::encodeFailed(OutputFormat::webp));
}

TEST(WebPEncoder, StillsKeepSizeAndAlphaAndClampQuality)
{
    const WebPEncoder encoder;
    for (bool alpha : {false, true}) {
        vips::VImage image = decoded(encoder.encode(*gradient(41, 17, alpha), 0.82));
        EXPECT_EQ(image.width(), 41);
        EXPECT_EQ(image.height(), 17);
        EXPECT_EQ(image.has_alpha(), alpha);
    }
    auto image = gradient(64, 48, false);
    // As with the platform writer, a quality outside 0 to 1 gives the bytes of the nearest limit.
    EXPECT_EQ(encoder.encode(*image, 1.5), encoder.encode(*image, 1.0));
    EXPECT_EQ(encoder.encode(*image, -1), encoder.encode(*image, 0.0));
    EXPECT_LT(encoder.encode(*image, 0.2).size(), encoder.encode(*image, 0.9).size());
}

// Noisy pixels, so that every colour conversion and average shows; alpha
// as `alpha` gives it for each pixel.
DorvPlatform::BitmapRef noisy(qint64 width, qint64 height, AlphaInfo layout,
                              const std::function<uint8_t(qint64, qint64)>& alpha)
{
    std::vector<uint8_t> pixels;
    // The fixed start value gives the same noise on each run, so a failure can be repeated.
    uint32_t state = 12345;
    for (qint64 y = 0; y < height; ++y) {
        for (qint64 x = 0; x < width; ++x) {
            const uint8_t a = alpha(x, y);
            for (int c = 0; c < 3; ++c) {
                // The unsigned arithmetic wraps by design. Only the top five bits are used below,
                // adding 0 to 31 to a smooth ramp.
                state = state * 1664525u + 1013904223u;
                const uint8_t value = uint8_t((x * 3 + y * 2 + c * 70 + (state >> 27)) % 256);
                // Premultiplied colour may not exceed its alpha, so the value is scaled first: 200
                // at alpha 128 is stored as 100.
                pixels.push_back(layout == AlphaInfo::premultipliedLast ? uint8_t(value * a / 255) : value);
            }
            pixels.push_back(a);
        }
    }
    return Bitmap::make(width, height, layout, std::move(pixels));
}

// What libwebp writes from an ARGB picture of the pixels the encoder takes.
QByteArray encodedAsARGB(const Bitmap& image, double quality)
{
    return RGBAPixels::withPixels(image, [&](std::span<uint8_t> pixels, size_t bytesPerRow, bool alpha) {
        // Colour under clear pixels still affects a lossy file, so it gets the same fill as in the
        // encoder before the two files can be compared byte for byte.
        if (alpha)
            DorvPlatform::fillTransparentColour(pixels, image.width, image.height);
        WebPConfig config;
        WebPConfigInit(&config);
        // The encoder's quality runs from 0 to 1 and libwebp's from 0 to 100, so 0.82 becomes 82.
        config.quality = float(quality * 100.0);
        WebPPicture picture;
        WebPPictureInit(&picture);
        // Must be set before the import: it makes the picture keep ARGB, which leaves the
        // conversion to luma and chroma planes to WebPEncode.
        picture.use_argb = 1;
        picture.width = int(image.width);
        picture.height = int(image.height);
        // The RGBX import ignores the fourth byte. Either import allocates the picture's memory,
        // which WebPPictureFree releases below.
        alpha ? WebPPictureImportRGBA(&picture, pixels.data(), int(bytesPerRow))
              : WebPPictureImportRGBX(&picture, pixels.data(), int(bytesPerRow));
        WebPMemoryWriter writer;
        WebPMemoryWriterInit(&writer);
        picture.writer = WebPMemoryWrite;
        picture.custom_ptr = &writer;
        // An ASSERT can't be used here, because it returns without a value and this lambda has to
        // return the file.
        EXPECT_TRUE(WebPEncode(&config, &picture));
        // Copies the bytes out, so it has to come before the writer's memory is cleared.
        QByteArray file(reinterpret_cast<const char*>(writer.mem), qsizetype(writer.size));
        WebPMemoryWriterClear(&writer);
        WebPPictureFree(&picture);
        return file;
    });
}

// Stills are imported straight into libwebp's planes, opaque ones from the
// bitmap's own bytes: the file is the one an ARGB picture of the same pixels
// gives, for every layout, with alpha or without, at odd sizes.
TEST(WebPEncoder, StillsAreTheFilesOfAnARGBPicture)
{
    const auto opaque = [](qint64, qint64) { return uint8_t(255); };
    // The first four columns are clear and alpha then climbs to its cap: 36 at (4, 0), 252 at (28,
    // 0) and 255 from (28, 3). One image so has clear, partial and opaque pixels.
    const auto ramp = [](qint64 x, qint64 y) { return uint8_t(x < 4 ? 0 : std::min<qint64>(255, x * 9 + y)); };
    // The odd sizes leave a last row and column without a partner when chroma is averaged over 2 x
    // 2 blocks. The second row carries a ramp in a byte that has to be ignored.
    const struct {
        const char* name;
        DorvPlatform::BitmapRef image;
    } cases[] = {
        {"opaque", noisy(67, 45, AlphaInfo::noneSkipLast, opaque)},
        {"opaque layout, fourth byte not 255", noisy(67, 45, AlphaInfo::noneSkipLast, ramp)},
        {"premultiplied, all opaque", noisy(67, 45, AlphaInfo::premultipliedLast, opaque)},
        {"premultiplied ramp", noisy(67, 45, AlphaInfo::premultipliedLast, ramp)},
        {"straight ramp", noisy(66, 44, AlphaInfo::last, ramp)},
        {"one pixel", noisy(1, 1, AlphaInfo::noneSkipLast, opaque)},
    };
    const WebPEncoder encoder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (double quality : {0.3, 0.82}) {
            const QByteArray file = encoder.encode(*c.image, quality);
            // Keeps two empty results from passing as equal files.
            EXPECT_FALSE(file.isEmpty());
            EXPECT_TRUE(file == encodedAsARGB(*c.image, quality));
        }
    }
}

TEST(WebPEncoder, AnimationsKeepFramesDelaysAndLoopCount)
{
    const WebPEncoder encoder;
    struct Case {
        QList<double> delays;
        qint64 loopCount;
        // Durations as written: the rounded running sum of the delays.
        QList<double> written;
    };
    // Rounding the running sum keeps errors from adding up. Four delays of 0.0333 end at 33.3,
    // 66.6, 99.9 and 133.2 ms, rounded to 33, 67, 100 and 133, so the durations are 33, 34, 33 and
    // 33 ms.
    const Case cases[] = {
        {{0.1, 0.1, 0.05}, 0, {0.1, 0.1, 0.05}},
        {{0.0333, 0.0333, 0.0333, 0.0333}, 3, {0.033, 0.034, 0.033, 0.033}},
    };
    for (const Case& c : cases) {
        AnimatedImage animation{{}, c.loopCount};
        // The seed makes each frame differ, since libwebp may merge a frame with an identical one
        // before it and so change the count. Only frame 1 has alpha.
        for (int i = 0; i < c.delays.size(); ++i)
            animation.frames.append({gradient(12, 8, i == 1, i), c.delays[i]});
        const QByteArray bytes = encoder.encodeAnimation(animation, 0.8);
        AnimatedImage expected = animation;
        // Only the delays are replaced; frames and loop count are still compared with the input.
        for (int i = 0; i < c.written.size(); ++i)
            expected.frames[i].delay = c.written[i];
        expectAnimationKept(bytes, expected, false);
    }
}

// An 8 x 8 frame: clear where `clear` says, else opaque in `grey`.
DorvPlatform::BitmapRef framePainted(uint8_t grey, const std::function<bool(int, int)>& clear)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool hidden = clear(x, y);
            // A hidden pixel has alpha 0 but keeps the grey value in blue, so clear areas are not
            // simply all zero bytes.
            pixels.insert(pixels.end(), {hidden ? uint8_t(0) : grey, hidden ? uint8_t(0) : grey, grey,
                                         hidden ? uint8_t(0) : uint8_t(255)});
        }
    }
    return Bitmap::make(8, 8, AlphaInfo::last, std::move(pixels));
}

TEST(WebPEncoder, AnimationsWithTransparencyAreFlaggedAlpha)
{
    // Leaves only the 4 x 4 middle opaque, x and y from 2 to 5.
    const auto border = [](int x, int y) { return x < 2 || y < 2 || x > 5 || y > 5; };
    const auto hole = [](int x, int y) { return x == 4 && y == 4; };
    const auto none = [](int, int) { return false; };
    const struct {
        const char* name;
        std::function<bool(int, int)> first;
        std::function<bool(int, int)> second;
        bool alpha;
    } cases[] = {
        // The encoder crops both frames to their opaque middle.
        {"clear border", border, border, true},
        {"clear pixel in a later frame", none, hole, true},
        {"opaque", none, none, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AnimatedImage animation{{{framePainted(200, c.first), 0.1}, {framePainted(90, c.second), 0.1}}, 0};
        const QByteArray bytes = WebPEncoder().encodeAnimation(animation, 0.8);
        // Byte 20 is read below, so the file must be longer than 20 bytes.
        ASSERT_GT(bytes.size(), 20);
        // The 12-byte RIFF header is followed by the first chunk: its name at byte 12, its size at
        // 16 and its flags at 20. Bit 0x10 of the flags declares alpha.
        ASSERT_EQ(bytes.mid(12, 4), QByteArray("VP8X"));
        EXPECT_EQ((uint8_t(bytes[20]) & 0x10) != 0, c.alpha);

        // Only points at the bytes without copying them, so they have to outlive the decoder.
        WebPData data{reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
        WebPAnimDecoderOptions options;
        ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
        options.color_mode = MODE_RGBA;
        std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(WebPAnimDecoderNew(&data, &options),
                                                                                   &WebPAnimDecoderDelete);
        ASSERT_TRUE(decoder);
        // Each call to the decoder moves on by one frame, so the masks have to be taken in frame
        // order.
        for (const auto& clear : {c.first, c.second}) {
            uint8_t* canvas = nullptr;
            int timestamp = 0;
            ASSERT_TRUE(WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp));
            // The decoder returns the whole composed canvas, so cropped frames are checked at full
            // size too. In the second case the first frame is opaque, so the hole at (4, 4) shows
            // only if the second frame replaces that pixel instead of blending over it. Alpha is
            // the fourth byte: (1, 2) is at (2 * 8 + 1) * 4 + 3 = 71.
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x)
                    EXPECT_EQ(canvas[(y * 8 + x) * 4 + 3], clear(x, y) ? 0 : 255) << x << "," << y;
            }
        }
    }
}

TEST(WebPEncoder, AnimationFailures)
{
    const WebPEncoder encoder;
    // No frames at all, so there is no size to take for the canvas.
    EXPECT_EQ(errorOf([&] { encoder.encodeAnimation(AnimatedImage{}, 0.5); }),
              DorvError::encodeFailed(OutputFormat::webp));
    const AnimatedImage narrower{{{gradient(8, 8, false), 0.1}, {gradient(7, 8, false), 0.1}}, 0};
    EXPECT_EQ(errorOf([&] { encoder.encodeAnimation(narrower, 0.5); }), DorvError::encodeFailed(OutputFormat::webp));
    // The side limit for stills applies to animation frames too, even with a single frame.
    const AnimatedImage tooWide{{{gradient(16384, 1, false), 0.1}}, 0};
    EXPECT_EQ(errorOf([&] { encoder.encodeAnimation(tooWide, 0.5); }), DorvError::encodeFailed(OutputFormat::webp));
    // The frame itself is valid, so the negative loop count alone must cause the failure.
    const AnimatedImage negativeLoops{{{gradient(8, 8, false), 0.1}}, -1};
    EXPECT_EQ(errorOf([&] { encoder.encodeAnimation(negativeLoops, 0.5); }),
              DorvError::encodeFailed(OutputFormat::webp));
}

} // namespace
