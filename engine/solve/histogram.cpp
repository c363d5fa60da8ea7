// SPDX-License-Identifier: MIT
#include "solve/histogram.h"

#include <algorithm>
#include <array>
#include <bit>

#include <oneapi/tbb/parallel_sort.h>

#include "core/color.h"
#include "core/radix_sort.h"
#include "core/uninit_vector.h"
#include "solve/parallel.h"
#include "solve/total_order.h"

namespace dorvlib::solve::histogram {

namespace {

// No masked key can equal this value as long as the mask drops at least one bit.
constexpr std::uint32_t TRANSPARENT_BUCKET = 0xFFFFFFFFu;
// A power of two; the constructor and grow only double it, which keeps `size - 1` usable as an
// index mask.
constexpr std::size_t MIN_TABLE = 16;
// Pixels per task when taking their keys.
constexpr std::size_t KEY_CHUNK = std::size_t{1} << 16;
// Tail colours per task when marking bucket splits.
constexpr std::size_t MARK_CHUNK = std::size_t{1} << 15;

std::uint32_t bucket_key(std::uint32_t key, std::uint32_t mask)
{
    // Key 0 gets a bucket of its own. Otherwise a key such as 0x01000000, which a 7-bit mask turns
    // into 0, would be pooled with it.
    return key == 0 ? TRANSPARENT_BUCKET : key & mask;
}

std::uint32_t uniform_mask(unsigned bits)
{
    // For 3 bits the byte is 0xE0 and the mask 0xE0E0E0E0.
    const std::uint32_t byte = (0xFFu << (8 - bits)) & 0xFFu;
    return byte * 0x01010101u;
}

// Number of distinct bucket keys of the entries, or limit + 1 as soon as
// it passes the limit.
std::size_t distinct_buckets(std::span<const Entry> entries, std::uint32_t mask, std::size_t limit)
{
    // Counting stops at limit + 1 keys, so the table never needs room for more.
    ColorMap set(std::min(entries.size(), limit + 1));
    for (const auto& e : entries) {
        if (set.insert(bucket_key(e.first, mask)) && set.size() > limit)
            return limit + 1;
    }
    return set.size();
}

bool heavier(const Entry& x, const Entry& y)
{
    // Swapping the arguments puts the larger weight first; equal weights fall back to the lower
    // key, which leaves no ties among distinct keys.
    if (!total_equal(x.second, y.second))
        return total_less(y.second, x.second);
    return x.first < y.first;
}

// The order of `heavier` for counted entries (whole-number weights below
// 2^32): the inverted count above the key in one word sorts the same way.
void sort_counts_heaviest_first(std::vector<Entry>& entries)
{
    dorv_core::UninitVector<std::uint64_t> packed(entries.size());
    for_each_index(entries.size(), KEY_CHUNK, [&](std::size_t i) {
        const auto count = static_cast<std::uint32_t>(entries[i].second);
        // Counts 5 and 3 invert to 0xFFFFFFFA and 0xFFFFFFFC, so an ascending sort puts 5 first;
        // equal counts are ordered by the key in the low half.
        packed[i] = std::uint64_t{~count} << 32 | entries[i].first;
    });
    dorv_core::radix_sort(packed);
    for_each_index(entries.size(), KEY_CHUNK, [&](std::size_t i) {
        const auto count = ~static_cast<std::uint32_t>(packed[i] >> 32);
        entries[i] = {static_cast<std::uint32_t>(packed[i]), static_cast<double>(count)};
    });
}

// The entries grouped by bucket: bucket b holds the entries at positions
// entry(first[b]) .. entry(first[b] + runs.counts[b] - 1), in their given
// order; the buckets in ascending key order.
struct Buckets {
    // Each word holds the bucket key in its high half and the entry's position in its low half.
    dorv_core::UninitVector<std::uint64_t> order;
    dorv_core::KeyRuns runs;
    std::vector<std::size_t> first;

