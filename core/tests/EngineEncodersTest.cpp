// SPDX-License-Identifier: MIT
#include "EncoderTestSupport.h"
#include "QtPrinters.h"

#include "encoders/DorvlibAutoEncoder.h"
#include "encoders/DorvlibGIFEncoder.h"
#include "model/Cancelled.h"
#include "model/TaskCancellation.h"

#include <cstring>

namespace {

using namespace encodertest;
using DorvPlatform::AlphaInfo;
using DorvPlatform::Bitmap;
using DorvPlatform::BitmapRef;

// Runs the dorvlib-backed encoders on small generated gradients, then reads the bytes back through
// vips or checks their signatures. Refused input goes through errorOf, so the exact DorvError can
// be compared, not just the fact of a failure. The two version functions here replace the engine's
// version query, which makes an absent engine testable without unloading anything. Most animations
// go through encodeAnimation, while one test drives gifFrameCallback by hand to check the contract
// the encoder relies on.
void noVersion(char* dst, size_t cap)
{
    // One byte of room is enough, because an empty string is only its terminator.
    if (dst != nullptr && cap > 0)
        dst[0] = 0;
}
void someVersion(char* dst, size_t cap)
{
    // "9" takes two bytes with its terminator, so a one-byte buffer is left untouched.
    if (dst != nullptr && cap > 1)
        std::strcpy(dst, "9");
}

// One pixel of `image` replaced by a half-transparent one.
BitmapRef withSoftPixel(const BitmapRef& image)
{
    DorvPlatform::PixelBytes pixels = image->pixels;
    // Pixels are four bytes with alpha last, so index 3 is the alpha of the first pixel. 128 is
    // neither 0 nor 255, which is what makes the pixel soft.
    pixels[3] = 128;
    // The result is declared as AlphaInfo::last so that the fourth byte counts as alpha even when
    // the source gradient was made without any.
    return Bitmap::make(image->width, image->height, AlphaInfo::last, std::move(pixels));
}

bool startsWith(const QByteArray& bytes, const char* magic)
{
    // magic is read up to its terminating zero, so a signature with a zero byte inside would be
    // compared only up to that byte.
    return bytes.startsWith(magic);
}

} // namespace

TEST(DorvlibEncoders, AvailabilityFollowsTheVersionQuery)
{
    // The reason is part of the value compared below, so rewording it in the encoders breaks this
    // test.
    const QString reason = QStringLiteral("The dorvlib engine failed to load.");
    EXPECT_TRUE(DorvlibAutoEncoder(OutputFormat::webp).availability().isAvailable()) << "the linked engine";
    EXPECT_TRUE(DorvlibGIFEncoder().availability().isAvailable());
    // The stub answers with an empty version, and that alone must turn the encoder unavailable,
    // whatever engine is linked.
    EXPECT_EQ(DorvlibAutoEncoder(OutputFormat::png, &noVersion).availability(),
              EncoderAvailability::unavailable(reason));
    EXPECT_EQ(DorvlibGIFEncoder(&noVersion).availability(), EncoderAvailability::unavailable(reason));
    // A non-empty answer is enough to count as loaded; "9" is not held against a minimum.
    EXPECT_TRUE(DorvlibAutoEncoder(OutputFormat::png, &someVersion).availability().isAvailable());
    EXPECT_EQ(DorvlibGIFEncoder().format(), OutputFormat::gif);
}

TEST(DorvlibEncoders, StillsComeBackAtTheirSize)
{
    // clang-format off
    const struct { OutputFormat format; const char* magic; bool alpha; } cases[] = {
        {OutputFormat::webp, "RIFF", false}, {OutputFormat::webp, "RIFF", true},
        {OutputFormat::png, "\x89PNG", false}, {OutputFormat::png, "\x89PNG", true},
        {OutputFormat::gif, "GIF89a", false},
    };
    // clang-format on
    for (const auto& c : cases) {
        // The two sides differ, so an encoder that swapped width and height would be caught.
        const BitmapRef image = gradient(37, 21, c.alpha);
        // GIF has an encoder class of its own, while the other formats share one that is told its
        // format.
        const QByteArray bytes = c.format == OutputFormat::gif ? DorvlibGIFEncoder().encode(*image, 0.3)
                                                               : DorvlibAutoEncoder(c.format).encode(*image, 0.3);
        // RIFF names only a container, so for WebP it is the decode below that shows an image was
        // really written.
        EXPECT_TRUE(startsWith(bytes, c.magic)) << c.format.rawValue().toStdString();
        const vips::VImage back = decoded(bytes);
        EXPECT_EQ(back.width(), 37);
        EXPECT_EQ(back.height(), 21);
    }
}

