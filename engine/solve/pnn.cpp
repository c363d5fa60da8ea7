// SPDX-License-Identifier: MIT
#include "solve/pnn.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numeric>
#include <queue>
#include <tuple>

#include <oneapi/tbb/parallel_invoke.h>

#include "core/assertion.h"
#include "solve/parallel.h"
#include "solve/total_order.h"

namespace dorvlib::solve::pnn {

namespace {

// Merges weighted seeds pairwise by lowest Ward cost and records the surviving clusters at each
// requested size, sizes given largest first. agglomerate_cuts() picks an engine: the lazy one pops
// one merge at a time from a queue of nearest candidates, while the batch one merges mutually
// nearest pairs in passes, then sorts and replays them by cost. On ties or a replay that does not
// fit, the batch engine gives up and the lazy one starts again from the seeds. Both search trees
// of boxes that bound the cost from below, and node versions expose outdated candidates.
constexpr std::size_t DEFAULT_LAZY_BELOW = 1025;
// On one thread the batch engine's passes gain nothing from the pool and
// cost more than the lazy engine's queue up to about this many seeds.
constexpr std::size_t SERIAL_LAZY_BELOW = 3072;
constexpr std::size_t DEFAULT_LEAF_SIZE = 16;
// Smaller subtrees build on the calling thread: their tasks would cost more
// to schedule than they save.
constexpr std::size_t PARALLEL_BUILD_MIN = 2048;
constexpr std::size_t SEARCH_CHUNK = 64;

// Node i stands for seed i, and that index remains its identity through later merges.
std::vector<Node> nodes_from(std::span<const Seed> seeds)
{
    std::vector<Node> nodes(seeds.size());
    for (std::size_t i = 0; i < seeds.size(); ++i)
        nodes[i] = Node{seeds[i].feature, seeds[i].weight};
    return nodes;
}

// A snapshot of the node at its present version; after a merge the versions differ, which is how
// search_from() recognises an old point.
SpatialPoint point_of(const std::vector<Node>& nodes, std::size_t i)
{
    return SpatialPoint{nodes[i].feature, i, nodes[i].weight, nodes[i].version};
}

// Merges b into a: a keeps its index, takes the weighted mean and the summed
// weight, and moves to its next version.
void merge_into(Node& a, Node& b)
{
    const double w = a.weight + b.weight;
    // The means need the old a.weight, so it is overwritten only afterwards. Weights 1 and 3 at 0
    // and 4 give mean 12 / 4 = 3 and weight 4.
    for (int c = 0; c < 6; ++c)
        a.feature[c] = (b.weight * b.feature[c] + a.weight * a.feature[c]) / w;
    a.weight = w;
    ++a.version;
    b.alive = false;
}

// Index and version settle equal coordinates, so which points land in which half does not depend
// on their incoming order, although std::nth_element is not stable.
bool point_less(unsigned axis, const SpatialPoint& x, const SpatialPoint& y)
{
    const auto kx = total_key(x.coords[axis]);
    const auto ky = total_key(y.coords[axis]);
    if (kx != ky)
        return kx < ky;
    if (x.index != y.index)
        return x.index < y.index;
    return x.version < y.version;
}

// Axis of largest extent; the higher axis wins equal extents.
unsigned split_axis(const SpatialBounds& b)
{
    unsigned axis = 0;
    double best = b.max[0] - b.min[0];
    for (unsigned c = 1; c < 6; ++c) {
        const double extent = b.max[c] - b.min[c];
        // Extents 2, 5, 5, 1, 0, 0 choose axis 2, because an equal extent also replaces the best.
        if (!total_less(extent, best)) {
            best = extent;
            axis = c;
        }
    }
    return axis;
}

// Puts the floor(n/2) smallest points first; returns the split value.
double partition_points(std::span<SpatialPoint> points, unsigned axis)
{
    // Needs at least one point, since points[half] is read. Five points split into 2 and 3, and
    // the split value is the smallest of the upper half; points in the lower half may share that
    // coordinate.
    const std::size_t half = points.size() / 2;
    std::nth_element(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(half), points.end(),
                     [axis](const SpatialPoint& x, const SpatialPoint& y) { return point_less(axis, x, y); });
    return points[half].coords[axis];
}

// Takes a candidate partner into the running best: the smaller cost, on
// equal costs the smaller index, noting the tie.
void offer(std::optional<Nearest>& best, double cost, std::size_t partner)
{
    if (!best) {
        best = Nearest{cost, partner, false};
        return;
    }
    if (total_equal(cost, best->cost)) {
        // The tie flag lasts until a strictly cheaper partner replaces the best.
        best->partner = std::min(best->partner, partner);
        best->tied = true;
    } else if (total_less(cost, best->cost)) {
        *best = Nearest{cost, partner, false};
    }
}

// The double whose total_key() is `key`: the mapping is its own inverse.
double from_total_key(std::int64_t key)
{
    // For a negative key the shifts give a mask of the low 63 bits, so the magnitude bits flip and
    // the sign stays; for other keys the mask is 0.
    return std::bit_cast<double>(key ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(key >> 63) >> 1));
}

double positive_part(double v)
{
    return v > 0.0 ? v : 0.0;
}

// The search asks this for two children at every inner node it visits, so it
// is written without branches: at most one term per lane is positive, and a
// NaN side or mean adds nothing, as a comparison with it would.
inline double box_lower_bound(const SpatialBounds& b, const FeatureF64& mean, double weight)
{
    double sum = 0.0;
    for (int c = 0; c < 6; ++c) {
        const double d = positive_part(b.min[c] - mean[c]) + positive_part(mean[c] - b.max[c]);
        sum += d * d;
    }
    // The factor grows with the partner's weight, so the lightest weight in the box gives the
    // least cost. Weight 2 against min_weight 2 at distance 3 gives 9 * (4 / 4) = 9.
    const double value = sum * (weight * b.min_weight / (weight + b.min_weight));
    // Rounding could lift the bound just above a true cost and prune the winner or a tie, so it is
    // lowered a little. A NaN fails the next comparison and becomes 0, which prunes nothing.
    const double lowered = value - (std::abs(value) * 1e-12 + 1e-15);
    return lowered > 0.0 ? lowered : 0.0;
}

// A bound equal to the best cost is still searched, because the box may hold a tie or a lower
// index.
bool pruned(const std::optional<Nearest>& best, double bound)
{
    return best && total_less(best->cost, bound);
}

// std::priority_queue keeps the greatest element on top, so the comparison is reversed to bring up
// the cheapest candidate. The remaining fields make the pop order definite when costs are equal.
struct CandAfter {
    bool operator()(const Cand& x, const Cand& y) const
    {
        return std::make_tuple(total_key(x.cost), x.a, x.b, x.owner, x.version_a, x.version_b) >
               std::make_tuple(total_key(y.cost), y.a, y.b, y.owner, y.version_a, y.version_b);
    }
};

// Records the sizes that are already reached and leaves `next` at the first one still due. With
// sizes 8, 4, 2 and 5 live nodes, size 8 gets all five clusters and 4 waits.
void record_cuts(std::span<const std::size_t> sizes, std::size_t& next, std::size_t alive, std::span<const Node> nodes,
                 std::vector<Cut>& cuts)
{
    while (next < sizes.size() && sizes[next] >= alive)
        cuts[next++] = live_clusters(nodes);
}

} // namespace

