// SPDX-License-Identifier: MIT
#include "solve/pnn_solve.h"

#include <algorithm>
#include <chrono>

#include "core/assertion.h"
#include "solve/centroid.h"
#include "solve/histogram.h"
#include "solve/importance.h"
#include "solve/pnn.h"
#include "solve/snap.h"
#include "solve/total_order.h"

namespace dorvlib::solve {

namespace {

using histogram::Seed;
using pnn::Cluster;
using Clock = std::chrono::steady_clock;

// Inclusive upper limit on a requested size: 256 is accepted, 257 is refused.
constexpr std::size_t MAX_SIZE = 256;

class Stopwatch {
public:
    Stopwatch() : start_(Clock::now()) {}
    double ms() const
    {
        // Whole seconds and the remaining nanoseconds are converted to double separately, so a
        // long run keeps its fine digits. 1,500,000,000 ns gives whole 1 and rest 500,000,000, so
        // 1.5 s and a result of 1500 ms.
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count();
        const auto whole = ns / 1'000'000'000;
        const auto rest = ns % 1'000'000'000;
        return (static_cast<double>(whole) + static_cast<double>(rest) / 1e9) * 1000.0;
    }

private:
    Clock::time_point start_;
};

// Visitor with one overload per alternative of SolveError::value; a new alternative needs its own
// overload here or std::visit will not compile.
struct DebugText {
    std::string operator()(const SolveError::Size& e) const { return "Size(" + std::to_string(e.size) + ")"; }
    std::string operator()(const SolveError::Empty&) const { return "Empty"; }
    std::string operator()(const SolveError::PixelCount& e) const
    {
        return "PixelCount { width: " + std::to_string(e.width) + ", height: " + std::to_string(e.height) +
               ", expected: " + std::to_string(e.expected) + ", actual: " + std::to_string(e.actual) + " }";
    }
};

// The order of the checks decides which error is reported: a bad size wins over missing pixels,
// and a 0 x 0 image with no pixels is Empty, not PixelCount.
std::optional<SolveError> validate(std::span<const std::uint32_t> pixels, std::uint32_t width, std::uint32_t height,
                                   std::span<const std::size_t> sizes)
{
    for (const std::size_t size : sizes)
        if (size < 1 || size > MAX_SIZE)
            return SolveError{SolveError::Size{size}};
    if (pixels.empty())
        return SolveError{SolveError::Empty{}};
    // Widened before multiplying, since 65536 x 65536 would wrap to 0 in 32 bits.
    const std::uint64_t expected = static_cast<std::uint64_t>(width) * height;
    if (expected != pixels.size())
        return SolveError{SolveError::PixelCount{width, height, expected, pixels.size()}};
    return std::nullopt;
}

// Re-weights the seeds by how badly the largest cut serves them, solves again
// and keeps each new set only where it beats the current one.
void reweight(const PnnSolve& options, std::span<const Seed> seeds, std::span<const std::size_t> sizes,
              std::vector<std::vector<Cluster>>& sets, double& agglomerate_ms, double& refine_ms)
{
    // sets[0] is the largest cut because the sizes come in descending order. The condition is read
    // again on each pass, as the previous one may have replaced that set.
    for (std::uint64_t pass = 0; pass < options.reweight_passes && sets[0].size() >= 2; ++pass) {
        std::vector<double> d(seeds.size());
        double weighted = 0.0;
        double total = 0.0;
        const lloyd::NearestCluster search(sets[0]);
        // SIZE_MAX stands for no previous answer; after that each search is given the index found
        // for the seed before it.
        std::size_t hint = SIZE_MAX;
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            const lloyd::Assignment a = search.find(seeds[i].feature, hint);
            hint = a.index;
            d[i] = a.distance_sq;
            weighted += seeds[i].weight * d[i];
            total += seeds[i].weight;
        }
        const double p = weighted / total;
        // p is the weighted mean squared distance. At zero there is no error left to shift weight
        // towards, and the division below would be 0 / 0.
        if (p == 0.0)
            break;
        std::vector<Seed> heavy(seeds.begin(), seeds.end());
        // The factor is 0.5 for a seed with no error, 1 at the mean error and 2 at three times the
        // mean. The total weight stays the same up to rounding. It starts from the original
        // weights, so passes do not compound.
        for (std::size_t i = 0; i < heavy.size(); ++i)
            heavy[i].weight = seeds[i].weight * (d[i] / (2.0 * p) + 0.5);

        const Stopwatch agglomerate;
        const auto cuts = pnn::agglomerate_cuts(heavy, sizes, options.lazy_below, options.leaf_size);
        agglomerate_ms += agglomerate.ms();
        const Stopwatch refine;
        for (std::size_t s = 0; s < sets.size(); ++s) {
            // The candidate is refined on the shifted weights, but both objectives are measured on
            // the original seeds; otherwise the two sets would not be compared on the real
            // problem. cuts[s] and sets[s] belong to the same size.
            auto candidate = lloyd::refine_guarded(heavy, cuts[s], options.lloyd);
            if (lloyd::accepts(lloyd::objective(seeds, sets[s]), lloyd::objective(seeds, candidate)))
                sets[s] = std::move(candidate);
        }
        refine_ms += refine.ms();
    }
}

// Sums the weights of equal words and returns them in ascending word order: (5, 1.0), (3, 2.0),
// (5, 0.5) becomes (3, 2.0), (5, 1.5). The stable sort keeps equal words in input order, which
// fixes the order of the floating-point additions.
std::vector<WeightedEntry> merged(std::vector<WeightedEntry> entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const WeightedEntry& x, const WeightedEntry& y) { return x.first < y.first; });
    std::vector<WeightedEntry> out;
    for (const auto& e : entries) {
        if (!out.empty() && out.back().first == e.first)
            out.back().second += e.second;
        else
            out.push_back(e);
    }
    return out;
}

} // namespace