TEST(DorvlibEncoders, StillSideLimits)
{
    // WebP allows at most 16383 pixels a side. 16384 is one too many and must fail, while 16383
    // must come back at full width.
    const auto wide = gradient(16384, 1, false);
    EXPECT_EQ(errorOf([&] { DorvlibAutoEncoder(OutputFormat::webp).encode(*wide, 0.8); }),
              DorvError::encodeFailed(OutputFormat::webp));
    const auto widest = gradient(16383, 2, false);
    EXPECT_EQ(decoded(DorvlibAutoEncoder(OutputFormat::webp).encode(*widest, 0.8)).width(), 16383);
}

TEST(DorvlibEncoders, SoftTransparencyInAStillGIF)
{
    const auto soft = withSoftPixel(gradient(8, 8, false));
    const auto error = errorOf([&] { DorvlibGIFEncoder().encode(*soft, 0.5); });
    // The error is dereferenced next, so the test has to stop here if the encode went through.
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, DorvError::encoderUnavailable(
                          OutputFormat::gif,
                          QStringLiteral("GIF cannot keep soft transparency. Flatten the image or pick PNG or WebP.")));
    // The description puts the format's display name in front of the same reason, so both strings
    // change together.
    EXPECT_EQ(error->errorDescription(),
              QStringLiteral("GIF encoding isn't available: GIF cannot keep soft transparency. Flatten the image or "
                             "pick PNG or WebP."));
    // PNG keeps it.
    EXPECT_TRUE(startsWith(DorvlibAutoEncoder(OutputFormat::png).encode(*soft, 0.5), "\x89PNG"));
}

TEST(DorvlibEncoders, AnimatedGIF)
{
    const AnimatedImage animation{
        {{gradient(12, 7, false, 0), 0.1}, {gradient(12, 7, false, 1), 0.2}, {gradient(12, 7, false, 2), 0.35}}, 3};
    const QByteArray bytes = DorvlibGIFEncoder().encodeAnimation(animation, 0.5);
    ASSERT_TRUE(startsWith(bytes, "GIF89a"));
    const vips::VImage back = decoded(bytes, -1);
    EXPECT_EQ(back.width(), 12);
    EXPECT_EQ(back.get_int("n-pages"), 3);
    std::vector<int> delays = back.get_array_int("delay");
    // Frame times go in as seconds and are read back as milliseconds, so 0.35 becomes 350. All
    // three are whole hundredths of a second, the unit GIF stores, so nothing is lost to rounding.
    EXPECT_EQ(delays, (std::vector<int>{100, 200, 350}));
    // The loop count as the NETSCAPE block carries it (readers differ in how
    // they report it).
    const qsizetype block = bytes.indexOf("NETSCAPE2.0");
    // indexOf gives -1 when the block is missing, and the offsets below would then point at
    // unrelated bytes.
    ASSERT_GE(block, 0);
    // The name is 11 bytes long, followed by a length byte and an id byte, so the count starts at
    // offset 13, low byte first. Here that is 3 | (0 << 8) = 3. The casts keep a byte above 127
    // from turning negative.
    EXPECT_EQ(uint8_t(bytes[block + 13]) | (uint8_t(bytes[block + 14]) << 8), 3);
}

// A frame the engine refuses for its transparency goes to the platform's GIF
// writer instead, byte for byte what that writer makes.
TEST(DorvlibEncoders, AnimatedGIFWithSoftTransparencyFallsBack)
{
    // Only the second frame is soft, so the first one alone would have been acceptable to the
    // engine.
    const AnimatedImage animation{{{gradient(10, 10, false, 0), 0.1}, {withSoftPixel(gradient(10, 10, false, 1)), 0.1}},
                                  0};
    const QByteArray bytes = DorvlibGIFEncoder().encodeAnimation(animation, 0.5);
    // Equality of all bytes shows that the whole animation is written again by the fallback, not
    // just the refused frame.
    EXPECT_EQ(bytes, ImageIOEncoder::encodeAnimation(animation.frames, 0, OutputFormat::gif));
    EXPECT_EQ(decoded(bytes, -1).get_int("n-pages"), 2);
}