// The growth in weighted squared error when two clusters become one: weights 1 and 3 at squared
// distance 4 cost 3 / 4 * 4 = 3. The weights must not both be 0, or the division gives NaN.
double ward_cost(const FeatureF64& ma, double wa, const FeatureF64& mb, double wb)
{
    return wa * wb / (wa + wb) * dorv_core::feature::distance_sq(ma, mb);
}

SpatialBounds SpatialBounds::of(std::span<const SpatialPoint> points)
{
    SpatialBounds b;
    if (points.empty())
        return b;
    // The least and greatest in total order, found on the keys, where taking
    // one of two needs no branch.
    std::array<std::int64_t, 6> low{};
    std::array<std::int64_t, 6> high{};
    for (int c = 0; c < 6; ++c)
        low[c] = high[c] = total_key(points[0].coords[c]);
    std::int64_t light = total_key(points[0].weight);
    for (std::size_t i = 1; i < points.size(); ++i) {
        for (int c = 0; c < 6; ++c) {
            const std::int64_t k = total_key(points[i].coords[c]);
            low[c] = std::min(low[c], k);
            high[c] = std::max(high[c], k);
        }
        light = std::min(light, total_key(points[i].weight));
    }
    for (int c = 0; c < 6; ++c) {
        // Converting the keys back returns the very bits of a point's value, signed zero included.
        b.min[c] = from_total_key(low[c]);
        b.max[c] = from_total_key(high[c]);
    }
    b.min_weight = from_total_key(light);
    return b;
}

