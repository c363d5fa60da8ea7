// SPDX-License-Identifier: MIT
#include "solve/pnn_solve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "solve/centroid.h"
#include "solve/histogram.h"
#include "solve_test_util.h"

using namespace dorvlib::solve;

namespace {

// Runs the palette solver on small hand-made images and on photo-like ones, checking errors, entry
// order, seed counts and independence from the thread count. Tests at default options share this
// solver and call `palettes_timed` for a list of sizes with seed figures, or `solve` for one size;
// tests of particular options build their own PnnSolve. Expected palettes are written out or
// derived from the pixels, so entry order matters as much as the values.
const PnnSolve SOLVER{};

// Colour i appears 3i + 1 times, so the counts run 1, 4, 7 up to 28, which is 145 pixels. The 15
// left of 160 go to the last colour, which ends at 43. No two counts are equal, so weight order
// has no ties.
std::vector<std::uint32_t> ten_colour_image()
{
    const std::uint32_t colours[10] = {0xff0000ffu, 0xff00ff00u, 0xffff0000u, 0xff00ffffu, 0xffffffffu,
                                       0xff000000u, 0xff808080u, 0x80ff00ffu, 0xff0080ffu, 0xff102030u};
    std::vector<std::uint32_t> out;
    for (int i = 0; i < 10; ++i)
        for (int k = 0; k <= i * 3; ++k)
            out.push_back(colours[i]);
    out.resize(20 * 8, colours[9]);
    return out;
}

} // namespace

TEST(PnnSolve, Errors)
{
    const std::vector<std::uint32_t> four(4, 0xff000000u);
    struct Case {
        std::vector<std::uint32_t> pixels;
        std::uint32_t width;
        std::uint32_t height;
        std::vector<std::size_t> sizes;
        SolveError error;
        const char* text;
    };
    // The second case puts a valid 64 before 300, so the error has to name the offending size and
    // not the first one. In the last case width times height is 2^32, which would wrap to 0 in 32
    // bits, so the expected count has to be computed in a wider type.
    const std::vector<Case> cases{
        {four, 2, 2, {0, 300}, {SolveError::Size{0}}, "Size(0)"},
        {four, 2, 2, {64, 300}, {SolveError::Size{300}}, "Size(300)"},
        {{}, 0, 0, {64}, {SolveError::Empty{}}, "Empty"},
        {four,
         3,
         1,
         {64},
         {SolveError::PixelCount{3, 1, 3, 4}},
         "PixelCount { width: 3, height: 1, expected: 3, actual: 4 }"},
        {four,
         65536,
         65536,
         {64},
         {SolveError::PixelCount{65536, 65536, 4294967296ull, 4}},
         "PixelCount { width: 65536, height: 65536, expected: 4294967296, actual: 4 }"},
    };
    for (const auto& c : cases) {
        const auto r = SOLVER.palettes_timed(c.pixels, c.width, c.height, c.sizes);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error(), c.error);
        EXPECT_EQ(debug_text(r.error()), c.text);
    }
    EXPECT_EQ(SolveError{SolveError::PixelCount{}}.kind(), SolveError::Kind::PixelCount);
    // An empty size list is answered before the pixels are looked at.
    const auto empty = SOLVER.palettes_timed({}, 5, 5, {});
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->palettes.empty());
    EXPECT_EQ(empty->seed_count, 0u);
    EXPECT_EQ(empty->seed_ms, 0.0);
}

TEST(PnnSolve, RepeatedSizesAndExactPalettes)
{
    const auto pixels = ten_colour_image();
    const auto r = SOLVER.palettes_timed(pixels, 20, 8, std::vector<std::size_t>{64, 256, 64});
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->palettes.size(), 3u);
    // One palette comes back per requested size, in request order, so the two 64s sit at positions
    // 0 and 2.
    EXPECT_EQ(r->palettes[0], r->palettes[2]);
    EXPECT_EQ(r->seed_count, 10u);
    std::set<std::uint32_t> distinct(pixels.begin(), pixels.end());
    const std::vector<std::uint32_t> ascending(distinct.begin(), distinct.end());
    // Ten colours fit in 16 entries, so the palette is the image's own colours in ascending word
    // order, not in weight order as in a reduced palette.
    EXPECT_EQ(*SOLVER.solve(pixels, 20, 8, 16), ascending);
    EXPECT_EQ(r->palettes[1], ascending);
}

TEST(PnnSolve, SmallSizesAreWeightOrderedColoursOrCentres)
{
    const auto pixels = ten_colour_image();
    const std::set<std::uint32_t> source(pixels.begin(), pixels.end());
    for (const std::size_t k : {1u, 2u, 4u, 9u}) {
        const auto palette = *SOLVER.solve(pixels, 20, 8, k);
        // Fewer than k entries is allowed, since centres that round to the same word become one
        // entry.
        ASSERT_LE(palette.size(), k);
        ASSERT_GE(palette.size(), 1u);
        std::set<std::uint32_t> unique(palette.begin(), palette.end());
        EXPECT_EQ(unique.size(), palette.size());
        // Going from ten colours to nine must still yield words found in the image. Smaller sizes
        // may hold averaged centres, so they are not held to this.
        if (k == 9) {
            for (const auto word : palette)
                EXPECT_TRUE(source.count(word)) << std::hex << word;
        }
    }
    // The heaviest colour of the image leads a 4-colour palette.
    EXPECT_EQ(SOLVER.solve(pixels, 20, 8, 4)->front(), 0xff102030u);
}

