// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "solve/histogram.h"

namespace dorvlib::solve::pnn {

using dorv_core::feature::FeatureF64;
using histogram::Seed;

struct Cluster {
    FeatureF64 feature{};
    double weight = 0.0;
    bool operator==(const Cluster&) const = default;
};

// The alive clusters of one palette size, in ascending index of the seed
// each cluster kept.
using Cut = std::vector<Cluster>;

// Working record of one seed; a merge keeps the lower index.
struct Node {
    FeatureF64 feature{};
    double weight = 0.0;
    std::uint32_t version = 0;
    bool alive = true;
};

struct SpatialPoint {
    FeatureF64 coords{};
    std::size_t index = 0;
    double weight = 0.0;
    std::uint32_t version = 0;
};

struct SpatialBounds {
    FeatureF64 min{};
    FeatureF64 max{};
    double min_weight = 0.0;

    static SpatialBounds of(std::span<const SpatialPoint> points);
    void include(const SpatialPoint& point);
    // A lower bound of the Ward cost between the query and any point inside,
    // lowered by a relative and absolute margin so that a point at exactly
    // the best cost found so far is never pruned.
    double ward_lower_bound(const FeatureF64& mean, double weight) const;
};

// Best partner of a node: its Ward cost, the partner's index and whether
// another partner had exactly the same cost.
struct Nearest {
    double cost = 0.0;
    std::size_t partner = 0;
    bool tied = false;
};

// The lazy engine's k-d tree: an inner node (two children, split axis and
// value) or a leaf holding points; stale points stay until a rebuild.
class SpatialNode {
public:
    static std::unique_ptr<SpatialNode> build(std::vector<SpatialPoint> points, std::size_t leaf_size);
    // Best partner of node `query` among the current points below this node.
    std::optional<Nearest> search(std::span<const Node> nodes, std::size_t query) const;
    // Adds a point, widening the bounds on the way down; a leaf that grows
    // past twice the leaf size becomes a subtree.
    void insert(const SpatialPoint& point, std::size_t leaf_size);

    const SpatialBounds& bounds() const { return bounds_; }
    bool is_leaf() const { return !left_; }

private:
    void search_from(std::span<const Node> nodes, std::size_t query, double bound, std::optional<Nearest>& best) const;

    SpatialBounds bounds_;
    std::unique_ptr<SpatialNode> left_;
    std::unique_ptr<SpatialNode> right_;
    unsigned axis_ = 0;
    double split_ = 0.0;
    std::vector<SpatialPoint> points_;
};

class WardIndex {
public:
    // A point for every alive node, then the tree.
    WardIndex(std::span<const Node> nodes, std::size_t leaf_size);

    std::optional<Nearest> nearest_detail(std::span<const Node> nodes, std::size_t query) const;
    void insert(const SpatialPoint& point);
    std::size_t points() const { return points_; }

private:
    std::unique_ptr<SpatialNode> root_;
    std::size_t leaf_size_;
    std::size_t points_ = 0;
};

// Lazy candidate: the queue takes the least (cost in total order, a, b).
struct Cand {
    double cost = 0.0;
    std::size_t a = 0;
    std::size_t b = 0;
    std::size_t owner = 0;
    std::uint32_t version_a = 0;
    std::uint32_t version_b = 0;
};

std::optional<Cand> nearest_candidate(const WardIndex& index, std::span<const Node> nodes, std::size_t node);

struct ArenaNode {
    SpatialBounds bounds;
    std::uint32_t kind = 0; // 0 leaf, 1 inner, 2 empty (no point left below)
    // Leaf: half-open range in the point array; inner: the two children.
    std::uint32_t first = 0;
    std::uint32_t second = 0;
};

// The batch engine's k-d tree, flat in preorder; its points are current.
struct ArenaIndex {
    std::span<const SpatialPoint> points;
    std::span<const ArenaNode> nodes;

    std::optional<Nearest> search(const Node& query, std::size_t index) const;
};

std::size_t arena_node_count(std::size_t n, std::size_t leaf_size);

// Builds the subtree of `points` (which start at `first` in the point array)
// into `slice`, whose first node has arena index `root`.
void build_arena(std::span<SpatialPoint> points, std::size_t first, std::span<ArenaNode> slice, std::size_t root,
                 bool parallel, std::size_t leaf_size);

// Fits a built arena to its points again after some were marked dead (index
// NO_POINT) and others moved: each leaf drops its dead points and takes the
// bounds of the rest, each inner node the union of its children's.
// `position` follows every point that moves in `points`.
inline constexpr std::size_t NO_POINT = static_cast<std::size_t>(-1);
void refit_arena(std::span<SpatialPoint> points, std::span<ArenaNode> nodes, std::span<std::uint32_t> position);

// One merge of the batch engine. The two versions are those of a and b just
// before the merge: the replay applies a merge only in that state, so a
// merge whose cost came out below one it depends on is caught.
struct BatchMerge {
    double cost = 0.0;
    std::size_t a = 0;
    std::size_t b = 0;
    FeatureF64 feature{};
    double weight = 0.0;
    std::uint32_t version_a = 0;
    std::uint32_t version_b = 0;
};

struct BatchWorkspace {
    std::vector<SpatialPoint> points;
    std::vector<ArenaNode> nodes;
    std::vector<std::optional<Nearest>> nearest;
};

// Ward cost of merging two clusters.
double ward_cost(const FeatureF64& ma, double wa, const FeatureF64& mb, double wb);

// The alive nodes in index order.
Cut live_clusters(std::span<const Node> nodes);

// One cut per size (sizes descending, no repeats), each of
// min(size, seeds) clusters. Seed counts below `lazy_below` (default 1025,
// or 3072 when the pool has one thread) take the lazy engine, others the
// batch engine; `leaf_size` defaults to 16 and counts at least 1.
std::vector<Cut> agglomerate_cuts(std::span<const Seed> seeds, std::span<const std::size_t> sizes,
                                  std::optional<std::size_t> lazy_below, std::optional<std::size_t> leaf_size);

std::vector<Cut> lazy_agglomerate_cuts(std::span<const Seed> seeds, std::span<const std::size_t> sizes,
                                       std::size_t leaf_size);

// Mutual-nearest passes, then a replay in cost order; whenever the replay
// could differ from the lazy engine (a tie, a pass without a mutual pair, a
// merge out of dependency order) it runs the lazy engine instead.
std::vector<Cut> batch_agglomerate_cuts(std::span<const Seed> seeds, std::span<const std::size_t> sizes,
                                        std::size_t leaf_size);

// The batch engine without its fallback: nothing when it abandons.
std::optional<std::vector<Cut>> batch_cuts_unless_abandoned(std::span<const Seed> seeds,
                                                            std::span<const std::size_t> sizes, std::size_t leaf_size);

} // namespace dorvlib::solve::pnn