// Boxes only widen here. Outdated points keep their share of the box, which loosens the lower
// bound but leaves it valid.
void SpatialBounds::include(const SpatialPoint& point)
{
    for (int c = 0; c < 6; ++c) {
        if (total_less(point.coords[c], min[c]))
            min[c] = point.coords[c];
        if (total_less(max[c], point.coords[c]))
            max[c] = point.coords[c];
    }
    if (total_less(point.weight, min_weight))
        min_weight = point.weight;
}

double SpatialBounds::ward_lower_bound(const FeatureF64& mean, double weight) const
{
    return box_lower_bound(*this, mean, weight);
}

std::unique_ptr<SpatialNode> SpatialNode::build(std::vector<SpatialPoint> points, std::size_t leaf_size)
{
    auto node = std::make_unique<SpatialNode>();
    node->bounds_ = SpatialBounds::of(points);
    // leaf_size must be at least 1: with 0, a single point would be split into 0 and 1 points
    // without end. Both engines raise it to 1 first.
    if (points.size() <= leaf_size) {
        node->points_ = std::move(points);
        return node;
    }
    node->axis_ = split_axis(node->bounds_);
    node->split_ = partition_points(points, node->axis_);
    const auto half = static_cast<std::ptrdiff_t>(points.size() / 2);
    // The upper half is copied out before the resize cuts it off.
    std::vector<SpatialPoint> right(points.begin() + half, points.end());
    points.resize(static_cast<std::size_t>(half));
    node->left_ = build(std::move(points), leaf_size);
    node->right_ = build(std::move(right), leaf_size);
    return node;
}

void SpatialNode::insert(const SpatialPoint& point, std::size_t leaf_size)
{
    SpatialNode* node = this;
    while (true) {
        // The box is widened before descending, so each ancestor of the chosen leaf covers the new
        // point and no search prunes it wrongly.
        node->bounds_.include(point);
        if (node->is_leaf())
            break;
        // A point equal to the split goes right, though the left half may hold equal ones too.
        // Searches go by the boxes and not by the split, so either side would do.
        node = total_less(point.coords[node->axis_], node->split_) ? node->left_.get() : node->right_.get();
    }
    node->points_.push_back(point);
    // A leaf may grow to twice leaf_size before it is rebuilt as a subtree; at 16, the 33rd point
    // triggers it. Outdated points are carried along.
    if (node->points_.size() > 2 * leaf_size)
        *node = std::move(*build(std::move(node->points_), leaf_size));
}

std::optional<Nearest> SpatialNode::search(std::span<const Node> nodes, std::size_t query) const
{
    std::optional<Nearest> best;
    search_from(nodes, query, 0.0, best);
    return best;
}

