// SPDX-License-Identifier: MIT
// The still entries through the public C interface; every returned file is
// decoded by an independent decoder and scored again.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>
#include <tbb/task_arena.h>
#include <webp/decode.h>

#include "core/de00.h"
#include "core/luma.h"
#include "dorvlib.h"
#include "gif_reader.h"
#include "remap/remap.h"
#include "solve/pnn_solve.h"
#include "writer/fidelity.h"

namespace {

using Words = std::vector<std::uint32_t>;

// Encodes synthetic images to WebP, PNG and GIF through the C interface, then checks what comes
// back against independent decoders and the engine's own scoring. Pixels travel as 32-bit words
// with red in the low byte: the image builders make them, encode passes them in as bytes and
// copies the file and arm summaries out, and decode turns the file back into words for comparison.
// Most tests run once per format; the rest cover palettes, argument checks, limits and accessors.
// Comparisons are largely exact, so the fixtures are deterministic.
struct Image {
    std::string name;
    std::uint32_t width;
    std::uint32_t height;
    Words px;
};

// Clamps each channel to 0..255 before packing, so callers may pass shading that overshoots:
// rgba(300, -5, 16) gives 0xFF1000FF.
std::uint32_t rgba(int r, int g, int b, int a = 255)
{
    auto c = [](int v) { return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    return c(r) | c(g) << 8 | c(b) << 16 | c(a) << 24;
}

// A hash of the position instead of a random generator: unsigned arithmetic wraps in a defined
// way, so the fixtures are the same in each run and on each thread.
std::uint32_t noise(std::uint32_t x, std::uint32_t y)
{
    std::uint32_t h = x * 73856093u ^ y * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// Smooth shading with texture and grain: thousands of colours.
Image photo()
{
    Image im{"photo", 96, 72, {}};
    for (std::uint32_t y = 0; y < im.height; ++y)
        for (std::uint32_t x = 0; x < im.width; ++x) {
            // Grain from -12 to 12, added alike to all three channels, so it varies brightness
            // more than hue.
            const int n = static_cast<int>(noise(x, y) % 25) - 12;
            // No channel reaches the clamp. Blue is computed unsigned, where a negative n wraps
            // and cancels out again; that works because the true sum stays between 17 and 214.
            im.px.push_back(rgba(static_cast<int>(120 + 90 * std::sin(x / 9.0) + n),
                                 static_cast<int>(110 + 80 * std::cos(y / 7.0 + x / 23.0) + n),
                                 static_cast<int>(60 + 2 * y - x / 3 + n)));
        }
    return im;
}

// A few flat colours, a transparent hole: every exact arm reproduces it.
Image flat()
{
    Image im{"flat", 64, 48, {}};
    const std::array<std::uint32_t, 4> colours{rgba(200, 30, 40), rgba(20, 90, 200), rgba(250, 250, 250),
                                               rgba(10, 10, 10)};
    for (std::uint32_t y = 0; y < im.height; ++y)
        for (std::uint32_t x = 0; x < im.width; ++x) {
            const bool hole = x >= 20 && x < 30 && y >= 10 && y < 20;
            // Blocks of 16 x 12 pixels whose colour index is column plus row modulo 4, which makes
            // diagonal bands. The hole is the all-zero word, so the image holds five distinct
            // words in total.
            im.px.push_back(hole ? 0u : colours[(x / 16 + y / 12) % 4]);
        }
    return im;
}

// A smooth two-axis ramp: bands under a palette, so a GIF gets dithered.
Image ramp()
{
    Image im{"ramp", 160, 120, {}};
    for (std::uint32_t y = 0; y < im.height; ++y)
        for (std::uint32_t x = 0; x < im.width; ++x)
            im.px.push_back(rgba(static_cast<int>(x * 255 / 159), static_cast<int>(y * 255 / 119),
                                 static_cast<int>(128 + (x + y) / 8)));
    return im;
}

std::vector<std::uint8_t> bytes_of(const Words& words)
{
    std::vector<std::uint8_t> out(words.size() * 4);
    // Copies the words in host order, which on a little-endian machine gives the R, G, B, A byte
    // sequence.
    std::memcpy(out.data(), words.data(), out.size());
    return out;
}

// Copies of everything one encode call returned, valid after the handle is freed. On failure the
// file and arms stay empty and mode keeps its 99; smallest is set only if the call wrote it.
struct Result {
    DorvlibStatus status = 99;
    std::vector<std::uint8_t> file;
    std::vector<DorvlibArmSummary> arms;
    DorvlibArmMode mode = 99;
    std::optional<std::uint64_t> smallest;
};

// `offset` places the pixels that many bytes into a buffer: a caller's
// pixels need not start on a word.
Result encode(DorvlibFormat format, const Image& im, std::optional<std::uint64_t> ceiling = {}, std::size_t offset = 0)
{
    const auto bytes_in = bytes_of(im.px);
    std::vector<std::uint8_t> buffer(offset + bytes_in.size());
    std::copy(bytes_in.begin(), bytes_in.end(), buffer.begin() + static_cast<std::ptrdiff_t>(offset));
    const std::span<const std::uint8_t> px(buffer.data() + offset, bytes_in.size());
    // Only its address is used and nothing writes to it, so sharing it between concurrent calls is
    // harmless.
    static int sentinel;
    DorvlibStill* still = reinterpret_cast<DorvlibStill*>(&sentinel); // must be overwritten
    // A marker that tells whether the call stored a size at all; the tests need to tell that apart
    // from any stored value.
    std::uint64_t smallest = 0xdeadbeef;
    Result r;
    r.status = dorvlib_encode_still_format(format, px.data(), px.size(), im.width, im.height,
                                           ceiling ? &*ceiling : nullptr, &still, &smallest);
    if (smallest != 0xdeadbeef)
        r.smallest = smallest;
    if (r.status != DORVLIB_STATUS_OK) {
        // Holds for calls that get past the format and null checks, since those refuse without
        // touching the output. This helper always passes a valid output pointer.
        EXPECT_EQ(still, nullptr);
        return r;
    }
    size_t len = 0;
    const std::uint8_t* bytes = dorvlib_still_bytes(still, &len);
    // The bytes and summaries are reached through the handle, so both are copied before it is
    // freed below.
    r.file.assign(bytes, bytes + len);
    const DorvlibArmSummary* arms = nullptr;
    const size_t n = dorvlib_still_arms(still, &arms);
    r.arms.assign(arms, arms + n);
    r.mode = dorvlib_still_mode(still);
    dorvlib_still_free(still);
    return r;
}

// Returns no words if decoding fails, so the size check in the calling test stops it before any
// pixel is compared.
Words decode_webp(const std::vector<std::uint8_t>& file, const Image& im)
{
    int w = 0;
    int h = 0;
    std::uint8_t* rgba = WebPDecodeRGBA(file.data(), file.size(), &w, &h);
    EXPECT_NE(rgba, nullptr);
    if (rgba == nullptr)
        return {};
    EXPECT_EQ(static_cast<std::uint32_t>(w), im.width);
    EXPECT_EQ(static_cast<std::uint32_t>(h), im.height);
    Words out(static_cast<std::size_t>(w) * h);
    std::memcpy(out.data(), rgba, out.size() * 4);
    // libwebp allocated this buffer, so it has to go back through libwebp's own free function.
    WebPFree(rgba);
    return out;
}

Words decode_png(const std::vector<std::uint8_t>& file, const Image& im)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) {
        ADD_FAILURE() << "libpng: " << image.message;
        return {};
    }
    // Set after the header is read, because reading it fills in the file's own format. Asking for
    // RGBA makes libpng expand an indexed file as well, so both PNG arms decode to the same
    // layout.
    image.format = PNG_FORMAT_RGBA;
    EXPECT_EQ(image.width, im.width);
    EXPECT_EQ(image.height, im.height);
    Words out(static_cast<std::size_t>(image.width) * image.height);
    // A row stride of 0 means tightly packed rows, which matches the word vector. On success
    // libpng releases its own state here.
    if (png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) == 0) {
        ADD_FAILURE() << "libpng: " << image.message;
        png_image_free(&image);
        return {};
    }
    return out;
}