TEST(DorvlibEncoders, AnimationsRefusedBeforeTheEngine)
{
    // The numeric cases sit one step past what 16 bits hold: 65536 for the side and the loop
    // count, and 655.36 s, which is 65536 hundredths. Each must end in encodeFailed, not in the
    // fallback writer.
    const auto frame = gradient(5, 5, false);
    const struct {
        const char* what;
        AnimatedImage animation;
    } cases[] = {
        {"no frames", AnimatedImage{{}, 0}},
        {"wider second frame", AnimatedImage{{{frame, 0.1}, {gradient(6, 5, false), 0.1}}, 0}},
        {"loop count 65536", AnimatedImage{{{frame, 0.1}}, 65536}},
        {"negative loop count", AnimatedImage{{{frame, 0.1}}, -1}},
        {"side 65536", AnimatedImage{{{gradient(65536, 1, false), 0.1}}, 0}},
        {"delay too long", AnimatedImage{{{frame, 655.36}}, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf([&] { DorvlibGIFEncoder().encodeAnimation(c.animation, 0.5); }),
                  DorvError::encodeFailed(OutputFormat::gif))
            << c.what;
}

TEST(DorvlibEncoders, FrameCallback)
{
    // Delays are rounded to hundredths of a second: 0.105 s is 10.5 and gives 11, 0.104 s is 10.4
    // and gives 10.
    const AnimatedImage animation{{{gradient(3, 2, false), 0.105}, {gradient(3, 2, true), 0.104}}, 0};
    DorvlibGIFEncoder::GIFReader reader{animation, nullptr};
    // The buffer holds exactly one 3 by 2 frame of four-byte pixels, 24 bytes. The fill value 7
    // makes any alpha byte the callback fails to write stand out from 255.
    std::vector<uint8_t> dst(3 * 2 * 4, 7);
    uint16_t delay = 0;

    // 1 reports failure and 0 success. A null argument is refused without recording an error,
    // which is why reader.error is still empty after these three calls.
    EXPECT_EQ(DorvlibGIFEncoder::gifFrameCallback(nullptr, 0, dst.data(), dst.size(), &delay), 1);
    EXPECT_EQ(DorvlibGIFEncoder::gifFrameCallback(&reader, 0, nullptr, dst.size(), &delay), 1);
    EXPECT_EQ(DorvlibGIFEncoder::gifFrameCallback(&reader, 0, dst.data(), dst.size(), nullptr), 1);
    EXPECT_FALSE(reader.error);

    ASSERT_EQ(DorvlibGIFEncoder::gifFrameCallback(&reader, 0, dst.data(), dst.size(), &delay), 0);
    EXPECT_EQ(delay, 11);
    // The first frame has no alpha, so the callback has to fill in 255 for each pixel itself.
    for (size_t i = 3; i < dst.size(); i += 4)
        EXPECT_EQ(dst[i], 255);
    EXPECT_EQ(
        std::vector<uint8_t>(dst.begin(), dst.begin() + 3),
        std::vector<uint8_t>(animation.frames[0].image->pixels.begin(), animation.frames[0].image->pixels.begin() + 3));
    ASSERT_EQ(DorvlibGIFEncoder::gifFrameCallback(&reader, 1, dst.data(), dst.size(), &delay), 0);
    EXPECT_EQ(delay, 10);
    EXPECT_EQ(dst[3], 0) << "the transparent column keeps its alpha";

    // 20 bytes are one pixel short of a frame. The return code only says that the call failed; the
    // reason is kept in reader.error for the encoder to rethrow.
    EXPECT_EQ(DorvlibGIFEncoder::gifFrameCallback(&reader, 0, dst.data(), dst.size() - 4, &delay), 1);
    // rethrow_exception needs a non-null pointer, so this check must come first.
    ASSERT_TRUE(reader.error);
    EXPECT_THROW(std::rethrow_exception(reader.error), DorvError);
}

// A cancelled job's animated encode ends with the cancellation, which the
// callback keeps, not with an encoding failure.
TEST(DorvlibEncoders, CancellationStopsAnAnimatedEncode)
{
    const AnimatedImage animation{{{gradient(8, 8, false, 0), 0.1}, {gradient(8, 8, false, 1), 0.1}}, 0};
    std::stop_source stop;
    // The stop is requested before encoding begins, so the result does not depend on timing.
    stop.request_stop();
    // encodeAnimation takes no token and finds the stop through this scope, which therefore has to
    // stay alive across the call.
    TaskCancellation::Scope scope(stop.get_token());
    EXPECT_THROW(DorvlibGIFEncoder().encodeAnimation(animation, 0.5), Cancelled);
}