void SpatialNode::search_from(std::span<const Node> nodes, std::size_t query, double bound,
                              std::optional<Nearest>& best) const
{
    // The bound was worked out before the sibling was searched, and the best cost may have dropped
    // since, so it is tested again on entry.
    if (pruned(best, bound))
        return;
    const Node& q = nodes[query];
    if (is_leaf()) {
        for (const auto& p : points_) {
            if (p.index == query)
                continue;
            const Node& other = nodes[p.index];
            // Points outdated by a merge stay in the tree until the whole index is rebuilt, so
            // they must be filtered out here.
            if (!other.alive || other.version != p.version)
                continue;
            offer(best, ward_cost(q.feature, q.weight, other.feature, other.weight), p.index);
        }
        return;
    }
    const double bl = left_->bounds_.ward_lower_bound(q.feature, q.weight);
    const double br = right_->bounds_.ward_lower_bound(q.feature, q.weight);
    // Visiting the lower bound first tends to shrink the best cost early and prune the other
    // child. The order affects time, not the answer.
    if (total_less(br, bl)) {
        right_->search_from(nodes, query, br, best);
        left_->search_from(nodes, query, bl, best);
    } else {
        left_->search_from(nodes, query, bl, best);
        right_->search_from(nodes, query, br, best);
    }
}

WardIndex::WardIndex(std::span<const Node> nodes, std::size_t leaf_size) : leaf_size_(leaf_size)
{
    std::vector<SpatialPoint> points;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].alive)
            points.push_back(SpatialPoint{nodes[i].feature, i, nodes[i].weight, nodes[i].version});
    // Counts the points held by the tree, outdated ones included. insert() only adds to it, and
    // the lazy engine compares it with the live count to time a rebuild.
    points_ = points.size();
    root_ = SpatialNode::build(std::move(points), leaf_size_);
}

std::optional<Nearest> WardIndex::nearest_detail(std::span<const Node> nodes, std::size_t query) const
{
    return root_->search(nodes, query);
}

void WardIndex::insert(const SpatialPoint& point)
{
    root_->insert(point, leaf_size_);
    ++points_;
}

std::optional<Cand> nearest_candidate(const WardIndex& index, std::span<const Node> nodes, std::size_t node)
{
    const auto found = index.nearest_detail(nodes, node);
    if (!found)
        return std::nullopt;
    // The pair is stored lower index first, so it reads the same from both sides, and `owner`
    // remembers who searched: node 7 finding partner 3 gives a = 3, b = 7, owner = 7. The versions
    // let a later pop see whether either side has changed.
    const std::size_t a = std::min(node, found->partner);
    const std::size_t b = std::max(node, found->partner);
    return Cand{found->cost, a, b, node, nodes[a].version, nodes[b].version};
}

// The same winner rule as search_from(), without recursion and with costs compared as integer
// keys. It prices partners from the copies in `points` and does not check versions, so those
// copies must be current when a search begins.
std::optional<Nearest> ArenaIndex::search(const Node& query, std::size_t index) const
{
    if (nodes.empty())
        return std::nullopt;
    // The running best as offer() keeps it, its cost also as a total-order key.
    Nearest best;
    std::int64_t best_key = 0;
    bool found = false;
    // Explicit stack of (arena node, bound key); the nearer child is visited
    // first. Left uninitialised: clearing it would cost more than a search.
    struct Pending {
        std::uint32_t at;
        std::int64_t bound;
    };
    // An inner node pops one entry and pushes two, so the stack grows by at most one per level.
    // Halving 32-bit positions allows only some 32 levels, well within 128.
    Pending stack[128];
    std::size_t top = 0;
    stack[top++] = Pending{0u, total_key(0.0)};
    while (top > 0) {
        const Pending pending = stack[--top];
        // Strict for the same reason as pruned(): an equal bound may still hide a tie.
        if (found && best_key < pending.bound)
            continue;
        const ArenaNode& node = nodes[pending.at];
        // Kind 2 is a subtree emptied by refit_arena(), kind 0 a leaf and any other an inner node.
        // An emptied child's old box may still be weighed by its parent, which changes only the
        // visiting order.
        if (node.kind == 2)
            continue;
        if (node.kind == 0) {
            // In a leaf, first and second delimit a range of points, the end excluded; in an inner
            // node they are the positions of the two children.
            for (std::uint32_t i = node.first; i < node.second; ++i) {
                const SpatialPoint& p = points[i];
                if (p.index == index)
                    continue;
                const double cost = ward_cost(query.feature, query.weight, p.coords, p.weight);
                const std::int64_t key = total_key(cost);
                if (!found || key < best_key) {
                    best = Nearest{cost, p.index, false};
                    best_key = key;
                    found = true;
                } else if (key == best_key) {
                    best.partner = std::min(best.partner, p.index);
                    best.tied = true;
                }
            }
            continue;
        }
        const std::int64_t bl = total_key(box_lower_bound(nodes[node.first].bounds, query.feature, query.weight));
        const std::int64_t br = total_key(box_lower_bound(nodes[node.second].bounds, query.feature, query.weight));
        // Pushed in reverse: the popped one is searched first.
        if (br < bl) {
            stack[top++] = Pending{node.first, bl};
            stack[top++] = Pending{node.second, br};
        } else {
            stack[top++] = Pending{node.second, br};
            stack[top++] = Pending{node.first, bl};
        }
    }
    if (!found)
        return std::nullopt;
    return best;
}