Words decode_gif(const std::vector<std::uint8_t>& file, const Image& im)
{
    const auto gif = dorv_test::read_gif(file);
    EXPECT_TRUE(gif.ok) << gif.error;
    // A still must hold exactly one image; anything else yields no words and fails the caller's
    // size check.
    if (!gif.ok || gif.images.size() != 1)
        return {};
    const auto& frame = gif.images.front();
    EXPECT_EQ(static_cast<std::uint32_t>(gif.width), im.width);
    EXPECT_EQ(static_cast<std::uint32_t>(gif.height), im.height);
    Words out;
    for (const std::uint8_t i : frame.indices) {
        // The checked access throws on an index beyond the colour table, which fails the test
        // instead of reading past the end.
        const auto& c = gif.global_colors.at(i);
        // A transparent pixel keeps its table colour and only loses its alpha, so it need not
        // equal the source's zero word.
        out.push_back(rgba(c[0], c[1], c[2], i == frame.transparent ? 0 : 255));
    }
    return out;
}

Words decode(DorvlibFormat format, const std::vector<std::uint8_t>& file, const Image& im)
{
    switch (format) {
    case DORVLIB_FORMAT_WEBP:
        return decode_webp(file, im);
    case DORVLIB_FORMAT_PNG:
        return decode_png(file, im);
    default:
        return decode_gif(file, im);
    }
}

