// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/feature.h"

namespace dorvlib::solve::histogram {

using dorv_core::feature::FeatureF64;

// One weighted point of the solver: a colour's 64-bit composite feature (or
// the weight-average of a bucket's features) and the weight it stands for.
struct Seed {
    FeatureF64 feature{};
    double weight = 0.0;
    bool operator==(const Seed&) const = default;
};

struct SeedSet {
    std::vector<Seed> seeds;
    // Present exactly when every distinct colour has its own seed; the
    // colours in seed order (ascending word).
    std::optional<std::vector<std::uint32_t>> exact;
    // One seed per distinct colour in ascending word order; only when fine
    // seeds were asked for and the colours did not fit the budget.
    std::optional<std::vector<Seed>> fine;
    // Every distinct colour key, ascending; present when the colours were
    // counted by sorting the keys (no importance weights), so that a remap
    // of the same pixels need not sort them again.
    std::optional<std::vector<std::uint32_t>> colours;
};

// Colour key and its weight.
using Entry = std::pair<std::uint32_t, double>;

struct ColorHasher {
    std::uint64_t operator()(std::uint32_t key) const
    {
        return static_cast<std::uint64_t>(key) * 0x517CC1B727220A95ull;
    }
};

// Open-addressing map from a 32-bit colour key to a 64-bit weight, probed
// linearly from the top bits of ColorHasher's product. Iteration order is
// the slot order and never reaches a result: callers sort what they take.
class ColorMap {
public:
    explicit ColorMap(std::size_t expected = 0);

    void add(std::uint32_t key, double weight);
    // The weight of `key`, inserted as 0 when absent (then `inserted` is set).
    double& slot(std::uint32_t key, bool& inserted);
    // Inserts the key with weight 0 when absent; true when it was new.
    bool insert(std::uint32_t key);
    std::size_t size() const { return size_; }
    std::vector<Entry> entries() const;

    template <typename F> void for_each(F&& f) const
    {
        if (has_spare_)
            f(SPARE_KEY, spare_value_);
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i] != SPARE_KEY)
                f(keys_[i], values_[i]);
    }

private:
    // The slot marker; the key itself, should it occur, lives beside the table.
    static constexpr std::uint32_t SPARE_KEY = 0x00000001u;

    std::size_t slot_of(std::uint32_t key) const { return static_cast<std::size_t>(ColorHasher{}(key) >> shift_); }
    void grow();

    std::vector<std::uint32_t> keys_;
    std::vector<double> values_;
    std::size_t size_ = 0;
    std::size_t table_size_ = 0; // entries in the table, the spare excluded
    unsigned shift_ = 64;
    bool has_spare_ = false;
    double spare_value_ = 0.0;
};

// The colour key of a pixel: the word, or 0 for every fully transparent one.
constexpr std::uint32_t color_key(std::uint32_t word)
{
    return word < 0x01000000u ? 0u : word;
}

// Every distinct key of the pixels, ascending, with `weight` per pixel that
// has it.
std::vector<Entry> counted_with(std::span<const std::uint32_t> pixels, double weight);

// One seed per entry, in the given order.
std::vector<Seed> exact_seeds(std::span<const Entry> entries);

// Pools the entries into buckets of `mask`ed keys (the transparent colour in
// a bucket of its own) and returns one seed per bucket in ascending key order.
std::vector<Seed> accumulate(std::span<const Entry> entries, std::uint32_t mask);

// The weighted seeds of an image. `weights`, when present, holds one
// importance weight per pixel; `target` overrides the seed budget. Never
// fails; empty pixels give no seeds and an empty exact list.
SeedSet seeds(std::span<const std::uint32_t> pixels, std::optional<std::span<const float>> weights,
              std::optional<std::size_t> target, bool fine_seeds, std::uint8_t bucket_mode);

} // namespace dorvlib::solve::histogram