    std::size_t size() const { return first.size(); }
    // The narrowing cast drops the bucket key and leaves the position.
    std::uint32_t entry(std::size_t j) const { return static_cast<std::uint32_t>(order[j]); }
};

// Each entry's bucket key above its position, sorted. Positions fit in 32
// bits: there are at most 2^32 distinct keys.
Buckets bucketed(std::span<const Entry> entries, std::uint32_t mask)
{
    const std::size_t n = entries.size();
    Buckets out;
    out.order.resize(n);
    for_each_index(n, KEY_CHUNK,
                   [&](std::size_t i) { out.order[i] = std::uint64_t{bucket_key(entries[i].first, mask)} << 32 | i; });
    // With the position in the low half, entries of one bucket keep their given order, which
    // accumulate relies on for repeatable sums.
    dorv_core::radix_sort(out.order);
    dorv_core::UninitVector<std::uint32_t> keys(n);
    for_each_index(n, KEY_CHUNK, [&](std::size_t j) { keys[j] = static_cast<std::uint32_t>(out.order[j] >> 32); });
    out.runs = dorv_core::key_runs(keys);
    out.first.assign(out.runs.keys.size(), 0);
    // A running sum of the counts: runs of 3, 1 and 4 start at 0, 3 and 4.
    for (std::size_t b = 1; b < out.first.size(); ++b)
        out.first[b] = out.first[b - 1] + out.runs.counts[b - 1];
    return out;
}

// Bits kept per channel (byte order red, green, blue, alpha) after trying
// one more bit on green, red, blue and alpha in turn while the buckets fit.
std::array<unsigned, 4> refine_channels(std::span<const Entry> tail, unsigned start_bits, std::size_t budget)
{
    std::array<unsigned, 4> bits{start_bits, start_bits, start_bits, start_bits};
    const std::uint32_t mask = uniform_mask(start_bits);

    // Dense bucket id per tail entry, kept up to date as buckets split; the
    // numbering never shows, only which entries share a bucket.
    std::vector<std::uint32_t> ids(tail.size());
    std::size_t buckets = 0;
    {
        const Buckets start = bucketed(tail, mask);
        buckets = start.size();
        // Each entry belongs to exactly one bucket, so the parallel writes to ids never meet.
        for_each_index(buckets, 64, [&](std::size_t b) {
            for (std::size_t j = start.first[b]; j < start.first[b] + start.runs.counts[b]; ++j)
                ids[start.entry(j)] = static_cast<std::uint32_t>(b);
        });
    }

    std::array<bool, 4> enabled{true, true, true, true};
    constexpr std::array<unsigned, 4> ORDER{1, 0, 2, 3};
    std::vector<std::uint64_t> zero;
    std::vector<std::uint64_t> one;
    std::vector<std::uint32_t> split_id;
    // Terminates because each visit to an enabled channel either adds a bit, up to 8, or switches
    // the channel off for good.
    while (enabled[0] || enabled[1] || enabled[2] || enabled[3]) {
        for (const unsigned c : ORDER) {
            if (!enabled[c])
                continue;
            if (bits[c] >= 8) {
                enabled[c] = false;
                continue;
            }
            // Selects the highest bit the channel does not keep yet: green (c = 1) with 5 bits
            // kept gives 8 + 2 = 10, which is bit 2 of the green byte.
            const unsigned shift = 8 * c + (7 - bits[c]);
            const auto bit_one = [&](std::size_t i) {
                return tail[i].first != 0 && ((tail[i].first >> shift) & 1u) != 0;
            };
            const std::size_t words = (buckets + 63) / 64;
            zero.assign(words, 0);
            one.assign(words, 0);
            // Which buckets hold a colour with the bit clear and which one
            // with it set: marked per chunk, then joined (the join is an OR,
            // so the split never shows).
            const std::size_t chunks = (tail.size() + MARK_CHUNK - 1) / MARK_CHUNK;
            std::vector<std::vector<std::uint64_t>> marks(chunks);
            for_chunks(tail.size(), MARK_CHUNK, [&](std::size_t begin, std::size_t end) {
                // The first half of m marks buckets seen with the bit clear, the second half those
                // seen with it set.
                std::vector<std::uint64_t> m(2 * words, 0);
                for (std::size_t i = begin; i < end; ++i)
                    m[(bit_one(i) ? words : 0) + ids[i] / 64] |= std::uint64_t{1} << (ids[i] % 64);
                // Each chunk stores into its own slot, so no lock is needed.
                marks[begin / MARK_CHUNK] = std::move(m);
            });
            for (const auto& m : marks)
                for (std::size_t w = 0; w < words; ++w) {
                    zero[w] |= m[w];
                    one[w] |= m[words + w];
                }
            std::size_t splits = 0;
            // A bucket splits only if it is marked in both sets, and each split adds exactly one
            // bucket.
            for (std::size_t w = 0; w < words; ++w)
                splits += std::popcount(zero[w] & one[w]);
            // Decided before any id changes, so a rejected bit leaves nothing to undo. With 4,000
            // buckets, 120 splits and a budget of 4,096, the total of 4,120 is refused.
            if (splits == 0 || buckets + splits > budget) {
                enabled[c] = false;
                continue;
            }
            // Buckets that split hand their bit-one colours to a new id.
            split_id.assign(buckets, 0);
            // New ids start after the existing ones and so are never 0 when there are entries,
            // which frees 0 in split_id to mean that the bucket stays whole.
            std::size_t next = buckets;
            for (std::size_t b = 0; b < buckets; ++b) {
                const std::uint64_t m = std::uint64_t{1} << (b % 64);
                if ((zero[b / 64] & m) && (one[b / 64] & m))
                    split_id[b] = static_cast<std::uint32_t>(next++);
            }
            // Bit-zero colours keep the old id. Each entry is visited once, so ids[i] is still an
            // old id when it indexes split_id.
            for_chunks(tail.size(), MARK_CHUNK, [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i)
                    if (bit_one(i) && split_id[ids[i]] != 0)
                        ids[i] = split_id[ids[i]];
            });
            buckets = next;
            ++bits[c];
        }
    }
    return bits;
}

std::uint32_t channel_mask(const std::array<unsigned, 4>& bits)
{
    std::uint32_t mask = 0;
    // Bits {5, 6, 5, 4} give the bytes F8, FC, F8, F0 from red up to alpha, so the mask is
    // 0xF0F8FCF8.
    for (unsigned c = 0; c < 4; ++c)
        mask |= ((0xFFu << (8 - bits[c])) & 0xFFu) << (8 * c);
    return mask;
}

std::size_t budget_for(std::size_t distinct, std::optional<std::size_t> target)
{
    // A given target is used as it stands, without the limits below.
    if (target)
        return *target;
    if (distinct < 32)
        return 8192;
    // Powers of two clamped to this range leave just two results: 100,000 colours give 6,250 and
    // so 8,192; 200,000 give 12,500 and so 16,384.
    return std::clamp<std::size_t>(std::bit_ceil(distinct / 16), 8192, 16384);
}

} // namespace

