// SPDX-License-Identifier: MIT
#include "core/radix_sort.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include <tbb/parallel_for.h>

namespace dorv_core {

namespace {

// Large enough that counting a chunk outweighs its 256 counters.
constexpr std::size_t CHUNK = std::size_t{1} << 16;

using Counts = std::array<std::size_t, 256>;

template <typename Key> void sort_bytes(std::vector<Key>& keys)
{
    const std::size_t n = keys.size();
    if (n < 2)
        return;
    const std::size_t chunks = (n + CHUNK - 1) / CHUNK;
    std::vector<Key> other(n);
    std::vector<Counts> counts(chunks);
    const auto each_chunk = [&](auto&& body) {
        tbb::parallel_for(std::size_t{0}, chunks,
                          [&](std::size_t c) { body(c, c * CHUNK, std::min(n, (c + 1) * CHUNK)); });
    };

    for (unsigned shift = 0; shift < 8 * sizeof(Key); shift += 8) {
        const Key* from = keys.data();
        Key* to = other.data();
        each_chunk([&](std::size_t c, std::size_t begin, std::size_t end) {
            Counts& k = counts[c];
            k.fill(0);
            for (std::size_t i = begin; i < end; ++i)
                ++k[(from[i] >> shift) & 0xFFu];
        });
        // Every chunk's start in each bucket, in chunk order, which keeps
        // equal bytes in their current order.
        std::size_t total = 0;
        bool constant = false;
        for (std::size_t b = 0; b < 256; ++b) {
            std::size_t in_bucket = 0;
            for (std::size_t c = 0; c < chunks; ++c) {
                const std::size_t count = counts[c][b];
                counts[c][b] = total + in_bucket;
                in_bucket += count;
            }
            if (in_bucket == n)
                constant = true;
            total += in_bucket;
        }
        if (constant)
            continue;
        each_chunk([&](std::size_t c, std::size_t begin, std::size_t end) {
            Counts& at = counts[c];
            for (std::size_t i = begin; i < end; ++i)
                to[at[(from[i] >> shift) & 0xFFu]++] = from[i];
        });
        keys.swap(other);
    }
}

} // namespace

void radix_sort(std::vector<std::uint32_t>& keys)
{
    sort_bytes(keys);
}

void radix_sort(std::vector<std::uint64_t>& keys)
{
    sort_bytes(keys);
}

std::vector<std::pair<std::uint32_t, std::size_t>> key_runs(std::span<const std::uint32_t> keys)
{
    const std::size_t n = keys.size();
    const std::size_t chunks = (n + CHUNK - 1) / CHUNK;
    const auto starts_run = [&](std::size_t i) { return i == 0 || keys[i] != keys[i - 1]; };
    // Runs starting in each chunk, then where each chunk's runs go.
    std::vector<std::size_t> first(chunks + 1, 0);
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
        std::size_t count = 0;
        for (std::size_t i = c * CHUNK; i < std::min(n, (c + 1) * CHUNK); ++i)
            count += starts_run(i);
        first[c + 1] = count;
    });
    for (std::size_t c = 0; c < chunks; ++c)
        first[c + 1] += first[c];
    const std::size_t count = first[chunks];
    std::vector<std::pair<std::uint32_t, std::size_t>> runs(count);
    std::vector<std::size_t> start(count + 1, n);
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
        std::size_t r = first[c];
        for (std::size_t i = c * CHUNK; i < std::min(n, (c + 1) * CHUNK); ++i) {
            if (!starts_run(i))
                continue;
            runs[r].first = keys[i];
            start[r++] = i;
        }
    });
    tbb::parallel_for(std::size_t{0}, count, [&](std::size_t r) { runs[r].second = start[r + 1] - start[r]; });
    return runs;
}

} // namespace dorv_core
