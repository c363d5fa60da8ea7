// SPDX-License-Identifier: MIT
#include "plane/plane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/luma.h"
#include "remap/remap.h"
#include "solve_test_util.h"

using namespace dorvlib::plane;

namespace {

// Checks PlaneRemapper from the making of its palette to the planes it returns for a frame. The
// palette comes from solve_samples or from_palette and is in luma order either way, so indices
// refer to that order and not to the caller's. planes returns one result per requested method,
// with the indices and the words they show, and indices returns the index part for a single
// method. The results are compared with those of RemapSource on the same frame. Bad input comes
// back as PlaneError::Invalid.
std::vector<std::uint32_t> gradient(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint32_t> out;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            out.push_back(0xff000000u | (x * 255 / width) | (y * 255 / height) << 8 | 0x400000u);
    return out;
}

} // namespace

TEST(PlaneRemapper, SolveSamplesErrors)
{
    // The colour limit must lie in 1 to 256, and an empty sample list is refused even with a valid
    // limit.
    const std::vector<std::uint32_t> samples{0xff0000ffu, 0xff00ff00u};
    EXPECT_EQ(PlaneRemapper::solve_samples(samples, 0).error(), PlaneError::Invalid);
    EXPECT_EQ(PlaneRemapper::solve_samples(samples, 257).error(), PlaneError::Invalid);
    EXPECT_EQ(PlaneRemapper::solve_samples({}, 16).error(), PlaneError::Invalid);
}

TEST(PlaneRemapper, FewSamplesGiveTheirColoursInLumaOrder)
{
    // Red occurs twice, which leaves six distinct colours. That is under the limit of 16, so the
    // palette must hold exactly those six.
    const std::vector<std::uint32_t> samples{0xffffffffu, 0xff0000ffu, 0xff00ff00u, 0xffff0000u,
                                             0xff000000u, 0xff0000ffu, 0xff808080u};
    const auto r = PlaneRemapper::solve_samples(samples, 16);
    ASSERT_TRUE(r.has_value());
    // The set removes duplicates but orders by word value, so the list is sorted again with
    // luma_less.
    const std::set<std::uint32_t> distinct(samples.begin(), samples.end());
    std::vector<std::uint32_t> expected(distinct.begin(), distinct.end());
    std::sort(expected.begin(), expected.end(), dorv_core::luma::luma_less);
    EXPECT_EQ(r->palette(), expected);
    // Blue (722) is darker than red (2126), which is darker than grey.
    EXPECT_EQ(r->palette().front(), 0xff000000u);
    EXPECT_EQ(r->palette()[1], 0xffff0000u);
    EXPECT_EQ(r->palette().back(), 0xffffffffu);

    // The 64 x 64 gradient has 4096 different colours, so here the solver has to reduce. The limit
    // of 8 is an upper bound, not a promised size.
    const auto small = PlaneRemapper::solve_samples(gradient(64, 64), 8);
    ASSERT_TRUE(small.has_value());
    EXPECT_LE(small->palette().size(), 8u);
    EXPECT_TRUE(std::is_sorted(small->palette().begin(), small->palette().end(), dorv_core::luma::luma_less));
    EXPECT_EQ(PlaneRemapper::from_palette({0xffffffffu, 0xff000000u}).palette(),
              (std::vector<std::uint32_t>{0xff000000u, 0xffffffffu}));
}

TEST(PlaneRemapper, PlanesErrorsLeaveTheRemapperUsable)
{
    const auto remapper = PlaneRemapper::from_palette({0xff000000u, 0xffffffffu});
    // The frame has 12 pixels. 5 x 3 would need 15, and an empty frame of 0 x 0 is refused
    // although its length fits.
    const auto frame = gradient(4, 3);
    const PlaneMethod exact[] = {PlaneMethod::Exact};
    EXPECT_EQ(remapper.planes(frame, 0, 3, exact).error(), PlaneError::Invalid);
    EXPECT_EQ(remapper.planes(frame, 4, 0, exact).error(), PlaneError::Invalid);
    EXPECT_EQ(remapper.planes(frame, 5, 3, exact).error(), PlaneError::Invalid);
    EXPECT_EQ(remapper.planes({}, 0, 0, exact).error(), PlaneError::Invalid);
    EXPECT_EQ(remapper.planes(frame, 4, 3, {}).error(), PlaneError::Invalid);
    EXPECT_EQ(remapper.indices(frame, 5, 3, PlaneMethod::Exact).error(), PlaneError::Invalid);
    EXPECT_EQ(remapper.indices(frame, 4, 0, PlaneMethod::Dithered).error(), PlaneError::Invalid);
    // The same object is used again after the refusals to show that a failed call leaves nothing
    // behind.
    const auto ok = remapper.planes(frame, 4, 3, exact);
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->size(), 1u);
}

TEST(PlaneRemapper, MethodsInOrderAndShownWordsArePaletteEntries)
{
    const auto frame = gradient(96, 80);
    const auto remapper = *PlaneRemapper::solve_samples(frame, 6);
    // The value 7 names none of the methods used here and must act like Exact, which the
    // comparison of planes[2] with planes[0] checks.
    const PlaneMethod methods[] = {PlaneMethod::Exact, PlaneMethod::Dithered, static_cast<PlaneMethod>(7)};
    // The three runs must give equal planes: how the work is shared out must not show in the
    // result.
    const auto runs = solve_test::under_thread_counts([&] { return *remapper.planes(frame, 96, 80, methods); });
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
    const auto& planes = runs[0];
    ASSERT_EQ(planes.size(), 3u);
    const auto source = dorvlib::remap::RemapSource::create(frame);
    EXPECT_EQ(planes[0].indices, source.exact(remapper.palette()).indices);
    EXPECT_EQ(planes[1].indices, source.scalar_dithered(remapper.palette(), 96).indices);
    EXPECT_EQ(planes[2], planes[0]);
    for (std::size_t m = 0; m < 3; ++m)
        EXPECT_EQ(remapper.indices(frame, 96, 80, methods[m]), planes[m].indices) << m;
    // If dithering changed no index on this frame, the comparisons above could not tell the two
    // methods apart.
    EXPECT_NE(planes[1].indices, planes[0].indices);
    const auto& palette = remapper.palette();
    for (const auto& p : planes) {
        ASSERT_EQ(p.indices.size(), frame.size());
        for (std::size_t i = 0; i < frame.size(); ++i) {
            // The range check has to stop the test first, because the next line uses the index to
            // read the palette.
            ASSERT_LT(p.indices[i], palette.size());
            ASSERT_EQ(p.shown[i], palette[p.indices[i]]);
        }
    }
}