ColorMap::ColorMap(std::size_t expected)
{
    std::size_t capacity = MIN_TABLE;
    // Leaves at least half of the table empty at the expected size: 100 keys get 256 slots.
    while (capacity < expected * 2)
        capacity *= 2;
    keys_.assign(capacity, SPARE_KEY);
    values_.assign(capacity, 0.0);
    // 64 minus the base-2 logarithm of the capacity, so 256 slots give 56; a 64-bit value shifted
    // right by it falls in 0..255.
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
}

// Finds the value of a key, adding it with 0 when new. The reference points into storage that a
// later call may replace through grow, so use it before calling again.
double& ColorMap::slot(std::uint32_t key, bool& inserted)
{
    inserted = false;
    // SPARE_KEY marks empty slots in the table, so a colour with that very key is held in separate
    // fields and counted in size_ but not in table_size_.
    if (key == SPARE_KEY) {
        if (!has_spare_) {
            has_spare_ = true;
            inserted = true;
            ++size_;
        }
        return spare_value_;
    }
    // Growing before the probe keeps empty slots available, without which the loop below could run
    // forever on an absent key. A 16-slot table takes its eighth key and grows on the next table
    // lookup.
    if ((table_size_ + 1) * 2 > keys_.size())
        grow();
    const std::size_t mask = keys_.size() - 1;
    std::size_t i = slot_of(key);
    while (keys_[i] != key) {
        if (keys_[i] == SPARE_KEY) {
            keys_[i] = key;
            values_[i] = 0.0;
            ++table_size_;
            ++size_;
            inserted = true;
            break;
        }
        i = (i + 1) & mask;
    }
    return values_[i];
}

