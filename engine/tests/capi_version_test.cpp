// SPDX-License-Identifier: MIT
#include <cstddef>
#include <string>

#include <gtest/gtest.h>
#include <webp/encode.h>

#include "dorvlib.h"

// Pins the C interface: the layout of DorvlibArmSummary at compile time and two version functions
// at run time. The parameterized cases pass a 16-byte buffer of '#' with several capacities, so
// untouched '#' bytes show where writing stopped. A last test compares the linked libwebp's text
// with EXPECTED_LIBWEBP_VERSION.
static_assert(sizeof(DorvlibArmSummary) == 32);
static_assert(alignof(DorvlibArmSummary) == 8);
static_assert(offsetof(DorvlibArmSummary, mode) == 0);
static_assert(offsetof(DorvlibArmSummary, bytes) == 8);
static_assert(offsetof(DorvlibArmSummary, mean) == 16);
static_assert(offsetof(DorvlibArmSummary, p95) == 24);

namespace {

using VersionFn = void (*)(char*, std::size_t);

// Calls fn with a buffer of 16 '#' and capacity cap; returns all 16 bytes.
std::string call(VersionFn fn, std::size_t cap)
{
    std::string buffer(16, '#');
    fn(buffer.data(), cap);
    return buffer;
}

struct VersionCase {
    const char* name;
    VersionFn fn;
    // Must be at most 15 characters, so that text and NUL fit the 16-byte buffer.
    std::string text;
};

class VersionTest : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionTest, CopiesAPrefixAndANul)
{
    const auto& c = GetParam();
    const std::string pad(16, '#');
    EXPECT_EQ(call(c.fn, 0), pad);
    EXPECT_EQ(call(c.fn, 1), std::string(1, '\0') + pad.substr(1));
    // Three characters and the NUL fill capacity 4: "0.0.12" gives "0.0", a NUL and twelve '#'.
    EXPECT_EQ(call(c.fn, 4), c.text.substr(0, 3) + '\0' + pad.substr(4));
    // A capacity equal to the length still loses the last character, because the NUL takes its
    // byte.
    EXPECT_EQ(call(c.fn, c.text.size()), c.text.substr(0, c.text.size() - 1) + '\0' + pad.substr(c.text.size()));
    EXPECT_EQ(call(c.fn, 16), c.text + '\0' + pad.substr(c.text.size() + 1));
    c.fn(nullptr, 16); // does nothing
}

std::string libwebp_text()
{
    const int v = WebPGetEncoderVersion();
    // One byte per part, major highest: 0x010302 becomes "1.3.2".
    return std::to_string((v >> 16) & 0xff) + "." + std::to_string((v >> 8) & 0xff) + "." + std::to_string(v & 0xff);
}

INSTANTIATE_TEST_SUITE_P(Capi, VersionTest,
                         testing::Values(VersionCase{"library", dorvlib_version, "0.0.12"},
                                         VersionCase{"libwebp", dorvlib_libwebp_version, libwebp_text()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VersionTest, ReportsTheLinkedLibwebp)
{
    char text[16] = {};
    dorvlib_libwebp_version(text, sizeof text);
    EXPECT_STREQ(text, EXPECTED_LIBWEBP_VERSION);
}

} // namespace
