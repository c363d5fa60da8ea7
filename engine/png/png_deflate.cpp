// SPDX-License-Identifier: MIT
#include "png/png_deflate.h"

#include <libdeflate.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "core/assertion.h"
#include "solve/parallel.h"

namespace dorvlib::png {

namespace {

constexpr int MAX_LEVEL = 12;
// Row data per filtering task: enough to outweigh handing it to a thread.
constexpr std::size_t BAND_BYTES = std::size_t{1} << 16;

constexpr std::array<Strategy, 5> INDEXED_STRATEGIES{
    {{ADAPTIVE, 0}, {FIXED, FilterNone}, {FIXED, FilterSub}, {FIXED, FilterUp}, {FIXED, FilterPaeth}}};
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
    const int p = int{a} + int{b} - int{c};
    const int pa = std::abs(p - int{a});
    const int pb = std::abs(p - int{b});
    const int pc = std::abs(p - int{c});
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Writes the `n` bytes of `row` filtered with `type` to `out`; `prior` is
// the row above (all zeros for the first row). One loop per type, the first
// pixel apart, so no byte pays for a choice.
void filter_row(std::uint8_t type, const std::uint8_t* row, const std::uint8_t* prior, std::size_t n, std::size_t bpp,
                std::uint8_t* out)
{
    const std::size_t head = std::min(bpp, n);
    const auto minus = [](std::uint8_t x, int predicted) { return static_cast<std::uint8_t>(x - predicted); };
    switch (type) {
    case FilterNone:
        std::copy(row, row + n, out);
        break;
    case FilterSub:
        std::copy(row, row + head, out);
        for (std::size_t i = head; i < n; ++i)
            out[i] = minus(row[i], row[i - bpp]);
        break;
    case FilterUp:
        for (std::size_t i = 0; i < n; ++i)
            out[i] = minus(row[i], prior[i]);
        break;
    case FilterAverage:
        for (std::size_t i = 0; i < head; ++i)
            out[i] = minus(row[i], prior[i] / 2);
        for (std::size_t i = head; i < n; ++i)
            out[i] = minus(row[i], (int{row[i - bpp]} + int{prior[i]}) / 2);
        break;
    default:
        // With nothing to the left, Paeth predicts the byte above.
        for (std::size_t i = 0; i < head; ++i)
            out[i] = minus(row[i], prior[i]);
        for (std::size_t i = head; i < n; ++i)
            out[i] = minus(row[i], paeth(row[i - bpp], prior[i], prior[i - bpp]));
        break;
    }
}

std::uint64_t row_cost(const std::uint8_t* filtered, std::size_t n)
{
    std::uint64_t cost = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int v = static_cast<std::int8_t>(filtered[i]);
        cost += static_cast<std::uint64_t>(v < 0 ? -v : v);
    }
    return cost;
}

// Rows `begin` to `end` filtered into `out` (type byte, then the row).
void filter_band(std::span<const std::uint8_t> rows, std::size_t bytes_per_row, std::size_t bpp,
                 std::uint8_t strategy_kind, std::uint8_t filter, std::size_t begin, std::size_t end, std::uint8_t* out)
{
    const std::vector<std::uint8_t> zeros(bytes_per_row, 0);
    std::vector<std::uint8_t> trial;
    if (strategy_kind == ADAPTIVE)
        trial.resize(5 * bytes_per_row);
    for (std::size_t y = begin; y < end; ++y) {
        const std::uint8_t* row = rows.data() + y * bytes_per_row;
        const std::uint8_t* prior = y == 0 ? zeros.data() : row - bytes_per_row;
        std::uint8_t* dst = out + y * (bytes_per_row + 1);
        if (strategy_kind != ADAPTIVE) {
            dst[0] = filter;
            filter_row(filter, row, prior, bytes_per_row, bpp, dst + 1);
            continue;
        }
        std::uint8_t best = 0;
        std::uint64_t best_cost = 0;
        for (std::uint8_t type = 0; type < 5; ++type) {
            std::uint8_t* t = trial.data() + type * bytes_per_row;
            filter_row(type, row, prior, bytes_per_row, bpp, t);
            const auto cost = row_cost(t, bytes_per_row);
            if (type == 0 || cost < best_cost) {
                best = type;
                best_cost = cost;
            }
        }
        dst[0] = best;
        const std::uint8_t* chosen = trial.data() + best * bytes_per_row;
        std::copy(chosen, chosen + bytes_per_row, dst + 1);
    }
}

// Every row depends only on itself and the source row above, so bands of
// rows filter side by side.
std::vector<std::uint8_t> filter_rows(std::span<const std::uint8_t> rows, std::size_t bytes_per_row, std::size_t bpp,
                                      std::uint8_t strategy_kind, std::uint8_t filter)
{
    const std::size_t height = bytes_per_row == 0 ? 0 : rows.size() / bytes_per_row;
    std::vector<std::uint8_t> out(height * (bytes_per_row + 1));
    const std::size_t band = std::max<std::size_t>(1, BAND_BYTES / std::max<std::size_t>(bytes_per_row, 1));
    solve::for_chunks(height, band, [&](std::size_t begin, std::size_t end) {
        filter_band(rows, bytes_per_row, bpp, strategy_kind, filter, begin, end, out.data());
    });
    return out;
}

Compressor compressor_at(int level)
{
    check(level >= 0 && level <= MAX_LEVEL, "valid PNG level");
    Compressor compressor(libdeflate_alloc_compressor(level));
    check(compressor != nullptr, "libdeflate compressor allocation");
    return compressor;
}

// Filtered rows as one zlib stream; none when it does not fit the budget.
// The output depends only on the level and the input, never on what the
// compressor did before.
std::optional<Stream> compress(libdeflate_compressor* compressor, std::span<const std::uint8_t> filtered,
                               std::optional<std::uint64_t> budget)
{
    std::size_t capacity = libdeflate_zlib_compress_bound(compressor, filtered.size());
    if (budget && capacity >= *budget)
        capacity = static_cast<std::size_t>(*budget);

    Stream out(capacity);
    const std::size_t size =
        libdeflate_zlib_compress(compressor, filtered.data(), filtered.size(), out.data(), capacity);
    if (size == 0)
        return std::nullopt;
    out.resize(size);
    return out;
}

} // namespace