std::vector<DorvlibArmMode> modes_of(const Result& r)
{
    std::vector<DorvlibArmMode> modes;
    for (const auto& a : r.arms)
        modes.push_back(a.mode);
    return modes;
}

// The index pick_winner gives the summaries.
std::size_t winner_of(const std::vector<DorvlibArmSummary>& arms)
{
    std::vector<dorv_core::de00::ArmScore> scores;
    for (const auto& a : arms)
        scores.push_back({a.p95, a.mean, a.bytes});
    // No ceiling is passed, so all arms compete. An empty result makes value() throw and fails the
    // test.
    return dorv_core::de00::pick_winner(scores, std::nullopt).value();
}

// Whether the GIF arms dither this image, asked of the engine's own parts.
bool gif_dithers(const Image& im)
{
    // Only the 256-colour palette is solved. It has to be sorted by luma before the decision, as
    // the steps below do, or the answer could differ from the encoder's.
    const std::array<std::size_t, 1> sizes{256};
    auto palettes = dorvlib::solve::PnnSolve{}.palettes_timed(im.px, im.width, im.height, sizes);
    auto palette = palettes.value().palettes.front();
    dorv_core::luma::sort_by_luma(palette);
    return dorvlib::remap::RemapSource::create(im.px).gif_dither_decision(palette, im.width, im.height);
}

// 400 flat colours in 6 x 6 blocks and one transparent pixel: the solver
// merges the transparent pixel into an opaque cluster at 64 colours, giving
// an entry of alpha 254 although the source holds only alpha 0 and 255.
Image crowded()
{
    Image im{"crowded", 240, 60, {}};
    for (std::uint32_t y = 0; y < im.height; ++y)
        for (std::uint32_t x = 0; x < im.width; ++x) {
            // Numbers the blocks row by row, 40 to a row: x = 13, y = 7 gives 1 * 40 + 2 = 42.
            // Hashing that number gives a block one flat colour.
            const std::uint32_t k = (y / 6) * 40 + x / 6;
            im.px.push_back((noise(k, k * 7 + 1) & 0xffffffu) | 0xff000000u);
        }
    // The hash picks a fixed position, so the same pixel is transparent in each run.
    im.px[noise(0, 99) % im.px.size()] = 0;
    return im;
}

struct FormatCase {
    DorvlibFormat format;
    const char* name;
};

class StillEntryTest : public testing::TestWithParam<FormatCase> {};