std::string debug_text(const SolveError& error)
{
    return std::visit(DebugText{}, error.value);
}

Palette order_entries(std::vector<WeightedEntry> entries)
{
    // The swapped arguments put the heavier entry first: (7, 2.0), (3, 2.0), (9, 5.0) gives 9, 3,
    // 7.
    std::stable_sort(entries.begin(), entries.end(), [](const WeightedEntry& x, const WeightedEntry& y) {
        if (!total_equal(x.second, y.second))
            return total_less(y.second, x.second);
        return x.first < y.first;
    });
    Palette out;
    out.reserve(entries.size());
    for (const auto& e : entries)
        out.push_back(e.first);
    return out;
}

std::expected<TimedPalettes, SolveError> PnnSolve::palettes_timed(std::span<const std::uint32_t> pixels,
                                                                  std::uint32_t width, std::uint32_t height,
                                                                  std::span<const std::size_t> sizes) const
{
    TimedPalettes out;
    // Comes before validation, so a request for no sizes succeeds with no palettes even when the
    // pixels are empty.
    if (sizes.empty())
        return out;
    if (auto error = validate(pixels, width, height, sizes))
        return std::unexpected(*error);

    const Stopwatch seeding;
    std::optional<std::vector<float>> weights;
    if (importance)
        weights = importance::importance_weights(pixels, width, height);
    std::optional<std::size_t> target;
    // Raised to the largest requested size, so a target of 64 with sizes 16 and 200 becomes 200.
    // The early return above guarantees that max_element has something to point at.
    if (seed_target)
        target = std::max(*seed_target, *std::max_element(sizes.begin(), sizes.end()));
    histogram::SeedSet set =
        histogram::seeds(pixels, weights ? std::optional<std::span<const float>>(*weights) : std::nullopt, target,
                         fine_seeds, bucket_mode);
    out.seed_ms = seeding.ms();
    out.seed_count = set.seeds.size();
    out.colours = std::move(set.colours);

    // agglomerate_cuts needs descending sizes without repeats, and unique only drops neighbours,
    // so the sort comes first: 16, 256, 16 becomes 256, 16. From here on, index s means sorted[s]
    // in every per-size array.
    std::vector<std::size_t> sorted(sizes.begin(), sizes.end());
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

    const Stopwatch agglomerate;
    const auto cuts = pnn::agglomerate_cuts(set.seeds, sorted, lazy_below, leaf_size);
    out.agglomerate_ms = agglomerate.ms();

    Stopwatch refine;
    std::vector<std::vector<Cluster>> sets(sorted.size());
    for (std::size_t s = 0; s < sorted.size(); ++s)
        sets[s] = lloyd::refine_guarded(set.seeds, cuts[s], lloyd);
    out.refine_ms = refine.ms();

    if (reweight_passes > 0)
        reweight(*this, set.seeds, sorted, sets, out.agglomerate_ms, out.refine_ms);

    // Restarted because reweight has already added its own time to refine_ms; the polish and snap
    // steps below are added on top.
    refine = Stopwatch();
    if (set.fine) {
        for (auto& clusters : sets) {
            if (clusters.size() <= 1)
                continue;
            auto polished = lloyd::polish_fused(*set.fine, clusters);
            // A polished set replaces the current one only if its objective passes the same
            // acceptance test as in reweight.
            if (lloyd::accepts(polished.before, polished.after))
                clusters = std::move(polished.clusters);
        }
    }

    std::vector<Palette> solved(sorted.size());
    std::vector<std::vector<WeightedEntry>> entries(sorted.size());
    std::vector<bool> whole(sorted.size(), false);
    for (std::size_t s = 0; s < sorted.size(); ++s) {
        // When the size has room for the whole exact list, that list is the palette, in its own
        // order and without weights: 10 entries for a size of 16 give a palette of 10. The
        // clusters of this size are then ignored.
        if (set.exact && sorted[s] >= set.exact->size()) {
            solved[s] = *set.exact;
            whole[s] = true;
            continue;
        }
        if (set.exact && snap) {
            for (const auto& e : snap::snapped_entries(set.seeds, *set.exact, sets[s], snap_passes))
                entries[s].emplace_back(e.word, e.weight);
        } else {
            for (const auto& c : sets[s])
                entries[s].emplace_back(centroid_rgba8(c.feature), c.weight);
        }
    }
    out.refine_ms += refine.ms();
    // Merging comes before ordering because two clusters can end on the same word; their joint
    // weight then decides the rank, and the palette may be shorter than its size.
    for (std::size_t s = 0; s < sorted.size(); ++s)
        if (!whole[s])
            solved[s] = order_entries(merged(std::move(entries[s])));

    out.palettes.reserve(sizes.size());
    // Back to request order. Palettes are copied, not moved, because a repeated size reads the
    // same solved entry again.
    for (const std::size_t size : sizes) {
        const auto at = std::find(sorted.begin(), sorted.end(), size);
        check(at != sorted.end(), "cut for length");
        out.palettes.push_back(solved[static_cast<std::size_t>(at - sorted.begin())]);
    }
    return out;
}

std::expected<Palette, SolveError> PnnSolve::solve(std::span<const std::uint32_t> pixels, std::uint32_t width,
                                                   std::uint32_t height, std::size_t k) const
{
    const std::size_t sizes[] = {k};
    auto timed = palettes_timed(pixels, width, height, sizes);
    if (!timed)
        return std::unexpected(timed.error());
    // One size was requested, so a successful result holds exactly one palette and front() is
    // valid.
    return std::move(timed->palettes.front());
}

} // namespace dorvlib::solve