// Must halve exactly as build_arena() does, because the count decides where the right subtree
// starts. With leaf size 16, 40 points give two halves of 20, each an inner node with two leaves,
// so 1 + 3 + 3 = 7.
std::size_t arena_node_count(std::size_t n, std::size_t leaf_size)
{
    if (n <= leaf_size)
        return 1;
    return 1 + arena_node_count(n / 2, leaf_size) + arena_node_count(n - n / 2, leaf_size);
}

// Lays nodes out in preorder: the node, its left subtree, then its right one. `points` and `slice`
// cover just this subtree, while `first` and `root` give their places in the full arrays. The two
// children work on separate ranges, so they can be built at the same time with the same layout as
// a serial build.
void build_arena(std::span<SpatialPoint> points, std::size_t first, std::span<ArenaNode> slice, std::size_t root,
                 bool parallel, std::size_t leaf_size)
{
    ArenaNode& node = slice[0];
    node.bounds = SpatialBounds::of(points);
    if (points.size() <= leaf_size) {
        node.kind = 0;
        node.first = static_cast<std::uint32_t>(first);
        node.second = static_cast<std::uint32_t>(first + points.size());
        return;
    }
    const unsigned axis = split_axis(node.bounds);
    // This reorders the points in place, so a map from node index to point position can be made
    // only after the build.
    partition_points(points, axis);
    const std::size_t half = points.size() / 2;
    const std::size_t left_count = arena_node_count(half, leaf_size);
    node.kind = 1;
    node.first = static_cast<std::uint32_t>(root + 1);
    // With 40 points, leaf size 16 and root 0, the left child is node 1 and the right child node 1
    // + 3 = 4.
    node.second = static_cast<std::uint32_t>(root + 1 + left_count);
    const auto left = [&] {
        build_arena(points.first(half), first, slice.subspan(1, left_count), root + 1, parallel, leaf_size);
    };
    const auto right = [&] {
        build_arena(points.subspan(half), first + half, slice.subspan(1 + left_count), root + 1 + left_count, parallel,
                    leaf_size);
    };
    if (parallel && points.size() >= PARALLEL_BUILD_MIN) {
        oneapi::tbb::parallel_invoke(left, right);
    } else {
        left();
        right();
    }
}