TEST_P(StillEntryTest, DecodedFileMatchesTheWinningSummary)
{
    const DorvlibFormat format = GetParam().format;
    for (const Image& im : {photo(), flat(), ramp()}) {
        SCOPED_TRACE(im.name);
        const Result r = encode(format, im);
        ASSERT_EQ(r.status, DORVLIB_STATUS_OK);
        ASSERT_FALSE(r.file.empty());
        EXPECT_FALSE(r.smallest.has_value());

        // Arms are listed in a fixed order: 0 to 3 for WebP, 4 and 5 for PNG, then 6 to 8 for
        // exact and 9 to 11 for dithered GIF. A GIF without a ceiling reports just one of its two
        // ladders.
        const auto modes = modes_of(r);
        switch (format) {
        case DORVLIB_FORMAT_WEBP:
            EXPECT_EQ(modes, (std::vector<DorvlibArmMode>{0, 1, 2, 3}));
            break;
        case DORVLIB_FORMAT_PNG:
            ASSERT_EQ(modes, (std::vector<DorvlibArmMode>{4, 5}));
            // Indexed only when it is exact as well and smaller.
            EXPECT_EQ(r.mode == DORVLIB_ARM_PNG_INDEXED, r.arms[1].p95 == 0.0 && r.arms[1].bytes < r.arms[0].bytes);
            break;
        default:
            EXPECT_EQ(modes, gif_dithers(im) ? (std::vector<DorvlibArmMode>{9, 10, 11})
                                             : (std::vector<DorvlibArmMode>{6, 7, 8}));
        }
        // The winner is worked out again from the summaries alone, so the returned file, its mode
        // and its reported size must all agree with them.
        const auto& winner = r.arms[winner_of(r.arms)];
        EXPECT_EQ(r.mode, winner.mode);
        EXPECT_EQ(r.file.size(), winner.bytes);
        if (im.name == "flat") {
            // Five distinct words fit in a small palette, so a winner with any error here would
            // mean an exact arm lost.
            EXPECT_EQ(winner.p95, 0.0);
        }

        const Words shown = decode(format, r.file, im);
        ASSERT_EQ(shown.size(), im.px.size());
        // The equalities below are exact on floating-point values, so the decoded pixels must be
        // sampled with the same stride the engine scores with.
        const auto stride = dorvlib::writer::bakeoff::score_stride(im.px.size());
        const auto fidelity = dorvlib::writer::bakeoff::score(im.px, stride, shown);
        EXPECT_EQ(fidelity.mean, winner.mean);
        EXPECT_EQ(static_cast<double>(fidelity.p95), winner.p95);
    }
}

TEST_P(StillEntryTest, ACeilingNoArmFitsReportsTheSmallestSize)
{
    const DorvlibFormat format = GetParam().format;
    for (const Image& im : {photo(), ramp()}) {
        SCOPED_TRACE(im.name);
        // One byte is less than any of these files can take, so no arm fits and the call has to
        // report the smallest size it reached.
        const Result over = encode(format, im, 1);
        EXPECT_EQ(over.status, DORVLIB_STATUS_OVER_BUDGET);
        ASSERT_TRUE(over.smallest.has_value());

        const auto px = bytes_of(im.px);
        const std::uint64_t ceiling = 1;
        DorvlibStill* still = nullptr;
        // The same call with no place for the smallest size: that output is optional and must not
        // change the status.
        EXPECT_EQ(
            dorvlib_encode_still_format(format, px.data(), px.size(), im.width, im.height, &ceiling, &still, nullptr),
            DORVLIB_STATUS_OVER_BUDGET);
        EXPECT_EQ(still, nullptr);

        // Without a ceiling these arms are the ones tried; the smallest of
        // them is what the ceiling missed (GIF may try both ladders).
        const Result free = encode(format, im);
        ASSERT_EQ(free.status, DORVLIB_STATUS_OK);
        // Starts at the maximum so that the first arm always replaces it.
        std::uint64_t smallest_free = UINT64_MAX;
        for (const auto& a : free.arms)
            smallest_free = std::min(smallest_free, a.bytes);
        if (format == DORVLIB_FORMAT_GIF) {
            EXPECT_LE(*over.smallest, smallest_free);
        } else if (format == DORVLIB_FORMAT_WEBP) {
            EXPECT_EQ(*over.smallest, smallest_free);
        }

        // A ceiling of exactly the smallest size is met.
        const Result fits = encode(format, im, *over.smallest);
        EXPECT_EQ(fits.status, DORVLIB_STATUS_OK);
        EXPECT_LE(fits.file.size(), *over.smallest);
        EXPECT_FALSE(fits.smallest.has_value());
    }
}

