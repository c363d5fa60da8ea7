// SPDX-License-Identifier: MIT
// Time of a 256-colour palette solve of photograph-like images, reported per
// megapixel. The images are synthetic: smooth lighting, textured regions,
// hard edges and sensor noise, so they have photographic colour statistics
// (hundreds of thousands of distinct colours) without shipping photos.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "solve/pnn_solve.h"

namespace {

// Builds one synthetic image before the timed loop, then times the palette solver on it. Each
// pixel takes its base colour from its position as a fraction of the image, so the scene keeps its
// layout at every size; the dark object, the lighting and the noise follow in that order. The
// generator starts from a fixed seed, so repeated runs of one binary solve the same pixels.
std::vector<std::uint32_t> photograph(std::uint32_t width, std::uint32_t height)
{
    std::mt19937_64 rng(42);
    std::normal_distribution<double> noise(0.0, 3.0);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
    // Clamps before rounding, because noise can push a channel past either end and a larger value
    // would spill into the next channel's bits: 258.4 becomes 255 and -2.1 becomes 0.
    const auto byte = [](double v) {
        return static_cast<std::uint32_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
    };
    for (std::uint32_t y = 0; y < height; ++y) {
        const double fy = static_cast<double>(y) / height;
        for (std::uint32_t x = 0; x < width; ++x) {
            const double fx = static_cast<double>(x) / width;
            // Sky above a horizon, textured ground below, a dark object.
            double r, g, b;
            if (fy < 0.45 + 0.05 * std::sin(fx * 9.0)) {
                r = 90 + 80 * fy + 30 * fx;
                g = 140 + 60 * fy;
                b = 220 - 40 * fy;
            } else {
                const double t = std::sin(fx * 180.0) * std::sin(fy * 140.0);
                r = 110 + 50 * t + 40 * fx;
                g = 95 + 35 * t + 30 * std::sin(fy * 20.0);
                b = 60 + 20 * t;
            }
            const double dx = fx - 0.7;
            const double dy = fy - 0.6;
            // The radius is 0.1 of each side, so at 4000 x 3000 this is an ellipse with half-axes
            // of 400 and 300 pixels.
            if (dx * dx + dy * dy < 0.01) {
                r *= 0.3;
                g *= 0.3;
                b *= 0.35;
            }
            const double light = 0.75 + 0.25 * std::cos((fx - 0.3) * 2.5);
            out[static_cast<std::size_t>(y) * width + x] = byte(r * light + noise(rng)) |
                                                           byte(g * light + noise(rng)) << 8 |
                                                           byte(b * light + noise(rng)) << 16 | 0xff000000u;
        }
    }
    return out;
}

void solve_256(benchmark::State& state)
{
    const auto megapixels = static_cast<std::uint32_t>(state.range(0));
    // 1 gives 1000 x 1000, 4 gives 2000 x 2000 and 12 gives 4000 x 3000; any other argument takes
    // the 4000 width.
    const std::uint32_t width = megapixels == 1 ? 1000 : megapixels == 4 ? 2000 : 4000;
    const std::uint32_t height = megapixels * 1'000'000 / width;
    const auto pixels = photograph(width, height);
    const dorvlib::solve::PnnSolve solver{};
    const std::size_t sizes[] = {256};
    std::size_t seeds = 0;
    double total_ms = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto result = solver.palettes_timed(pixels, width, height, sizes);
        benchmark::DoNotOptimize(result);
        // The clock is read before result is destroyed at the end of the body, so freeing it stays
        // out of this total.
        total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        seeds = result->seed_count;
    }
    state.counters["seeds"] = static_cast<double>(seeds);
    // 10 iterations taking 2400 ms in total at 12 megapixels report 20 ms per megapixel.
    state.counters["ms_per_MP"] = total_ms / static_cast<double>(state.iterations()) / megapixels;
}

} // namespace

BENCHMARK(solve_256)->Arg(1)->Arg(4)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
