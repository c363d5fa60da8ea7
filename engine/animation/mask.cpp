// SPDX-License-Identifier: MIT
#include "animation/mask.h"

#include <algorithm>
#include <cstdlib>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "core/assertion.h"

namespace dorvlib::animation::mask {

namespace {

// Scores how detailed each pixel is in every observed frame and turns the summed scores into one 0
// or 1 byte per pixel. observe adds a frame's scores to acc_ and counts the frame; finish sums
// acc_ over a square window, first along rows and then along columns, and compares the result with
// a threshold that grows with the frame count. finish overwrites acc_ and then releases it, so it
// has to come after the last observe. Tasks are split by rows and each writes only its own rows,
// so they need no locks.
constexpr int RADIUS = 4;
// A box mean of 2 per pixel and frame over the 9 x 9 window.
constexpr std::uint64_t THRESHOLD_PER_FRAME = 2 * 81;

int channel(std::uint32_t word, int c)
{
    return static_cast<int>((word >> (8 * c)) & 0xffu);
}

// min(curvature, contrast): a smooth gradient has small curvature and a flat
// area small contrast; only detail has both.
std::uint32_t score(std::uint32_t c, std::uint32_t left, std::uint32_t right, std::uint32_t up, std::uint32_t down)
{
    int curvature = 0;
    int contrast = 0;
    // The maxima run over three channels and both axes, so curvature from one channel can pair
    // with contrast from another. A ramp 90, 100, 110 has curvature 0 and scores 0; a step 100,
    // 100, 200 has 100 for both and scores 100.
    for (int ch = 0; ch < 3; ++ch) {
        const int v = channel(c, ch);
        const int l = channel(left, ch), r = channel(right, ch);
        const int u = channel(up, ch), d = channel(down, ch);
        curvature = std::max({curvature, std::abs(u + d - 2 * v), std::abs(l + r - 2 * v)});
        contrast = std::max({contrast, std::abs(l - v), std::abs(r - v), std::abs(u - v), std::abs(d - v)});
    }
    // Curvature can reach 510, but contrast is a difference of two bytes, so the score never
    // exceeds 255.
    return static_cast<std::uint32_t>(std::min(curvature, contrast));
}

} // namespace

ClipMask::ClipMask(std::uint32_t width, std::uint32_t height)
    : acc_(static_cast<std::size_t>(width) * height, 0), width_(width), height_(height)
{
}

void ClipMask::observe(std::span<const std::uint32_t> frame)
{
    ++frames_;
    if (width_ == 0 || height_ == 0)
        return;
    // The rows are read through raw pointers below, so the size has to match before any task
    // starts.
    check(frame.size() == acc_.size(), "mask frame has width x height pixels");
    const std::size_t w = width_;
    const std::size_t h = height_;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, h), [&](const auto& rows) {
        for (std::size_t y = rows.begin(); y != rows.end(); ++y) {
            const std::uint32_t* row = frame.data() + y * w;
            // A border pixel stands in for its missing neighbour. In row 0, up equals the pixel
            // itself, so the vertical curvature shrinks to the plain difference to the row below.
            const std::uint32_t* above = frame.data() + (y == 0 ? y : y - 1) * w;
            const std::uint32_t* below = frame.data() + (y + 1 == h ? y : y + 1) * w;
            std::uint64_t* out = acc_.data() + y * w;
            for (std::size_t x = 0; x < w; ++x) {
                const std::size_t xl = x == 0 ? x : x - 1;
                const std::size_t xr = x + 1 == w ? x : x + 1;
                out[x] += score(row[x], row[xl], row[xr], above[x], below[x]);
            }
        }
    });
}

std::vector<std::uint8_t> ClipMask::finish() &&
{
    const std::size_t w = width_;
    const std::size_t h = height_;
    std::vector<std::uint8_t> mask(acc_.size(), 0);
    if (acc_.empty())
        return mask;

    // Both passes are exact integer sums, so the split into rows cannot
    // change the result. The largest possible box sum, 255 x 81 per frame,
    // fits 64 bits for every allowed frame count. The horizontal sums
    // replace the accumulators row by row, so no second plane is needed.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, h), [&](const auto& rows) {
        std::vector<std::uint64_t> row(w);
        for (std::size_t y = rows.begin(); y != rows.end(); ++y) {
            std::uint64_t* acc = acc_.data() + y * w;
            // The sums overwrite acc while later windows still need the old values: at x = 5 the
            // window starts at column 1, and columns 1 to 4 are already replaced.
            std::copy(acc, acc + w, row.begin());
            for (std::size_t x = 0; x < w; ++x) {
                std::uint64_t sum = 0;
                for (int d = -RADIUS; d <= RADIUS; ++d) {
                    // Clamping repeats the edge pixel, so every window adds nine values and one
                    // threshold suits borders too. At x = 0, column 0 counts five times. The
                    // signed type is needed because x + d can be negative.
                    const auto xx = std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(x) + d, 0,
                                                               static_cast<std::ptrdiff_t>(w) - 1);
                    sum += row[static_cast<std::size_t>(xx)];
                }
                acc[x] = sum;
            }
        }
    });
    const auto& horizontal = acc_;

    const std::uint64_t threshold = THRESHOLD_PER_FRAME * frames_;
    // This pass reads up to four rows above and below its own, so it may start only once the
    // horizontal pass has finished every row.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, h), [&](const auto& rows) {
        for (std::size_t y = rows.begin(); y != rows.end(); ++y) {
            for (std::size_t x = 0; x < w; ++x) {
                std::uint64_t sum = 0;
                for (int d = -RADIUS; d <= RADIUS; ++d) {
                    const auto yy = std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(y) + d, 0,
                                                               static_cast<std::ptrdiff_t>(h) - 1);
                    sum += horizontal[static_cast<std::size_t>(yy) * w + x];
                }
                // Reaching the threshold counts as detailed: after 10 frames a sum of 1620 gives 1
                // and 1619 gives 0. With no frames the threshold is 0 and every pixel becomes 1.
                mask[y * w + x] = sum >= threshold ? 1 : 0;
            }
        }
    });
    // Swapping with a temporary frees the storage at once, where clear would keep the capacity.
    std::vector<std::uint64_t>().swap(acc_);
    return mask;
}

} // namespace dorvlib::animation::mask