// Requires both results to be OK first, since two equal failures would otherwise pass as a match.
// An ASSERT here returns only from this helper, so the calling test goes on, with the failure
// recorded. Scores are compared exactly: any change in summation order between runs may show.
void expect_same(const Result& a, const Result& b)
{
    ASSERT_EQ(a.status, DORVLIB_STATUS_OK);
    ASSERT_EQ(b.status, DORVLIB_STATUS_OK);
    EXPECT_EQ(a.file, b.file);
    EXPECT_EQ(a.mode, b.mode);
    ASSERT_EQ(a.arms.size(), b.arms.size());
    for (std::size_t i = 0; i < a.arms.size(); ++i) {
        EXPECT_EQ(a.arms[i].mode, b.arms[i].mode);
        EXPECT_EQ(a.arms[i].bytes, b.arms[i].bytes);
        EXPECT_EQ(a.arms[i].mean, b.arms[i].mean);
        EXPECT_EQ(a.arms[i].p95, b.arms[i].p95);
    }
}

TEST_P(StillEntryTest, ResultsDoNotDependOnThePoolSize)
{
    const DorvlibFormat format = GetParam().format;
    for (const Image& im : {photo(), ramp()}) {
        SCOPED_TRACE(im.name);
        Result one;
        // One thread gives the reference. The lambda stores through a reference because the result
        // must outlive the arena call.
        tbb::task_arena(1).execute([&] { one = encode(format, im); });
        for (int threads : {2, 15}) {
            SCOPED_TRACE(threads);
            Result many;
            tbb::task_arena(threads).execute([&] { many = encode(format, im); });
            expect_same(one, many);
        }
    }
}

// Word-aligned pixels are read in place, others copied: both encode alike.
TEST_P(StillEntryTest, PixelsAtAnyAddressEncodeAlike)
{
    const DorvlibFormat format = GetParam().format;
    const Image im = photo();
    const Result aligned = encode(format, im);
    // With 4-byte words these are all the possible misalignments; offset 0 is the reference, as
    // the vector's storage itself starts on a word.
    for (std::size_t offset : {1, 2, 3}) {
        SCOPED_TRACE(offset);
        expect_same(aligned, encode(format, im, {}, offset));
    }
}

// Calls from several threads at once share only the tables made once.
TEST_P(StillEntryTest, ConcurrentCallsAgree)
{
    const DorvlibFormat format = GetParam().format;
    const Image im = photo();
    // Sized before any thread starts, so the references the threads hold stay valid and each
    // thread writes only its own element. All are joined before the results are read.
    std::vector<Result> results(4);
    {
        std::vector<std::thread> threads;
        for (auto& r : results)
            threads.emplace_back([&] { r = encode(format, im); });
        for (auto& t : threads)
            t.join();
    }
    for (std::size_t i = 1; i < results.size(); ++i)
        expect_same(results[0], results[i]);
}

// Images of a few pixels: a sample of about one pixel in 16 sees only pixel
// 0, so every arm would look exact and the smallest file would win whatever
// it did to the other pixels.
TEST_P(StillEntryTest, TinyImagesKeepEveryColour)
{
    const DorvlibFormat format = GetParam().format;
    const Words four{rgba(230, 20, 30), rgba(20, 160, 40), rgba(30, 40, 220), rgba(250, 230, 20)};
    Words sixteen;
    // All channels stay in range without clamping: the last colour, i = 15, is (255, 60, 175).
    for (int i = 0; i < 16; ++i)
        sixteen.push_back(rgba(i * 17, 255 - i * 13, (i * 97) % 256));
    for (const Image& im : {Image{"4x1", 4, 1, four}, Image{"2x2", 2, 2, four}, Image{"16x1", 16, 1, sixteen}}) {
        SCOPED_TRACE(im.name);
        const Result r = encode(format, im);
        ASSERT_EQ(r.status, DORVLIB_STATUS_OK);
        const Words shown = decode(format, r.file, im);
        ASSERT_EQ(shown.size(), im.px.size());
        // Measures each pixel instead of a sample, so an arm that spoils any one of them is
        // caught. The size check above also keeps max_element off an empty range.
        const auto de = dorv_core::de00::de00_pixels(im.px, shown);
        EXPECT_LE(*std::max_element(de.begin(), de.end()), 2.0f) << "arm " << r.mode;
    }
}