TEST(PnnSolve, TransparentAndSinglePixelImages)
{
    // Alpha is zero in each word while the colour bits differ. They must collapse to the single
    // word 0, even when 256 entries are allowed.
    const std::vector<std::uint32_t> clear{0x00ffffffu, 0x00000000u, 0x00abcdefu, 0x00123456u};
    for (const std::size_t k : {1u, 2u, 256u})
        EXPECT_EQ(*SOLVER.solve(clear, 2, 2, k), std::vector<std::uint32_t>{0u});
    EXPECT_EQ(*SOLVER.solve(std::vector<std::uint32_t>{0x7f123456u}, 1, 1, 256),
              std::vector<std::uint32_t>{0x7f123456u});
    EXPECT_EQ(*SOLVER.solve(std::vector<std::uint32_t>{0x00123456u}, 1, 1, 256), std::vector<std::uint32_t>{0u});
}

TEST(PnnSolve, CentresOnTheSameWordMergeTheirWeights)
{
    // Budget 4: green and grey are the head; three neighbours of grey pool
    // into one bucket whose centre rounds back to grey, red into another.
    std::vector<std::uint32_t> pixels;
    const auto add = [&](std::uint32_t word, int count) { pixels.insert(pixels.end(), count, word); };
    add(0xff00ff00u, 4);
    add(0xff808080u, 3);
    add(0xff808081u, 1);
    add(0xff808180u, 1);
    add(0xff818080u, 1);
    add(0xffff0000u, 1);
    PnnSolve options;
    options.seed_target = 4;
    const auto r = options.palettes_timed(pixels, 11, 1, std::vector<std::size_t>{4});
    ASSERT_TRUE(r.has_value());
    // Seeds are counted before equal words are merged: green, grey, the grey bucket and red make
    // 4, while the palette has 3 entries.
    EXPECT_EQ(r->seed_count, 4u);
    // Grey's summed weight 6 puts it ahead of green's 4.
    EXPECT_EQ(r->palettes[0], (Palette{0xff808080u, 0xff00ff00u, 0xffff0000u}));
}

TEST(PnnSolve, OrderEntries)
{
    // Heavier entries come first and equal weights fall back to ascending word: 3 leads with 2.0,
    // 4 precedes 5 at 1.0, and 9 is last.
    EXPECT_EQ(order_entries({{5, 1.0}, {3, 2.0}, {4, 1.0}, {9, 0.5}}), (Palette{3, 4, 5, 9}));
}

TEST(PnnSolve, PhotoSolveIsStableAcrossThreadCounts)
{
    // Enough colours for the bucketed histogram and the batch engine.
    const auto pixels = solve_test::photo_like(320, 240, 17);
    const std::vector<std::size_t> sizes{256, 64, 16};
    const auto runs = solve_test::under_thread_counts([&] {
        auto r = SOLVER.palettes_timed(pixels, 320, 240, sizes);
        // EXPECT is used because a fatal ASSERT returns without a value, which a lambda returning
        // palettes can't do.
        EXPECT_TRUE(r.has_value());
        EXPECT_GT(r->seed_count, 1024u);
        return r->palettes;
    });
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_LE(runs[0][i].size(), sizes[i]);
        // Up to two entries may be lost to centres sharing a word, so 256 may give 254 but not
        // 253.
        EXPECT_GE(runs[0][i].size(), sizes[i] - 2);
    }
    // Reduced seeds: no snapping, every entry is a centre.
    EXPECT_EQ(*SOLVER.solve(pixels, 320, 240, 64), runs[0][1]);
}

TEST(PnnSolve, OptionsOffTheCallersPathStillSolve)
{
    const auto pixels = solve_test::photo_like(128, 96, 3);
    PnnSolve options;
    options.importance = true;
    options.fine_seeds = true;
    options.reweight_passes = 2;
    options.snap_passes = 2;
    options.bucket_mode = 3;
    options.seed_target = 500;
    options.lloyd = LloydOptions{3, 1, 1};
    const auto runs = solve_test::under_thread_counts([&] {
        return options.palettes_timed(pixels, 128, 96, std::vector<std::size_t>{32, 8});
    });
    ASSERT_TRUE(runs[0].has_value());
    EXPECT_EQ(runs[0]->palettes, runs[1]->palettes);
    EXPECT_EQ(runs[0]->palettes, runs[2]->palettes);
    EXPECT_LE(runs[0]->palettes[0].size(), 32u);
}
