// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace DorvPlatform {

// How the fourth byte of each RGBA pixel is used. Every bitmap of this
// platform holds its bytes in the order red, green, blue, alpha.
enum class AlphaInfo {
    premultipliedLast, // alpha, colours premultiplied by it
    last,              // alpha, colours not premultiplied
    noneSkipLast,      // opaque; the fourth byte is 255
};

// True for the layouts that carry alpha.
bool hasAlpha(AlphaInfo alphaInfo);

// std::allocator, except that elements made without a value are left as the
// memory has them: a pixel buffer that is written whole is not zeroed first,
// and its fresh pages stay unresident until they are written.
template <class T> struct UnfilledAllocator : std::allocator<T> {
    template <class U> struct rebind {
        using other = UnfilledAllocator<U>;
    };
    UnfilledAllocator() = default;
    template <class U> UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
    template <class U> void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A bitmap's bytes. `PixelBytes(n)` holds n bytes of no set value: only for
// buffers that are written whole before they are read.
using PixelBytes = std::vector<uint8_t, UnfilledAllocator<uint8_t>>;

// An immutable decoded image: 8-bit sRGB RGBA rows, top to bottom, packed at
// width * 4 bytes. Always shared as `BitmapRef` and never changed once made.
struct Bitmap {
    int64_t width = 0;
    int64_t height = 0;
    AlphaInfo alphaInfo = AlphaInfo::noneSkipLast;
    PixelBytes pixels;

    size_t bytesPerRow() const { return size_t(width) * 4; }

    // A bitmap over `pixels`; null unless width and height are at least 1
    // and `pixels` holds exactly width * height * 4 bytes.
    static std::shared_ptr<const Bitmap> make(int64_t width, int64_t height, AlphaInfo alphaInfo, PixelBytes pixels);
    // The same over a copy of `pixels`.
    static std::shared_ptr<const Bitmap> make(int64_t width, int64_t height, AlphaInfo alphaInfo,
                                              std::span<const uint8_t> pixels);
};
using BitmapRef = std::shared_ptr<const Bitmap>;

// An RGBA colour with components from 0 to 1, not premultiplied.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
};

// Draws into a buffer the caller owns (the caller keeps it alive while the
// context is used). Pixels are 8-bit sRGB in the order red, green, blue,
// alpha; the context's layout is premultipliedLast or noneSkipLast.
class BitmapContext {
public:
    // Absent when the layout is `last` (drawing needs premultiplied or opaque
    // pixels), a side is below 1, bytesPerRow is below width * 4, or the
    // buffer is smaller than bytesPerRow * height.
    static std::optional<BitmapContext> create(std::span<uint8_t> buffer, int64_t width, int64_t height,
                                               size_t bytesPerRow, AlphaInfo layout);

    int64_t width() const { return width_; }
    int64_t height() const { return height_; }

    // Fills the whole context with `color` (replacing what was there).
    void fill(const Color& color);

    // Composites `image` over the context, source over, with its top-left
    // corner at the context's top-left corner at the image's own size;
    // whatever lies outside the context is clipped.
    void draw(const Bitmap& image);

    // A copy of the context's pixels as an immutable bitmap.
    BitmapRef makeImage() const;

private:
    BitmapContext(std::span<uint8_t> buffer, int64_t width, int64_t height, size_t bytesPerRow, AlphaInfo layout)
        : buffer_(buffer), width_(width), height_(height), bytesPerRow_(bytesPerRow), layout_(layout)
    {
    }

    std::span<uint8_t> buffer_;
    int64_t width_;
    int64_t height_;
    size_t bytesPerRow_;
    AlphaInfo layout_;
};

} // namespace DorvPlatform