// The last argument names each test after its format, so a failure reads as webp, png or gif and
// not as an index.
INSTANTIATE_TEST_SUITE_P(Formats, StillEntryTest,
                         testing::Values(FormatCase{DORVLIB_FORMAT_WEBP, "webp"}, FormatCase{DORVLIB_FORMAT_PNG, "png"},
                                         FormatCase{DORVLIB_FORMAT_GIF, "gif"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Keeps the fixtures honest: one must dither and one must not, or the GIF branch of the summary
// test would cover a single ladder. Being a plain TEST it runs once, and the instantiated suite
// carries the Formats prefix, so the shared name does not clash.
TEST(StillEntryTest, BothLadderChoicesAreCovered)
{
    EXPECT_TRUE(gif_dithers(ramp()));
    EXPECT_FALSE(gif_dithers(flat()));
}

// A GIF has no partial alpha: an entry the solver gave alpha 254 is shown
// opaque, and the arm's score must describe that, not the translucent word.
TEST(StillEntryTest, GifScoresWhatTheFileShows)
{
    const Image im = crowded();
    const std::array<std::size_t, 3> sizes{256, 128, 64};
    auto solved = dorvlib::solve::PnnSolve{}.palettes_timed(im.px, im.width, im.height, sizes);
    // Palettes come back in the order of the requested sizes, so index 2 is the 64-colour one.
    auto palette = solved.value().palettes[2];
    dorv_core::luma::sort_by_luma(palette);
    ASSERT_TRUE(std::any_of(palette.begin(), palette.end(), [](std::uint32_t w) {
        return w >> 24 != 0 && w >> 24 != 255;
    })) << "fixture no longer yields a translucent entry";

    const Result all = encode(DORVLIB_FORMAT_GIF, im);
    ASSERT_EQ(modes_of(all), (std::vector<DorvlibArmMode>{6, 7, 8}));
    const auto arm64 = all.arms[2];
    // Strictly smaller than both others, so that a ceiling of exactly this size shuts them out and
    // still admits this arm.
    ASSERT_LT(arm64.bytes, std::min(all.arms[0].bytes, all.arms[1].bytes));

    // Only the 64-colour file fits, so it is the one returned.
    const Result r = encode(DORVLIB_FORMAT_GIF, im, arm64.bytes);
    ASSERT_EQ(r.status, DORVLIB_STATUS_OK);
    ASSERT_EQ(r.mode, DORVLIB_ARM_GIF_EXACT_64);
    // All three summaries are still reported, including the two over the ceiling, so index 2
    // remains the 64-colour arm.
    ASSERT_EQ(r.arms.size(), 3u);
    const auto& winner = r.arms[2];
    const Words shown = decode_gif(r.file, im);
    // The 16 has to equal the stride the engine uses for an image of this size, or the exact
    // comparisons below fail.
    const auto fidelity = dorvlib::writer::bakeoff::score(im.px, 16, shown);
    EXPECT_EQ(fidelity.mean, winner.mean);
    EXPECT_EQ(static_cast<double>(fidelity.p95), winner.p95);

    // Scoring the remap's translucent words would report something else.
    const auto remapped = dorvlib::remap::RemapSource::create(im.px).exact(palette);
    const auto translucent = dorvlib::writer::bakeoff::score(im.px, 16, remapped.shown);
    // Proves that the fixture can tell the two apart: if both ways of scoring gave the same mean,
    // the equalities above would show nothing.
    EXPECT_NE(translucent.mean, winner.mean);
}

// The argument checks, in their order; `out` starts as a sentinel.
TEST(StillEntryTest, ArgumentChecksDecideTheStatus)
{
    // Six opaque white pixels, 24 bytes, which match the 3 x 2 size used in the cases.
    const std::vector<std::uint8_t> px(4 * 6, 255);
    struct Case {
        const char* what;
        DorvlibFormat format;
        bool px_null;
        bool out_null;
        size_t len;
        std::uint32_t width;
        std::uint32_t height;
        DorvlibStatus status;
        // False where the format or a null pointer is refused, as those checks come before the
        // output is cleared. Later refusals, about length and dimensions, set it to null.
        bool out_cleared;
    };
    const Case cases[] = {
        {"format 3", 3, false, false, 24, 3, 2, DORVLIB_STATUS_INVALID_ARGUMENT, false},
        {"format 3 before NULL px", 3, true, false, 24, 3, 2, DORVLIB_STATUS_INVALID_ARGUMENT, false},
        {"NULL px", 1, true, false, 24, 3, 2, DORVLIB_STATUS_NULL_ARGUMENT, false},
        {"NULL out", 1, false, true, 24, 3, 2, DORVLIB_STATUS_NULL_ARGUMENT, false},
        {"10 bytes", 1, false, false, 10, 3, 2, DORVLIB_STATUS_INVALID_ARGUMENT, true},
        {"no pixels", 0, false, false, 0, 0, 0, DORVLIB_STATUS_INVALID_ARGUMENT, true},
        {"count differs", 2, false, false, 24, 2, 2, DORVLIB_STATUS_INVALID_ARGUMENT, true},
        {"zero height", 1, false, false, 24, 6, 0, DORVLIB_STATUS_INVALID_ARGUMENT, true},
        // A length far beyond the buffer is refused before anything is copied.
        {"huge len", 1, false, false, SIZE_MAX & ~size_t{3}, 3, 2, DORVLIB_STATUS_INVALID_ARGUMENT, true},
        {"huge len, huge image", 0, false, false, SIZE_MAX & ~size_t{3}, 65535, 65535, DORVLIB_STATUS_INVALID_ARGUMENT,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DorvlibStill* const sentinel = reinterpret_cast<DorvlibStill*>(0x1234);
        DorvlibStill* out = sentinel;
        std::uint64_t smallest = 77;
        // A ceiling nothing could meet: the argument errors must be reported ahead of it, not as
        // over budget, and the smallest size must stay unwritten.
        const std::uint64_t ceiling = 1;
        EXPECT_EQ(dorvlib_encode_still_format(c.format, c.px_null ? nullptr : px.data(), c.len, c.width, c.height,
                                              &ceiling, c.out_null ? nullptr : &out, &smallest),
                  c.status);
        EXPECT_EQ(out, c.out_cleared ? nullptr : sentinel);
        EXPECT_EQ(smallest, 77u);
    }
}

// WebP sides end at 16383 and GIF sides at 65535, so the wide cases are one pixel too many. The
// wide GIF with alpha 128 shows that size is checked before transparency. GIF refuses alpha 1, 128
// and 254 but takes 0, while PNG and WebP accept partial alpha.
TEST(StillEntryTest, SideLimitsAndSoftAlpha)
{
    struct Case {
        DorvlibFormat format;
        std::uint32_t width;
        std::uint32_t alpha;
        DorvlibStatus status;
    };
    const Case cases[] = {
        {DORVLIB_FORMAT_WEBP, 16384, 255, DORVLIB_STATUS_INVALID_ARGUMENT},
        {DORVLIB_FORMAT_GIF, 65536, 255, DORVLIB_STATUS_INVALID_ARGUMENT},
        {DORVLIB_FORMAT_GIF, 65536, 128, DORVLIB_STATUS_INVALID_ARGUMENT},
        {DORVLIB_FORMAT_GIF, 8, 128, DORVLIB_STATUS_TRANSPARENCY},
        {DORVLIB_FORMAT_GIF, 8, 1, DORVLIB_STATUS_TRANSPARENCY},
        {DORVLIB_FORMAT_GIF, 8, 254, DORVLIB_STATUS_TRANSPARENCY},
        {DORVLIB_FORMAT_GIF, 8, 0, DORVLIB_STATUS_OK},
        {DORVLIB_FORMAT_PNG, 8, 128, DORVLIB_STATUS_OK},
        {DORVLIB_FORMAT_WEBP, 8, 128, DORVLIB_STATUS_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.width << " " << c.alpha);
        Words words(c.width, rgba(10, 200, 30));
        // One differing pixel in the middle of a single row, so the alpha check has to look beyond
        // the first pixel.
        words[c.width / 2] = rgba(90, 40, 220, static_cast<int>(c.alpha));
        const auto px = bytes_of(words);
        DorvlibStill* out = nullptr;
        EXPECT_EQ(dorvlib_encode_still_format(c.format, px.data(), px.size(), c.width, 1, nullptr, &out, nullptr),
                  c.status);
        // A handle exists exactly when the status is OK; the free below therefore also receives
        // null.
        EXPECT_EQ(out != nullptr, c.status == DORVLIB_STATUS_OK);
        dorvlib_still_free(out);
    }
}

TEST(StillEntryTest, WebpEntryAndAccessors)
{
    const Image im = flat();
    const auto px = bytes_of(im.px);
    DorvlibStill* a = nullptr;
    ASSERT_EQ(dorvlib_encode_still(px.data(), px.size(), im.width, im.height, nullptr, &a, nullptr), DORVLIB_STATUS_OK);
    const Result b = encode(DORVLIB_FORMAT_WEBP, im);
    size_t len = 0;
    const std::uint8_t* bytes = dorvlib_still_bytes(a, &len);
    // The entry without a format argument must produce the same file, byte for byte, as asking for
    // WebP by name.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + len), b.file);
    // The length is optional, and asking again returns the same pointer, not a fresh copy.
    EXPECT_EQ(dorvlib_still_bytes(a, nullptr), bytes);
    EXPECT_EQ(dorvlib_still_arms(a, nullptr), 4u);
    EXPECT_EQ(dorvlib_still_mode(a), b.mode);
    dorvlib_still_free(a);

    size_t untouched = 55;
    EXPECT_EQ(dorvlib_still_bytes(nullptr, &untouched), nullptr);
    EXPECT_EQ(untouched, 55u);
    // An address used purely as a marker and never read through: with a null handle, the accessors
    // must leave the caller's outputs alone.
    const DorvlibArmSummary* arms = reinterpret_cast<const DorvlibArmSummary*>(&untouched);
    EXPECT_EQ(dorvlib_still_arms(nullptr, &arms), 0u);
    EXPECT_EQ(arms, reinterpret_cast<const DorvlibArmSummary*>(&untouched));
    dorvlib_still_free(nullptr);
}

// The smallest valid input, 4 bytes for 1 x 1, where sampling and palette building have a single
// pixel to work with.
TEST(StillEntryTest, OnePixelEncodesInEveryFormat)
{
    const Words one{rgba(12, 34, 56)};
    const auto px = bytes_of(one);
    for (DorvlibFormat f : {DORVLIB_FORMAT_WEBP, DORVLIB_FORMAT_PNG, DORVLIB_FORMAT_GIF}) {
        DorvlibStill* out = nullptr;
        ASSERT_EQ(dorvlib_encode_still_format(f, px.data(), 4, 1, 1, nullptr, &out, nullptr), DORVLIB_STATUS_OK);
        const DorvlibArmSummary* arms = nullptr;
        const size_t n = dorvlib_still_arms(out, &arms);
        size_t len = 0;
        dorvlib_still_bytes(out, &len);
        if (f == DORVLIB_FORMAT_PNG) {
            ASSERT_EQ(n, 2u);
            // One opaque colour is exact in both PNG arms, so size alone decides and the shorter
            // file must be returned.
            EXPECT_EQ(len, std::min(arms[0].bytes, arms[1].bytes));
        }
        dorvlib_still_free(out);
    }
}

} // namespace
