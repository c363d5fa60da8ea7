// SPDX-License-Identifier: MIT
//
// Writes the engine's two blue-noise threshold tables:
//   generate_tables OUT_DIR  ->  OUT_DIR/mask512.bin, OUT_DIR/table2048.bin
//
// Each table is a void-and-cluster rank mask on a torus: pixels are switched
// on one at a time, always in the largest void (the off pixel with the least
// Gaussian energy from the pixels already on), and the order of switching is
// the rank. Placing into the emptiest spot of the "on" pattern is the same
// as removing the tightest cluster of the "off" pattern (the kernel sums to
// a constant on a torus), so one greedy pass ranks both halves. Ranks are
// then quantised into equally filled levels.
//
// Everything is integer arithmetic (a fixed integer kernel, integer energies,
// a bijective hash for ties), so the bytes are the same on every machine.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace {

// Gaussian kernels as integer weights round(4096 * exp(-d2 / (2 sigma^2))),
// indexed by the squared distance d2 and zero beyond the last entry. The
// still mask (sigma 1.9, disc of radius 8) is the smoother one; the
// animation table uses a tighter kernel (sigma 1.4, radius 4), which also
// keeps its 4 million steps quick.
constexpr std::array<std::uint32_t, 65> KERNEL_512{
    4096, 3566, 3105, 2703, 2354, 2049, 1784, 1553, 1353, 1178, 1025, 893, 777, 677, 589, 513, 447,
    389,  339,  295,  257,  223,  195,  169,  147,  128,  112,  97,   85,  74,  64,  56,  49,  42,
    37,   32,   28,   24,   21,   18,   16,   14,   12,   11,   9,    8,   7,   6,   5,   5,   4,
    4,    3,    3,    2,    2,    2,    2,    1,    1,    1,    1,    1,   1,   1};
constexpr std::array<std::uint32_t, 17> KERNEL_2048{4096, 3174, 2459, 1905, 1476, 1144, 886, 687, 532,
                                                    412,  319,  248,  192,  149,  115,  89,  69};

class RankMask {
public:
    RankMask(std::uint32_t side_log2, std::span<const std::uint32_t> kernel_by_d2)
        : kernel_by_d2_(kernel_by_d2),
          log2_(side_log2),
          side_(1u << side_log2),
          n_(side_ * side_),
          blocks_(n_ / BLOCK),
          spread_(side_),
          pixel_of_tag_(n_),
          key_(n_),
          tree_(2 * static_cast<std::size_t>(blocks_)),
          stamp_(blocks_, ~0u)
    {
        // Pixels live in Z order, so a kernel footprint covers a few compact
        // runs of keys, and the tournament tree runs over blocks of 4 x 4
        // pixels: both keep each step's memory traffic small.
        for (std::uint32_t v = 0; v < side_; ++v)
            for (std::uint32_t b = 0; b < log2_; ++b)
                spread_[v] |= ((v >> b) & 1u) << (2 * b);
        for (std::uint32_t y = 0; y < side_; ++y)
            for (std::uint32_t x = 0; x < side_; ++x) {
                const std::uint32_t z = zorder(x, y);
                const std::uint32_t tag = tie_tag(z);
                pixel_of_tag_[tag] = y * side_ + x;
                key_[z] = tag;
            }
        for (std::uint32_t b = 0; b < blocks_; ++b)
            tree_[blocks_ + b] = block_min(b);
        for (std::size_t k = blocks_ - 1; k >= 1; --k)
            tree_[k] = std::min(tree_[2 * k], tree_[2 * k + 1]);
    }

    // rank[p] = order in which pixel p (row-major) was switched on.
    std::vector<std::uint32_t> ranks()
    {
        struct Offset {
            int dx, dy;
            std::uint64_t w;
        };
        std::vector<Offset> kernel;
        const int radius = static_cast<int>(std::sqrt(static_cast<double>(kernel_by_d2_.size())));
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const auto d2 = static_cast<std::size_t>(dx * dx + dy * dy);
                if (d2 < kernel_by_d2_.size())
                    kernel.push_back({dx, dy, std::uint64_t{kernel_by_d2_[d2]} << TAG_BITS});
            }