void refit_arena(std::span<SpatialPoint> points, std::span<ArenaNode> nodes, std::span<std::uint32_t> position)
{
    // Children come after their parent in the array, so walking backwards finishes both child
    // boxes before the parent combines them.
    for (std::size_t k = nodes.size(); k-- > 0;) {
        ArenaNode& node = nodes[k];
        if (node.kind == 0) {
            std::uint32_t kept = node.first;
            for (std::uint32_t i = node.first; i < node.second; ++i) {
                if (points[i].index == NO_POINT)
                    continue;
                // `kept` never passes i, so compaction overwrites only points already handled. If
                // the middle of points 10, 11 and 12 is gone, 12 moves to 11, `position` follows
                // it, and `second` becomes 12.
                position[points[i].index] = kept;
                points[kept++] = points[i];
            }
            node.second = kept;
            if (kept == node.first)
                node.kind = 2;
            else
                node.bounds = SpatialBounds::of(points.subspan(node.first, kept - node.first));
        } else if (node.kind == 1) {
            const ArenaNode& left = nodes[node.first];
            const ArenaNode& right = nodes[node.second];
            if (left.kind == 2 && right.kind == 2) {
                node.kind = 2;
            } else if (left.kind == 2 || right.kind == 2) {
                // An emptied child's box is out of date, so the live child's box is taken alone.
                node.bounds = (left.kind == 2 ? right : left).bounds;
            } else {
                node.bounds = left.bounds;
                for (int c = 0; c < 6; ++c) {
                    if (total_less(right.bounds.min[c], node.bounds.min[c]))
                        node.bounds.min[c] = right.bounds.min[c];
                    if (total_less(node.bounds.max[c], right.bounds.max[c]))
                        node.bounds.max[c] = right.bounds.max[c];
                }
                if (total_less(right.bounds.min_weight, node.bounds.min_weight))
                    node.bounds.min_weight = right.bounds.min_weight;
            }
        }
    }
}

// Clusters come out in ascending node index. Merges keep the lower index, so this is the order of
// each cluster's first seed.
Cut live_clusters(std::span<const Node> nodes)
{
    Cut cut;
    for (const auto& node : nodes)
        if (node.alive)
            cut.push_back(Cluster{node.feature, node.weight});
    return cut;
}

std::vector<Cut> agglomerate_cuts(std::span<const Seed> seeds, std::span<const std::size_t> sizes,
                                  std::optional<std::size_t> lazy_below, std::optional<std::size_t> leaf_size)
{
    // With several threads, 1024 seeds use the lazy engine and 1025 the batch one; on a single
    // thread the change comes at 3072. An explicit lazy_below replaces both limits.
    const std::size_t threshold = lazy_below.value_or(pool_threads() > 1 ? DEFAULT_LAZY_BELOW : SERIAL_LAZY_BELOW);
    const std::size_t leaf = leaf_size ? std::max<std::size_t>(1, *leaf_size) : DEFAULT_LEAF_SIZE;
    if (seeds.size() < threshold)
        return lazy_agglomerate_cuts(seeds, sizes, leaf);
    return batch_agglomerate_cuts(seeds, sizes, leaf);
}

