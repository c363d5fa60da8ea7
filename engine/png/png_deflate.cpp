// SPDX-License-Identifier: MIT
#include "png/png_deflate.h"

#include <libdeflate.h>
#include <tbb/parallel_for.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "core/assertion.h"

namespace dorvlib::png {

namespace {

// Searches for the smallest compressed form of PNG rows by trying a fixed list of filter
// strategies and keeping the shortest stream. Each trial filters the rows into its own buffer,
// compresses them with its own compressor and stores the result in its own slot, so trials can run
// in parallel without locks. The winner is picked afterwards in list order, so thread timing does
// not affect it. A trial that does not fit the budget leaves its slot empty, and the search
// returns nothing only when all slots are empty.
constexpr std::size_t PARALLEL_ROW_BYTES = 0x3FFFF;
constexpr int MAX_LEVEL = 12;

// Order matters here, since choose_smallest keeps the earlier of two equally long streams. The
// filter paired with ADAPTIVE is ignored, because filter_rows then picks one for each row.
constexpr std::array<Strategy, 5> INDEXED_STRATEGIES{{
    {ADAPTIVE, 0}, {FIXED, FilterNone}, {FIXED, FilterSub}, {FIXED, FilterUp}, {FIXED, FilterPaeth}}};
constexpr std::array<Strategy, 6> TRUECOLOR_STRATEGIES{{{ADAPTIVE, 0},
                                                        {FIXED, FilterNone},
                                                        {FIXED, FilterSub},
                                                        {FIXED, FilterUp},
                                                        {FIXED, FilterAverage},
                                                        {FIXED, FilterPaeth}}};

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorFree>;

std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c)
{
    // The estimate is left plus above minus upper left, in int because it can run from -255 to
    // 510. For 10, 20 and 12 it is 18, with distances 8, 2 and 6, so the byte above wins. Ties go
    // to a, then b, then c; a decoder repeats this choice, so the order cannot change.
    const int p = int{a} + int{b} - int{c};
    const int pa = std::abs(p - int{a});
    const int pb = std::abs(p - int{b});
    const int pc = std::abs(p - int{c});
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Writes `row` filtered with `type` to `out`; `prior` is the row above (all
// zeros for the first row).
void filter_row(std::uint8_t type, std::span<const std::uint8_t> row, std::span<const std::uint8_t> prior,
                std::size_t bpp, std::uint8_t* out)
{
    const std::size_t n = row.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t x = row[i];
        // Neighbours are the unfiltered bytes, which a decoder has already restored when it
        // reaches this position. Those left of the first pixel count as 0.
        const std::uint8_t a = i >= bpp ? row[i - bpp] : 0;
        const std::uint8_t b = prior[i];
        const std::uint8_t c = i >= bpp ? prior[i - bpp] : 0;
        std::uint8_t predicted = 0;
        switch (type) {
        case FilterNone: predicted = 0; break;
        case FilterSub: predicted = a; break;
        case FilterUp: predicted = b; break;
        case FilterAverage: predicted = static_cast<std::uint8_t>((int{a} + int{b}) / 2); break;
        default: predicted = paeth(a, b, c); break;
        }
        // The difference wraps modulo 256: 5 predicted as 10 is stored as 251, and adding 10 back
        // gives 5.
        out[i] = static_cast<std::uint8_t>(x - predicted);
    }
}

std::uint64_t row_cost(std::span<const std::uint8_t> filtered)
{
    std::uint64_t cost = 0;
    // Bytes count as signed distances from zero, so 251 costs 5, not 251. A low sum is a cheap
    // hint that the row will compress well.
    for (const auto v : filtered) cost += static_cast<std::uint64_t>(std::abs(int{static_cast<std::int8_t>(v)}));
    return cost;
}

std::vector<std::uint8_t> filter_rows(std::span<const std::uint8_t> rows, std::size_t bytes_per_row,
                                      std::size_t bpp, std::uint8_t strategy_kind, std::uint8_t filter)
{
    const std::size_t height = bytes_per_row == 0 ? 0 : rows.size() / bytes_per_row;
    // Each output row is one byte longer than its source, to hold the filter type in front.
    std::vector<std::uint8_t> out(height * (bytes_per_row + 1));
    const std::vector<std::uint8_t> zeros(bytes_per_row, 0);
    std::array<std::vector<std::uint8_t>, 5> trial;
    if (strategy_kind == ADAPTIVE)
        for (auto& t : trial) t.resize(bytes_per_row);

    for (std::size_t y = 0; y < height; ++y) {
        const auto row = rows.subspan(y * bytes_per_row, bytes_per_row);
        const auto prior = y == 0 ? std::span<const std::uint8_t>(zeros) : rows.subspan((y - 1) * bytes_per_row, bytes_per_row);
        std::uint8_t* dst = out.data() + y * (bytes_per_row + 1);
        if (strategy_kind != ADAPTIVE) {
            dst[0] = filter;
            filter_row(filter, row, prior, bpp, dst + 1);
            continue;
        }
        std::uint8_t best = 0;
        std::uint64_t best_cost = 0;
        for (std::uint8_t type = 0; type < 5; ++type) {
            filter_row(type, row, prior, bpp, trial[type].data());
            const auto cost = row_cost(trial[type]);
            // Type 0 sets the first cost, and the strict comparison leaves ties with the lower
            // type.
            if (type == 0 || cost < best_cost) {
                best = type;
                best_cost = cost;
            }
        }
        dst[0] = best;
        std::copy(trial[best].begin(), trial[best].end(), dst + 1);
    }
    return out;
}

} // namespace

std::uint32_t bytes_per_pixel(ColorKind kind)
{
    switch (kind) {
    case ColorKind::Rgb: return 3;
    case ColorKind::Rgba: return 4;
    default: return 1;
    }
}

std::span<const Strategy> strategy_list(ColorKind kind)
{
    if (kind == ColorKind::Indexed) return INDEXED_STRATEGIES;
    return TRUECOLOR_STRATEGIES;
}

std::optional<Stream> deflate_strategy_at_level(std::span<const std::uint8_t> rows, std::size_t bytes_per_row,
                                                std::uint32_t bytes_per_pixel, std::uint8_t strategy_kind,
                                                std::uint8_t filter, int level,
                                                std::optional<std::uint64_t> budget)
{
    check(level >= 0 && level <= MAX_LEVEL, "valid PNG level");
    const auto filtered = filter_rows(rows, bytes_per_row, bytes_per_pixel, strategy_kind, filter);

    const Compressor compressor(libdeflate_alloc_compressor(level));
    check(compressor != nullptr, "libdeflate compressor allocation");
    std::size_t capacity = libdeflate_zlib_compress_bound(compressor.get(), filtered.size());
    // The buffer size enforces the budget, as libdeflate returns 0 when the stream does not fit.
    // With a budget of 1000, a stream of 1000 bytes passes and one of 1001 gives nullopt.
    if (budget && capacity >= *budget) capacity = static_cast<std::size_t>(*budget);

    Stream out(capacity);
    const std::size_t size =
        libdeflate_zlib_compress(compressor.get(), filtered.data(), filtered.size(), out.data(), capacity);
    if (size == 0) return std::nullopt;
    out.resize(size);
    return out;
}

std::optional<Stream> choose_deflate_at_level(std::span<const std::uint8_t> rows, std::size_t bytes_per_row,
                                              std::uint32_t bytes_per_pixel, ColorKind kind, int level,
                                              std::optional<std::uint64_t> budget)
{
    const auto list = strategy_list(kind);
    // All slots exist before any trial starts, so parallel trials never resize the vector.
    std::vector<std::optional<Stream>> results(list.size());
    const auto trial = [&](std::size_t i) {
        results[i] = deflate_strategy_at_level(rows, bytes_per_row, bytes_per_pixel, list[i].kind,
                                               list[i].filter, level, budget);
    };
    // Both branches run the same trials, so this choice affects speed and peak memory, not the
    // result.
    const bool parallel =
        rows.size() > PARALLEL_ROW_BYTES || (kind == ColorKind::Indexed && level == 10 && !budget);
    if (parallel) {
        tbb::parallel_for(std::size_t{0}, list.size(), trial);
    } else {
        for (std::size_t i = 0; i < list.size(); ++i) trial(i);
    }
    return choose_smallest(std::move(results));
}

std::optional<Stream> choose_smallest(std::vector<std::optional<Stream>> candidates)
{
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!candidates[i]) continue;
        // The index is kept instead of a copy, so the winning stream can be moved out at the end.
        if (!best || candidates[i]->size() < candidates[*best]->size()) best = i;
    }
    if (!best) return std::nullopt;
    return std::move(candidates[*best]);
}

} // namespace dorvlib::png
