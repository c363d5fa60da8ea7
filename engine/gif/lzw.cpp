// SPDX-License-Identifier: MIT
#include "gif/lzw.h"

#include "core/assertion.h"

namespace dorvlib::gif {

namespace {

// Turns palette indices into a GIF LZW code stream. lzw() extends the current string while
// DirectTable knows it; on a miss it emits the string's code through BitWriter and stores the
// extended string under the next free code. Codes widen as the dictionary fills, until a clear
// code starts it over.
constexpr std::uint32_t MAX_CODE = 4095;
constexpr std::uint32_t MAX_BITS = 12;

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    // At most 7 bits are pending on entry and a code adds at most 12, so 32 bits suffice. The
    // single index 1 with minimum size 2 puts 4, 1, 5 at 3 bits each: byte 4C here, then 01 from
    // flush().
    void put(std::uint32_t code, std::uint32_t bits)
    {
        pending_ |= code << count_;
        count_ += bits;
        while (count_ >= 8) {
            out_.push_back(static_cast<std::uint8_t>(pending_ & 0xff));
            pending_ >>= 8;
            count_ -= 8;
        }
    }

    void flush()
    {
        if (count_ > 0)
            out_.push_back(static_cast<std::uint8_t>(pending_ & 0xff));
        pending_ = 0;
        count_ = 0;
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint32_t pending_ = 0;
    std::uint32_t count_ = 0;
};

} // namespace

DirectTable::DirectTable() : codes_(std::size_t{MAX_CODE + 1} * 256, 0)
{
    filled_.reserve(MAX_CODE + 1);
}

void DirectTable::insert(std::uint16_t prefix, std::uint8_t byte, std::uint16_t code)
{
    const auto s = slot(prefix, byte);
    codes_[s] = code;
    filled_.push_back(static_cast<std::uint32_t>(s));
}

void DirectTable::reset()
{
    // Clearing the whole table would touch 1048576 slots; at most 4096 are filled between resets.
    for (const auto s : filled_)
        codes_[s] = 0;
    filled_.clear();
}

std::vector<std::uint8_t> lzw(std::span<const std::uint8_t> indices, std::uint8_t min_code_size, bool defer_clear)
{
    check(min_code_size >= 2 && min_code_size <= 8, "LZW minimum code size is 2..8");
    const std::uint32_t clear = 1u << min_code_size;
    const std::uint32_t end = clear + 1;
    std::uint32_t next = clear + 2;
    std::uint32_t size = min_code_size + 1u;

    std::vector<std::uint8_t> out;
    out.reserve(indices.size() / 2 + 16);
    BitWriter bits(out);
    bits.put(clear, size);
    if (indices.empty()) {
        bits.put(end, size);
        bits.flush();
        return out;
    }

    DirectTable table;
    const auto restart = [&] {
        // The clear code must go out at the old width, which a decoder is still reading, before
        // size drops.
        bits.put(clear, size);
        table.reset();
        size = min_code_size + 1u;
        next = clear + 2;
    };

    std::uint32_t prefix = indices[0];
    for (std::size_t i = 1; i < indices.size(); ++i) {
        const std::uint8_t b = indices[i];
        if (const auto code = table.find(static_cast<std::uint16_t>(prefix), b); code != 0) {
            prefix = code;
            continue;
        }
        bits.put(prefix, size);
        if (next <= MAX_CODE) {
            table.insert(static_cast<std::uint16_t>(prefix), b, static_cast<std::uint16_t>(next));
            // A decoder adds each entry one code later, so 3-bit codes widen when code 8 is
            // assigned, not 7.
            if (size < MAX_BITS && next == (1u << size))
                ++size;
            ++next;
            if (next > MAX_CODE && !defer_clear)
                restart();
        } else {
            // Only reached with a deferred clear: the dictionary stayed full
            // for one more code.
            restart();
        }
        // No emitted code covers b yet, so it begins the next string, even right after a restart.
        prefix = b;
    }
    bits.put(prefix, size);
    bits.put(end, size);
    bits.flush();
    return out;
}

} // namespace dorvlib::gif
