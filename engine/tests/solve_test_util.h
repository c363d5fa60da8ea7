// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include <oneapi/tbb/task_arena.h>

namespace solve_test {

// Runs f under pools of 1, 2 and 15 threads and returns the three results.
template <typename F> auto under_thread_counts(F&& f)
{
    std::vector<decltype(f())> out;
    for (int threads : {1, 2, 15}) {
        oneapi::tbb::task_arena arena(threads);
        arena.execute([&] { out.push_back(f()); });
    }
    return out;
}

// A smooth two-dimensional colour field with noise: many distinct colours,
// most of them repeated, like a photograph.
inline std::vector<std::uint32_t> photo_like(std::uint32_t width, std::uint32_t height, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int> noise(-6, 6);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto clamp = [](int v) { return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
            const int r = static_cast<int>(255 * x / (width > 1 ? width - 1 : 1)) + noise(rng);
            const int g = static_cast<int>(255 * y / (height > 1 ? height - 1 : 1)) + noise(rng);
            const int b = static_cast<int>((x * 7 + y * 3) % 256) / 2 + 64 + noise(rng);
            out[static_cast<std::size_t>(y) * width + x] = clamp(r) | clamp(g) << 8 | clamp(b) << 16 | 0xff000000u;
        }
    }
    return out;
}

} // namespace solve_test