void ColorMap::add(std::uint32_t key, double weight)
{
    bool inserted = false;
    slot(key, inserted) += weight;
}

bool ColorMap::insert(std::uint32_t key)
{
    bool inserted = false;
    slot(key, inserted);
    return inserted;
}

void ColorMap::grow()
{
    std::vector<std::uint32_t> old_keys(keys_.size() * 2, SPARE_KEY);
    std::vector<double> old_values(keys_.size() * 2, 0.0);
    // After the swaps the members hold the larger empty arrays and the locals the former contents.
    old_keys.swap(keys_);
    old_values.swap(values_);
    // Doubling the capacity adds one index bit; the shift must match before the keys are placed
    // again.
    shift_ -= 1;
    const std::size_t mask = keys_.size() - 1;
    for (std::size_t j = 0; j < old_keys.size(); ++j) {
        if (old_keys[j] == SPARE_KEY)
            continue;
        std::size_t i = slot_of(old_keys[j]);
        // Former keys are distinct, so looking for an empty slot is enough and no equality test is
        // needed.
        while (keys_[i] != SPARE_KEY)
            i = (i + 1) & mask;
        keys_[i] = old_keys[j];
        values_[i] = old_values[j];
    }
}

std::vector<Entry> ColorMap::entries() const
{
    std::vector<Entry> out;
    out.reserve(size_);
    for_each([&](std::uint32_t key, double value) { out.emplace_back(key, value); });
    return out;
}

std::vector<Entry> counted_with(std::span<const std::uint32_t> pixels, double weight)
{
    const std::size_t n = pixels.size();
    dorv_core::UninitVector<std::uint32_t> keys(n);
    for_chunks(n, KEY_CHUNK, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            keys[i] = color_key(pixels[i]);
    });
    // Sorted, every key is one run and its length its count: whole numbers,
    // exact in a double, with the weight applied once.
    dorv_core::radix_sort(keys);
    const auto runs = dorv_core::key_runs(keys);
    std::vector<Entry> out(runs.keys.size());
    for_chunks(out.size(), KEY_CHUNK, [&](std::size_t begin, std::size_t end) {
        // Entries come out in ascending key order, one per run; a run of 12 with weight 0.5
        // becomes 6.0.
        for (std::size_t r = begin; r < end; ++r)
            out[r] = {runs.keys[r], static_cast<double>(runs.counts[r]) * weight};
    });
    return out;
}

std::vector<Seed> exact_seeds(std::span<const Entry> entries)
{
    const auto lut = dorv_core::color::srgb_lut_f64();
    std::vector<Seed> out(entries.size());
    for_each_index(entries.size(), 1024, [&](std::size_t i) {
        // Seed i belongs to entry i, so the caller's order carries over to the seeds.
        out[i] = Seed{dorv_core::feature::rgba8_to_feature_f64(entries[i].first, lut), entries[i].second};
    });
    return out;
}

std::vector<Seed> accumulate(std::span<const Entry> entries, std::uint32_t mask)
{
    // Every bucket sums the same terms in the same order as one walk of the
    // entries would, while the buckets are summed in parallel.
    const Buckets buckets = bucketed(entries, mask);
    const auto lut = dorv_core::color::srgb_lut_f64();
    std::vector<Seed> out(buckets.size());
    for_each_index(buckets.size(), 64, [&](std::size_t b) {
        // Floating-point sums depend on their order, so each bucket is summed by a single task
        // from start to end.
        FeatureF64 sum{};
        double weight = 0.0;
        for (std::size_t j = buckets.first[b]; j < buckets.first[b] + buckets.runs.counts[b]; ++j) {
            const Entry& e = entries[buckets.entry(j)];
            const FeatureF64 f = dorv_core::feature::rgba8_to_feature_f64(e.first, lut);
            for (int c = 0; c < 6; ++c)
                sum[c] += e.second * f[c];
            weight += e.second;
        }
        // Turns the sum into a weighted mean: values 0.2 and 0.6 with weights 3 and 1 give 1.2 / 4
        // = 0.3.
        for (int c = 0; c < 6; ++c)
            out[b].feature[c] = sum[c] / weight;
        out[b].weight = weight;
    });
    return out;
}