        std::vector<std::uint32_t> rank(n_);
        std::vector<std::uint32_t> dirty;
        const std::uint32_t mask = side_ - 1;
        for (std::uint32_t r = 0; r < n_; ++r) {
            const std::uint64_t best = tree_[1];
            const std::uint32_t p = pixel_of_tag_[best & TAG_MASK];
            rank[p] = r;
            const std::uint32_t px = p & mask, py = p >> log2_;
            dirty.clear();
            const auto touch = [&](std::uint32_t z) {
                const std::uint32_t b = z / BLOCK;
                if (stamp_[b] != r) {
                    stamp_[b] = r;
                    dirty.push_back(b);
                }
            };
            const std::uint32_t zp = zorder(px, py);
            key_[zp] = PLACED;
            touch(zp);
            for (const auto& k : kernel) {
                const std::uint32_t z = zorder((px + k.dx) & mask, (py + k.dy) & mask);
                if (key_[z] == PLACED)
                    continue;
                key_[z] += k.w;
                touch(z);
            }
            for (const std::uint32_t b : dirty)
                set_block(b, block_min(b));
        }
        return rank;
    }

private:
    // A key is energy << TAG_BITS | tag; the tag is unique per pixel, so the
    // smallest key names one pixel and equal energies are ordered by tag.
    static constexpr std::uint32_t TAG_BITS = 22;
    static constexpr std::uint64_t TAG_MASK = (std::uint64_t{1} << TAG_BITS) - 1;
    static constexpr std::uint64_t PLACED = ~std::uint64_t{0};
    static constexpr std::uint32_t BLOCK = 16;

    std::uint32_t zorder(std::uint32_t x, std::uint32_t y) const { return spread_[x] | (spread_[y] << 1); }

    // A bijection of 0 .. n-1 that scatters ties without a visible pattern.
    std::uint32_t tie_tag(std::uint32_t z) const
    {
        const std::uint32_t bits = 2 * log2_;
        const std::uint32_t m = n_ - 1;
        std::uint32_t x = (z ^ 0x2545fu) & m;
        for (int round = 0; round < 3; ++round) {
            x = (x * 0x9e3779b1u) & m;
            x ^= x >> (bits / 2 + 1);
        }
        return x;
    }

    std::uint64_t block_min(std::uint32_t b) const
    {
        const std::uint64_t* k = key_.data() + static_cast<std::size_t>(b) * BLOCK;
        std::uint64_t m = k[0];
        for (std::uint32_t i = 1; i < BLOCK; ++i)
            m = std::min(m, k[i]);
        return m;
    }

    // Keys only ever grow: stop once a node keeps its value.
    void set_block(std::uint32_t b, std::uint64_t key)
    {
        std::size_t k = blocks_ + static_cast<std::size_t>(b);
        if (tree_[k] == key)
            return;
        tree_[k] = key;
        for (k >>= 1; k >= 1; k >>= 1) {
            const std::uint64_t now = std::min(tree_[2 * k], tree_[2 * k + 1]);
            if (tree_[k] == now)
                break;
            tree_[k] = now;
        }
    }

    std::span<const std::uint32_t> kernel_by_d2_;
    std::uint32_t log2_, side_, n_, blocks_;
    std::vector<std::uint32_t> spread_;
    std::vector<std::uint32_t> pixel_of_tag_;
    std::vector<std::uint64_t> key_;
    std::vector<std::uint64_t> tree_;
    std::vector<std::uint32_t> stamp_;
};

std::vector<std::uint8_t> quantise(const std::vector<std::uint32_t>& rank, std::uint64_t levels)
{
    const std::uint64_t n = rank.size();
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(rank[i] * levels / n);
    return out;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const bool ok = write_file(dir + "/mask512.bin", quantise(RankMask(9, KERNEL_512).ranks(), 256)) &&
                    write_file(dir + "/table2048.bin", quantise(RankMask(11, KERNEL_2048).ranks(), 255));
    if (!ok) {
        std::fprintf(stderr, "%s: cannot write the tables into %s\n", argv[0], dir.c_str());
        return 1;
    }
    return 0;
}