std::uint32_t bytes_per_pixel(ColorKind kind)
{
    switch (kind) {
    case ColorKind::Rgb:
        return 3;
    case ColorKind::Rgba:
        return 4;
    default:
        return 1;
    }
}

std::span<const Strategy> strategy_list(ColorKind kind)
{
    if (kind == ColorKind::Indexed)
        return INDEXED_STRATEGIES;
    return TRUECOLOR_STRATEGIES;
}

std::optional<Stream> deflate_strategy_at_level(std::span<const std::uint8_t> rows, std::size_t bytes_per_row,
                                                std::uint32_t bytes_per_pixel, std::uint8_t strategy_kind,
                                                std::uint8_t filter, int level, std::optional<std::uint64_t> budget)
{
    const Compressor compressor = compressor_at(level);
    return compress(compressor.get(), filter_rows(rows, bytes_per_row, bytes_per_pixel, strategy_kind, filter), budget);
}

std::optional<Stream> choose_deflate_at_level(std::span<const std::uint8_t> rows, std::size_t bytes_per_row,
                                              std::uint32_t bytes_per_pixel, ColorKind kind, int level,
                                              std::optional<std::uint64_t> budget)
{
    const auto list = strategy_list(kind);
    std::vector<std::optional<Stream>> results(list.size());
    // One compressor per thread that takes a trial: each fresh one faults in
    // and clears its tables, which on a small image costs about as much as
    // the compression itself.
    tbb::enumerable_thread_specific<Compressor> compressors([level] { return compressor_at(level); });
    const auto trial = [&](std::size_t i) {
        const auto filtered = filter_rows(rows, bytes_per_row, bytes_per_pixel, list[i].kind, list[i].filter);
        // Filtering may run other trials on this thread; compressing runs no
        // pool work, so no other trial takes this compressor while in use.
        results[i] = compress(compressors.local().get(), filtered, budget);
    };
    // The trials are independent and each owns its buffers, so they always
    // run side by side; the choice reads them in list order.
    tbb::parallel_for(std::size_t{0}, list.size(), trial);
    return choose_smallest(std::move(results));
}

std::optional<Stream> choose_smallest(std::vector<std::optional<Stream>> candidates)
{
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!candidates[i])
            continue;
        if (!best || candidates[i]->size() < candidates[*best]->size())
            best = i;
    }
    if (!best)
        return std::nullopt;
    return std::move(candidates[*best]);
}

} // namespace dorvlib::png