// Counts the colours and, if they fit the budget, returns one seed for each. Otherwise the
// heaviest colours keep seeds of their own and the rest are pooled into buckets under a channel
// mask, each bucket giving one mean seed.
SeedSet seeds(std::span<const std::uint32_t> pixels, std::optional<std::span<const float>> weights,
              std::optional<std::size_t> target, bool fine_seeds, std::uint8_t bucket_mode)
{
    SeedSet out;
    std::vector<Entry> entries;
    if (weights) {
        ColorMap counts(std::min<std::size_t>(pixels.size(), 1u << 16));
        // Reads one weight per pixel, so `weights` must be at least as long as `pixels`. The walk
        // is serial because the map is shared.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            counts.add(color_key(pixels[i]), static_cast<double>((*weights)[i]));
        entries = counts.entries();
    } else {
        entries = counted_with(pixels, 1.0);
        // Copied while the entries are still in ascending key order, before the sort by weight
        // below; the weighted path leaves `colours` unset.
        std::vector<std::uint32_t> colours(entries.size());
        for_each_index(entries.size(), KEY_CHUNK, [&](std::size_t i) { colours[i] = entries[i].first; });
        out.colours = std::move(colours);
    }
    const std::size_t o = entries.size();
    const std::size_t budget = budget_for(o, target);

    const auto by_key = [](const Entry& x, const Entry& y) { return x.first < y.first; };
    // Keys are distinct, so every order here is total and a parallel sort
    // gives the one result.
    if (o <= budget) {
        oneapi::tbb::parallel_sort(entries.begin(), entries.end(), by_key);
        out.seeds = exact_seeds(entries);
        std::vector<std::uint32_t> exact(o);
        for (std::size_t i = 0; i < o; ++i)
            exact[i] = entries[i].first;
        out.exact = std::move(exact);
        return out;
    }

    if (fine_seeds) {
        // Sorts a copy, leaving `entries` free to be ordered by weight.
        std::vector<Entry> sorted = entries;
        oneapi::tbb::parallel_sort(sorted.begin(), sorted.end(), by_key);
        out.fine = exact_seeds(sorted);
    }
    // Packing needs whole counts below 2^32, which holds only without weights and with a pixel
    // count that fits 32 bits.
    if (!weights && pixels.size() <= UINT32_MAX)
        sort_counts_heaviest_first(entries);
    else
        oneapi::tbb::parallel_sort(entries.begin(), entries.end(), heavier);

    // Half the budget goes to exact seeds: 8,192 gives a head of 4,096 and leaves 4,096 for
    // buckets.
    std::size_t head = std::min(o, budget / 2);
    const std::size_t tail_budget = budget - head;
    const std::span<const Entry> all(entries);

    // Stays at 1 when even the coarsest mask gives too many buckets.
    unsigned v = 1;
    // Tries the finest mask first and stops at the first that fits; an overfull count comes back
    // as tail_budget + 1 and fails the test.
    for (unsigned bits = 7; bits >= 1; --bits) {
        if (distinct_buckets(all.subspan(head), uniform_mask(bits), tail_budget) <= tail_budget) {
            v = bits;
            break;
        }
    }
    std::uint32_t mask = uniform_mask(v);
    // Refinement starts from the mask just chosen and sees the same tail, so its bucket count
    // starts from the one measured above.
    if (bucket_mode & 1u)
        mask = channel_mask(refine_channels(all.subspan(head), v, tail_budget));
    if (bucket_mode > 1) {
        // Buckets the tail did not use go to the head: with a budget of 8,192 and k = 3,000, the
        // head grows to 5,192. Taking colours out of the tail cannot add buckets, so the total
        // stays within the budget.
        const std::size_t k = distinct_buckets(all.subspan(head), mask, tail_budget);
        if (k <= tail_budget)
            head = std::min(o, budget - k);
    }

    // Exact seeds come first, heaviest first, followed by the pooled ones in ascending bucket key
    // order.
    out.seeds = exact_seeds(all.first(head));
    const std::vector<Seed> pooled = accumulate(all.subspan(head), mask);
    out.seeds.insert(out.seeds.end(), pooled.begin(), pooled.end());
    return out;
}

} // namespace dorvlib::solve::histogram