std::vector<Cut> lazy_agglomerate_cuts(std::span<const Seed> seeds, std::span<const std::size_t> sizes,
                                       std::size_t leaf_size)
{
    check(!sizes.empty(), "at least one cut");
    leaf_size = std::max<std::size_t>(1, leaf_size);
    std::vector<Node> nodes = nodes_from(seeds);
    const std::size_t n = nodes.size();
    std::vector<Cut> cuts(sizes.size());
    std::size_t next = 0;
    // Sizes at or above the seed count need no merging. With no seeds that is true of all of them,
    // so the function returns here with empty cuts.
    record_cuts(sizes, next, n, nodes, cuts);
    if (next == sizes.size())
        return cuts;

    const std::size_t smallest = sizes.back();
    auto index = std::make_unique<WardIndex>(nodes, leaf_size);
    std::vector<std::optional<Cand>> initial(n);
    // The searches only read the tree and nodes, and each writes its own slot, so they can run in
    // parallel.
    for_each_index(n, SEARCH_CHUNK, [&](std::size_t i) { initial[i] = nearest_candidate(*index, nodes, i); });
    std::vector<Cand> heap_items;
    heap_items.reserve(n * 2);
    for (const auto& c : initial)
        if (c)
            heap_items.push_back(*c);
    std::priority_queue<Cand, std::vector<Cand>, CandAfter> queue(CandAfter{}, std::move(heap_items));

    std::size_t alive = n;
    while (true) {
        check(!queue.empty(), "every alive cluster re-pushes on a stale pop, so the heap cannot drain while alive > k");
        const Cand c = queue.top();
        queue.pop();
        Node& a = nodes[c.a];
        Node& b = nodes[c.b];
        // The stored cost holds only while both nodes live at the versions it was computed for.
        if (a.alive && b.alive && a.version == c.version_a && b.version == c.version_b) {
            merge_into(a, b);
            --alive;
            // The old points of both nodes stay in the tree, where the alive and version tests
            // skip them; the merged cluster enters as a new point.
            index->insert(point_of(nodes, c.a));
            // Rebuilds once more than half of the tree is outdated: with 100 points held, when
            // fewer than 50 clusters live. Otherwise searches would spend their time on dead
            // points.
            if (2 * alive < index->points())
                index = std::make_unique<WardIndex>(nodes, leaf_size);
            // Recording comes before the exit test, so the smallest cut is stored too.
            record_cuts(sizes, next, alive, nodes, cuts);
            if (alive <= smallest)
                break;
            // Only the merged cluster searches at once. Others that had a or b as partner search
            // again when their old candidate is popped.
            if (auto fresh = nearest_candidate(*index, nodes, c.a))
                queue.push(*fresh);
        } else if (nodes[c.owner].alive) {
            // A merge of the cheapest pair gives no other cluster a partner cheaper than the one
            // it had, so waiting for the stale pop misses no merge. A dead owner is dropped, since
            // the cluster that absorbed it has its own candidate.
            if (auto fresh = nearest_candidate(*index, nodes, c.owner))
                queue.push(*fresh);
        }
    }
    return cuts;
}

