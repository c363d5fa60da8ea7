// SPDX-License-Identifier: MIT
#include "platform/TransparentFill.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace DorvPlatform {
namespace {

using Pixel = std::array<uint8_t, 4>;

std::vector<uint8_t> bytesOf(const std::vector<Pixel>& pixels)
{
    std::vector<uint8_t> bytes;
    for (const Pixel& p : pixels) {
        bytes.insert(bytes.end(), p.begin(), p.end());
    }
    return bytes;
}

// Colour spreads from the visible pixels into every transparent one, however
// far, each taking its nearer visible neighbours' average; alpha and the
// visible pixels stay as they were, and with nothing visible nothing moves.
TEST(TransparentFill, SpreadsVisibleColourIntoTransparency)
{
    constexpr Pixel clear{0, 0, 0, 0};
    constexpr Pixel red{200, 0, 0, 255};
    constexpr Pixel blue{0, 0, 100, 40};
    struct Case {
        const char* name;
        int64_t width, height;
        std::vector<Pixel> pixels;
        std::vector<Pixel> filled;
    };
    // clang-format off
    const Case cases[] = {
        {"far from one pixel", 4, 2, {red, clear, clear, clear, clear, clear, clear, clear},
         {red, {200, 0, 0, 0}, {200, 0, 0, 0}, {200, 0, 0, 0}, {200, 0, 0, 0}, {200, 0, 0, 0}, {200, 0, 0, 0},
          {200, 0, 0, 0}}},
        {"between two colours", 3, 1, {red, clear, blue}, {red, {100, 0, 50, 0}, blue}},
        {"nothing visible", 2, 2, {clear, {9, 9, 9, 0}, clear, clear}, {clear, {9, 9, 9, 0}, clear, clear}},
        {"nothing fully transparent", 2, 1, {red, {7, 7, 7, 1}}, {red, {7, 7, 7, 1}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = bytesOf(c.pixels);
        fillTransparentColour(bytes, c.width, c.height);
        EXPECT_EQ(bytes, bytesOf(c.filled));
    }
}

} // namespace
} // namespace DorvPlatform
