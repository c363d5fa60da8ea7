// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstddef>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

namespace dorvlib::solve {

inline std::size_t pool_threads()
{
    const int t = oneapi::tbb::this_task_arena::max_concurrency();
    return t < 1 ? 1 : static_cast<std::size_t>(t);
}

// Calls f(begin, end) for consecutive chunks of `chunk` items covering 0..n,
// in parallel. Every chunk writes only its own items, so the split never
// shows in a result.
template <typename F> void for_chunks(std::size_t n, std::size_t chunk, F&& f)
{
    if (n == 0)
        return;
    chunk = std::max<std::size_t>(chunk, 1);
    const std::size_t count = (n + chunk - 1) / chunk;
    if (count == 1) {
        f(std::size_t{0}, n);
        return;
    }
    oneapi::tbb::parallel_for(
        oneapi::tbb::blocked_range<std::size_t>(0, count, 1),
        [&](const oneapi::tbb::blocked_range<std::size_t>& r) {
            for (std::size_t c = r.begin(); c != r.end(); ++c)
                f(c * chunk, std::min(n, (c + 1) * chunk));
        },
        oneapi::tbb::simple_partitioner{});
}

// Images up to this many pixels are encoded on the calling thread alone:
// their work is smaller than what waking and feeding the pool costs, and
// callers that run many of them at once already keep every core busy.
inline constexpr std::size_t SERIAL_PIXELS = 16384;

// Returns f(), run in a one-thread arena when `pixels` is at most
// SERIAL_PIXELS. Results never depend on the pool, only the time does.
template <typename F> auto serial_when_small(std::size_t pixels, F&& f)
{
    if (pixels > SERIAL_PIXELS)
        return f();
    oneapi::tbb::task_arena one(1);
    return one.execute(f);
}

// Calls f(i) for every i in 0..n, in parallel chunks of `chunk`.
template <typename F> void for_each_index(std::size_t n, std::size_t chunk, F&& f)
{
    for_chunks(n, chunk, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            f(i);
    });
}

} // namespace dorvlib::solve
