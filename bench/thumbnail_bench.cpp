// SPDX-License-Identifier: MIT
// Thumbnail decodes of 12 MP stills at the sizes the browser asks for (88,
// 1024 and 1800 pixels: rows, grid and gallery on a 2x screen): the
// shrink-on-load path against a full decode and render. Each case runs in a
// child process of its own, so its peak memory is its own.
#include "pipeline/ImagePipeline.h"

#include "ImageFixtures.h"

#include <QUrl>
#include <QUuid>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace F = DorvTestFixtures;

constexpr int runs = 3;

struct Source {
    const char* name;
    const char* file;
    SourceKind kind;
    std::function<void(const std::filesystem::path&)> write;
};

SourceImage sourceOf(const std::filesystem::path& file, SourceKind kind)
{
    return SourceImage{QUuid::createUuid(),
                       QUrl::fromLocalFile(QString::fromStdString(file.string())),
                       0,
                       kind,
                       std::nullopt,
                       std::nullopt,
                       1};
}

// Runs `work` in a child; its best time in milliseconds over `runs` and its
// peak resident memory in MiB, or negative times when it failed.
std::pair<double, double> inChild(const std::function<double()>& work)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return {-1, 0};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        double best = -1;
        try {
            best = work();
        } catch (...) {
            best = -1;
        }
        [[maybe_unused]] const auto written = ::write(pipe[1], &best, sizeof best);
        ::_exit(0);
    }
    ::close(pipe[1]);
    double best = -1;
    if (::read(pipe[0], &best, sizeof best) != sizeof best)
        best = -1;
    ::close(pipe[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    return {best, double(usage.ru_maxrss) / 1024.0};
}

double bestOf(const std::function<void()>& once)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        once();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

} // namespace

int main()
{
    const char* base = std::getenv("TMPDIR");
    std::string folderPattern = std::string(base && *base ? base : "/tmp") + "/dorv-thumbnail-bench-XXXXXX";
    if (::mkdtemp(folderPattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path folder = folderPattern;
    const Source sources[] = {
        {"JPEG", "photo.jpg", SourceKind::still, [](auto& f) { F::writeJPEG(f, 4000, 3000); }},
        {"WebP", "photo.webp", SourceKind::still, [](auto& f) { F::writeWebPStill(f, 4000, 3000); }},
        {"HEIC", "photo.heic", SourceKind::still, [](auto& f) { F::writeHEIF(f, 4000, 3000, false); }},
        // A linear DNG: no colour filter blocks, so no half-size decode.
        {"RAW (linear DNG)", "photo.dng", SourceKind::raw, [](auto& f) { F::writeDNG(f, 4000, 3000); }},
    };
    // Fixtures are written in a child too: this process never starts libvips.
    inChild([&] {
        // Starts libvips for the writers.
        const F::TemporaryFolder started;
        for (const Source& source : sources)
            source.write(folder / source.file);
        return 0.0;
    });

    std::printf("Thumbnail decode, 12 MP (4000 x 3000) sources, best of %d, each case in its own process\n\n", runs);
    std::printf("| source | pixels | shrink-on-load ms | MiB | decode + render ms | MiB | speed-up |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Source& source : sources) {
        const SourceImage image = sourceOf(folder / source.file, source.kind);
        for (const qint64 pixels : {88, 1024, 1800}) {
            const auto shrunk = inChild([&] {
                const ImagePipeline pipeline;
                return bestOf([&] { pipeline.renderShrunkStill(image, pixels); });
            });
            const auto full = inChild([&] {
                const ImagePipeline pipeline;
                return bestOf([&] { pipeline.renderStill(pipeline.decodeStill(image), pixels, OutputScale::full()); });
            });
            std::printf("| %s | %lld | %.1f | %.0f | %.1f | %.0f | %.1fx |\n", source.name,
                        static_cast<long long>(pixels), shrunk.first, shrunk.second, full.first, full.second,
                        shrunk.first > 0 ? full.first / shrunk.first : 0.0);
            std::fflush(stdout);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