std::optional<std::vector<Cut>> batch_cuts_unless_abandoned(std::span<const Seed> seeds,
                                                            std::span<const std::size_t> sizes, std::size_t leaf_size)
{
    check(!sizes.empty(), "at least one cut");
    leaf_size = std::max<std::size_t>(1, leaf_size);
    std::vector<Node> nodes = nodes_from(seeds);
    const std::size_t n = nodes.size();
    const bool parallel = pool_threads() > 1;
    std::vector<BatchMerge> merges;
    merges.reserve(n);
    BatchWorkspace ws;
    ws.nearest.resize(n);
    // The alive nodes in index order, so that late passes, with few of them
    // left, neither walk nor split the work over the dead ones.
    std::vector<std::uint32_t> live(n);
    std::iota(live.begin(), live.end(), 0u);

    // A pass refits the last tree while at least half the points it was
    // built with live: a merged cluster moves little, towards its nearest,
    // and a search gives the same answer from any tree whose bounds hold.
    std::vector<std::uint32_t> position(n);
    std::size_t built = 0;
    std::size_t alive = n;
    while (alive > 1) {
        // `built` is 0 on the first pass, which forces a build. A tree built with 100 points is
        // refitted down to 50 live clusters and replaced below that.
        if (built > 0 && 2 * alive >= built) {
            refit_arena(ws.points, ws.nodes, position);
        } else {
            ws.points.clear();
            for (const std::uint32_t i : live)
                ws.points.push_back(point_of(nodes, i));
            ws.nodes.assign(arena_node_count(ws.points.size(), leaf_size), ArenaNode{});
            build_arena(ws.points, 0, ws.nodes, 0, parallel, leaf_size);
            // The build has shuffled the points, so their places are noted here for the edits made
            // by the merges below.
            for (std::size_t j = 0; j < ws.points.size(); ++j)
                position[ws.points[j].index] = static_cast<std::uint32_t>(j);
            built = ws.points.size();
        }
        const ArenaIndex arena{ws.points, ws.nodes};

        // All searches finish before the first merge of the pass, so the partners are chosen from
        // one common state.
        for_each_index(live.size(), SEARCH_CHUNK,
                       [&](std::size_t j) { ws.nearest[live[j]] = arena.search(nodes[live[j]], live[j]); });
        // With a tie, the right partner can depend on the order of merges, which a pass does not
        // follow, so the whole attempt is dropped.
        for (const std::uint32_t i : live)
            if (ws.nearest[i] && ws.nearest[i]->tied)
                return std::nullopt;

        const std::size_t before = merges.size();
        for (const std::uint32_t k : live) {
            const auto& r = ws.nearest[k];
            // Takes a pair from its lower index only. If 3 and 5 are each other's nearest, they
            // merge at k = 3 and k = 5 is skipped. Mutual pairs share no node, so earlier merges
            // in this pass leave both sides untouched.
            if (!r || r->partner <= k)
                continue;
            const auto& back = ws.nearest[r->partner];
            if (!back || back->partner != k)
                continue;
            Node& a = nodes[k];
            Node& b = nodes[r->partner];
            // The versions before the merge are saved, because the replay compares against them.
            const std::uint32_t va = a.version;
            const std::uint32_t vb = b.version;
            merge_into(a, b);
            merges.push_back(BatchMerge{r->cost, k, r->partner, a.feature, a.weight, va, vb});
            // The moved point may now lie outside its leaf's box, and its partner is only marked
            // as gone. Before the next search, the refit or rebuild puts both right.
            ws.points[position[k]] = point_of(nodes, k);
            ws.points[position[r->partner]].index = NO_POINT;
        }
        // A pass that merges nothing would repeat unchanged for ever.
        if (merges.size() == before)
            return std::nullopt;
        alive -= merges.size() - before;
        std::erase_if(live, [&](std::uint32_t i) { return !nodes[i].alive; });
    }

    // Passes find merges out of cost order; sorting puts them into the cheapest-first order that
    // the cuts are defined by.
    std::sort(merges.begin(), merges.end(), [](const BatchMerge& x, const BatchMerge& y) {
        return std::make_tuple(total_key(x.cost), x.a, x.b) < std::make_tuple(total_key(y.cost), y.a, y.b);
    });
    // Two equal costs leave that order open, so the result is not used.
    for (std::size_t i = 1; i < merges.size(); ++i)
        if (total_equal(merges[i - 1].cost, merges[i].cost))
            return std::nullopt;

    std::vector<Node> replay = nodes_from(seeds);
    std::vector<Cut> cuts(sizes.size());
    std::size_t applied = 0;
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        // Ten seeds cut to 4 need 6 merges, and a size above the seed count needs none. `applied`
        // carries over, so each cut continues from the larger one before it.
        const std::size_t wanted = n - std::min(sizes[s], n);
        while (applied < wanted) {
            const BatchMerge& m = merges[applied];
            Node& a = replay[m.a];
            Node& b = replay[m.b];
            // A merge sorted ahead of one it was built on finds a node at the wrong version, and
            // the attempt is abandoned.
            if (!a.alive || !b.alive || a.version != m.version_a || b.version != m.version_b)
                return std::nullopt;
            // The stored mean is copied and not worked out again, so the replay repeats the result
            // of the pass exactly.
            a.feature = m.feature;
            a.weight = m.weight;
            ++a.version;
            b.alive = false;
            ++applied;
        }
        cuts[s] = live_clusters(replay);
    }
    return cuts;
}

std::vector<Cut> batch_agglomerate_cuts(std::span<const Seed> seeds, std::span<const std::size_t> sizes,
                                        std::size_t leaf_size)
{
    if (auto cuts = batch_cuts_unless_abandoned(seeds, sizes, leaf_size))
        return std::move(*cuts);
    // The abandoned attempt worked on its own nodes, so the lazy engine starts from unchanged
    // seeds.
    return lazy_agglomerate_cuts(seeds, sizes, leaf_size);
}

} // namespace dorvlib::solve::pnn
