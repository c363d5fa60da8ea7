// SPDX-License-Identifier: MIT
#include "animation/container.h"

#include <algorithm>

#include "core/assertion.h"
#include "gif/lzw.h"

namespace dorvlib::animation::container {

namespace {

// Builds a GIF89a file in one growing buffer. The constructor writes the header, append() finds
// the box around the pixels whose shown colour differs from the previous frame and hands it to
// frame(), which emits the image blocks, and finish() closes the file. frame() notes in
// open_delay_ where its delay field lies, so that a later append() of an identical frame can
// lengthen it in place. Frames must come in display order, because each is drawn over what the
// earlier ones left.
constexpr std::uint8_t TRANSPARENT = 255;
constexpr std::uint8_t MIN_CODE_SIZE = 8;

} // namespace

Writer::Writer(std::uint16_t width, std::uint16_t height, std::optional<std::uint16_t> loop)
    : width_(width), height_(height)
{
    for (char c : {'G', 'I', 'F', '8', '9', 'a'})
        out_.push_back(static_cast<std::uint8_t>(c));
    put16(width);
    put16(height);
    // No global colour table is announced, so each image has to bring its own, as frame() does.
    out_.insert(out_.end(), {0x70, 0x00, 0x00});
    if (loop) {
        out_.insert(out_.end(), {0x21, 0xFF, 0x0B});
        for (char c : {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'})
            out_.push_back(static_cast<std::uint8_t>(c));
        out_.insert(out_.end(), {0x03, 0x01});
        put16(*loop);
        out_.push_back(0x00);
    }
}

void Writer::put16(std::uint16_t v)
{
    out_.push_back(static_cast<std::uint8_t>(v & 0xff));
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Writer::append(const frame::MappedFrame& f, std::uint16_t delay)
{
    const std::size_t w = width_;
    const std::size_t n = w * height_;
    check(f.indices.size() == n && f.shown.size() == n && (!f.previous || f.previous->size() == n),
          "mapped frame covers the logical screen");

    // The box starts inverted, so the first changed pixel sets all four sides. Without a previous
    // frame no pixel is skipped and the box becomes the whole screen.
    std::size_t left = w, top = height_, right = 0, bottom = 0;
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (f.previous && f.shown[i] == (*f.previous)[i])
            continue;
        const std::size_t x = i % w, y = i / w;
        any = true;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }

    if (!any) {
        check(open_delay_.has_value(), "an identical frame has a predecessor");
        // An offset rather than a pointer, so it stays right when out_ reallocates.
        const std::size_t at = *open_delay_;
        const std::uint32_t total = (out_[at] | (out_[at + 1] << 8)) + std::uint32_t{delay};
        // With 65000 stored and a delay of 1000, the total of 66000 splits into 65535 here and 465
        // for the extra frame. Two 16-bit delays reach at most 131070, so the rest fits one field.
        const std::uint32_t kept = std::min<std::uint32_t>(total, 65535);
        out_[at] = static_cast<std::uint8_t>(kept & 0xff);
        out_[at + 1] = static_cast<std::uint8_t>(kept >> 8);
        // Past the 16-bit field the remaining time goes to an invisible
        // one-pixel frame, so the total display time stays the same.
        if (total > 65535) {
            const std::uint8_t none = TRANSPARENT;
            // This moves open_delay_ to the new frame, so a further identical frame adds to that
            // field and not to the full one.
            frame({&none, 1}, f.palette, 0, 0, 1, 1, true, static_cast<std::uint16_t>(total - 65535));
        }
        return;
    }

    const std::size_t rw = right - left + 1, rh = bottom - top + 1;
    std::vector<std::uint8_t> rect(rw * rh);
    for (std::size_t y = 0; y < rh; ++y) {
        const std::size_t row = (top + y) * w + left;
        for (std::size_t x = 0; x < rw; ++x) {
            const std::size_t i = row + x;
            // Compares shown colours, not indices: each frame has its own palette, so equal
            // indices may mean different colours.
            const bool changed = !f.previous || f.shown[i] != (*f.previous)[i];
            rect[y * rw + x] = changed ? f.indices[i] : TRANSPARENT;
        }
    }
    frame(rect, f.palette, static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(top),
          static_cast<std::uint16_t>(rw), static_cast<std::uint16_t>(rh), f.previous.has_value(), delay);
}

void Writer::frame(std::span<const std::uint8_t> indices, std::span<const std::uint32_t> palette, std::uint16_t left,
                   std::uint16_t top, std::uint16_t width, std::uint16_t height, bool transparent, std::uint16_t delay)
{
    check(palette.size() <= 256, "frame palette holds at most 256 entries");
    check(indices.size() == std::size_t{width} * height, "frame indices cover the rectangle");

    // Graphic control extension: disposal "leave in place" (1 << 2).
    out_.insert(out_.end(), {0x21, 0xF9, 0x04, static_cast<std::uint8_t>(0x04 | (transparent ? 1 : 0))});
    open_delay_ = out_.size();
    put16(delay);
    out_.push_back(transparent ? TRANSPARENT : 0x00);
    out_.push_back(0x00);

    out_.push_back(0x2C);
    put16(left);
    put16(top);
    put16(width);
    put16(height);
    out_.push_back(0x87);

    const std::size_t table = out_.size();
    // The descriptor promises 256 entries whatever the palette size; 255 colours fill 765 of these
    // 768 bytes and the rest stays zero.
    out_.resize(table + 768, 0);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        out_[table + 3 * i] = static_cast<std::uint8_t>(palette[i] & 0xff);
        out_[table + 3 * i + 1] = static_cast<std::uint8_t>((palette[i] >> 8) & 0xff);
        out_[table + 3 * i + 2] = static_cast<std::uint8_t>((palette[i] >> 16) & 0xff);
    }

    out_.push_back(MIN_CODE_SIZE);
    const std::vector<std::uint8_t> codes = gif::lzw(indices, MIN_CODE_SIZE, true);
    // Each data block has a one-byte length, so 600 bytes go out as 255, 255 and 90; the zero
    // written after the loop ends the data.
    for (std::size_t at = 0; at < codes.size(); at += 255) {
        const std::size_t len = std::min<std::size_t>(255, codes.size() - at);
        out_.push_back(static_cast<std::uint8_t>(len));
        out_.insert(out_.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
                    codes.begin() + static_cast<std::ptrdiff_t>(at + len));
    }
    out_.push_back(0x00);
}

// Moves the buffer out of the writer, hence the call on an rvalue; it must come after the last
// append().
std::vector<std::uint8_t> Writer::finish() &&
{
    out_.push_back(0x3B);
    return std::move(out_);
}

} // namespace dorvlib::animation::container
