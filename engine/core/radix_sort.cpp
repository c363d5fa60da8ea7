// SPDX-License-Identifier: MIT
#include "core/radix_sort.h"
#include "core/assertion.h"
#include "core/uninit_vector.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <optional>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

namespace dorv_core {

namespace {

// Large enough that counting a chunk outweighs its 256 counters.
constexpr std::size_t CHUNK = std::size_t{1} << 16;

using Counts = std::array<std::size_t, 256>;

// Each bucket's first position after a scatter by one byte (257 entries).
using Starts = std::array<std::size_t, 257>;

// Moves from[0, n) into `to` ordered by the byte at `shift`, stably, counted
// and scattered in parallel chunks; `counts` is scratch. Moves nothing and
// returns nothing when every key has the same byte there.
template <typename Key>
std::optional<Starts> scatter_by_byte(const Key* from, Key* to, std::size_t n, unsigned shift,
                                      std::vector<Counts>& counts)
{
    const std::size_t chunks = (n + CHUNK - 1) / CHUNK;
    counts.resize(chunks);
    const auto each_chunk = [&](auto&& body) {
        tbb::parallel_for(std::size_t{0}, chunks,
                          [&](std::size_t c) { body(c, c * CHUNK, std::min(n, (c + 1) * CHUNK)); });
    };
    each_chunk([&](std::size_t c, std::size_t begin, std::size_t end) {
        Counts& k = counts[c];
        k.fill(0);
        for (std::size_t i = begin; i < end; ++i)
            ++k[(from[i] >> shift) & 0xFFu];
    });
    // Every chunk's start in each bucket, in chunk order, which keeps equal
    // bytes in their current order.
    Starts first{};
    bool constant = false;
    for (std::size_t b = 0; b < 256; ++b) {
        std::size_t in_bucket = 0;
        for (std::size_t c = 0; c < chunks; ++c) {
            const std::size_t count = counts[c][b];
            counts[c][b] = first[b] + in_bucket;
            in_bucket += count;
        }
        if (in_bucket == n)
            constant = true;
        first[b + 1] = first[b] + in_bucket;
    }
    if (constant)
        return std::nullopt;
    each_chunk([&](std::size_t c, std::size_t begin, std::size_t end) {
        Counts& at = counts[c];
        for (std::size_t i = begin; i < end; ++i)
            to[at[(from[i] >> shift) & 0xFFu]++] = from[i];
    });
    return first;
}

// Sorts from[0, n) by its bytes below `bytes`, least significant first,
// the bytes set in `varying` only (every other byte is the same in all
// keys). `to` is the other buffer; returns whether the keys end up there.
template <typename Key> bool sort_low_bytes(Key* from, Key* to, std::size_t n, unsigned bytes, Key varying)
{
    std::vector<Counts> counts;
    bool swapped = false;
    for (unsigned shift = 0; shift < 8 * bytes; shift += 8) {
        if (((varying >> shift) & 0xFFu) == 0 || !scatter_by_byte(from, to, n, shift, counts))
            continue;
        std::swap(from, to);
        swapped = !swapped;
    }
    return swapped;
}

// The bits that differ between some two keys.
template <typename Key> Key varying_bits(std::span<const Key> keys)
{
    struct Bits {
        Key all = static_cast<Key>(~Key{0});
        Key any = 0;
    };
    const Bits bits = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, keys.size(), CHUNK), Bits{},
        [&](const tbb::blocked_range<std::size_t>& r, Bits b) {
            for (std::size_t i = r.begin(); i != r.end(); ++i) {
                b.all &= keys[i];
                b.any |= keys[i];
            }
            return b;
        },
        [](Bits x, Bits y) {
            return Bits{static_cast<Key>(x.all & y.all), static_cast<Key>(x.any | y.any)};
        });
    return bits.all ^ bits.any;
}

// The highest byte that varies splits the keys into up to 256 runs first;
// each run is then sorted on its own by the bytes below, small runs within
// the cache, large ones still in parallel chunks.
template <typename Key> void sort_bytes(std::span<Key> keys)
{
    const std::size_t n = keys.size();
    if (n < 2)
        return;
    const Key varying = varying_bits<Key>(keys);
    if (varying == 0)
        return;
    const unsigned top = (static_cast<unsigned>(std::bit_width(varying)) - 1) / 8;
    const unsigned shift = 8 * top;

    UninitVector<Key> other(n);
    std::vector<Counts> counts;
    // The top byte varies, so the keys always move.
    const std::optional<Starts> split = scatter_by_byte(keys.data(), other.data(), n, shift, counts);
    dorvlib::check(split.has_value(), "the highest varying byte splits the keys");
    const Starts& first = *split;
    tbb::parallel_for(std::size_t{0}, std::size_t{256}, [&](std::size_t b) {
        const std::size_t begin = first[b];
        const std::size_t len = first[b + 1] - begin;
        if (len == 0)
            return;
        if (!sort_low_bytes(other.data() + begin, keys.data() + begin, len, top, varying))
            std::copy_n(other.data() + begin, len, keys.data() + begin);
    });
}

} // namespace

void radix_sort(std::span<std::uint32_t> keys)
{
    sort_bytes(keys);
}

void radix_sort(std::span<std::uint64_t> keys)
{
    sort_bytes(keys);
}

KeyRuns key_runs(std::span<const std::uint32_t> keys)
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
    KeyRuns runs{UninitVector<std::uint32_t>(count), UninitVector<std::size_t>(count)};
    UninitVector<std::size_t> start(count + 1);
    start[count] = n;
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
        std::size_t r = first[c];
        for (std::size_t i = c * CHUNK; i < std::min(n, (c + 1) * CHUNK); ++i) {
            if (!starts_run(i))
                continue;
            runs.keys[r] = keys[i];
            start[r++] = i;
        }
    });
    tbb::parallel_for(std::size_t{0}, count, [&](std::size_t r) { runs.counts[r] = start[r + 1] - start[r]; });
    return runs;
}

} // namespace dorv_core
