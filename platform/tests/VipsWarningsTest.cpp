// SPDX-License-Identifier: MIT
#include "platform/ImageSource.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "ImageFixtures.h"

namespace DorvPlatform {
namespace {

// What the process writes to stderr while `work` runs.
template <typename Work> std::string stderrOf(const std::filesystem::path& capture, Work work)
{
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    std::FILE* file = std::fopen(capture.c_str(), "w");
    ::dup2(::fileno(file), STDERR_FILENO);
    work();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::fclose(file);
    std::ifstream in(capture);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reading an AVIF back makes libvips warn about its colour box every time;
// such notes stay off the terminal.
TEST(VipsWarningsTest, LibvipsWarningsOnOrdinaryFilesStayOffStderr)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("dorv-vips-warnings-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path avif = folder / "back.avif";
    DorvTestFixtures::writeHEIF(avif, 16, 12, true);
    // libvips starts inside the first read, so the first read already counts.
    const std::string printed = stderrOf(folder / "stderr.txt", [&] {
        for (int i = 0; i < 2; ++i) {
            const std::optional<ImageSource> source = ImageSource::createWithURL(avif);
            ASSERT_TRUE(source);
            EXPECT_TRUE(source->createImageAtIndex(0));
        }
    });
    EXPECT_EQ(printed.find("VIPS-WARNING"), std::string::npos) << printed;
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace DorvPlatform
