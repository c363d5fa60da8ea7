// SPDX-License-Identifier: MIT
#include "ReadOnceImage.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "VipsConvert.h"

namespace DorvPlatform::detail {
namespace {

using vips::VImage;

// What the image reads from, and which of its rows have been read whole.
// Owned by the image and deleted when it closes.
struct Rows {
    std::mutex mutex;
    BitmapRef bitmap;
    std::optional<VImage> straight; // reads the bitmap's memory
    std::vector<bool> read;
    int unread = 0;
    int reading = 0; // copies under way: the bitmap goes only after the last
};

void* startRegion(VipsImage*, void* a, void*)
{
    auto* rows = static_cast<Rows*>(a);
    std::lock_guard lock(rows->mutex);
    return rows->straight ? vips_region_new(rows->straight->get_image()) : nullptr;
}

int stopRegion(void* sequence, void*, void*)
{
    if (sequence != nullptr) {
        g_object_unref(sequence);
    }
    return 0;
}

int generate(VipsRegion* out, void* sequence, void* a, void*, gboolean*)
{
    auto* rows = static_cast<Rows*>(a);
    auto* in = static_cast<VipsRegion*>(sequence);
    const VipsRect area = out->valid;
    {
        std::lock_guard lock(rows->mutex);
        if (in == nullptr || !rows->straight) {
            vips_error("readonce", "%s", "the image's rows were already read");
            return -1;
        }
        ++rows->reading;
    }
    VipsRect wanted = area;
    const bool copied = vips_region_prepare(in, &wanted) == 0;
    if (copied) {
        vips_region_copy(in, out, &wanted, area.left, area.top);
    }
    std::optional<VImage> straight;
    BitmapRef bitmap;
    {
        std::lock_guard lock(rows->mutex);
        --rows->reading;
        // Only whole rows count: a narrower read leaves the bitmap held.
        if (copied && area.left == 0 && area.width == out->im->Xsize) {
            for (int y = area.top; y < area.top + area.height; ++y) {
                if (!rows->read[size_t(y)]) {
                    rows->read[size_t(y)] = true;
                    --rows->unread;
                }
            }
        }
        if (rows->unread == 0 && rows->reading == 0) {
            // Let go outside the lock: the image first, as it reads the bitmap.
            straight.swap(rows->straight);
            bitmap.swap(rows->bitmap);
        }
    }
    straight.reset();
    return copied ? 0 : -1;
}

void deleteRows(VipsImage*, void* a)
{
    delete static_cast<Rows*>(a);
}

} // namespace

VImage straightFormReadOnce(BitmapRef bitmap)
{
    if (!bitmap) {
        throw vips::VError("no bitmap");
    }
    auto owned = std::make_unique<Rows>();
    owned->straight = straightFormOf(*bitmap);
    owned->bitmap = std::move(bitmap);
    owned->read.assign(size_t(owned->straight->height()), false);
    owned->unread = owned->straight->height();
    VipsImage* in = owned->straight->get_image();
    VImage image(vips_image_new());
    VipsImage* out = image.get_image();
    Rows* rows = owned.release();
    g_signal_connect(out, "close", G_CALLBACK(deleteRows), rows);
    if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_THINSTRIP, in, nullptr) ||
        vips_image_generate(out, startRegion, generate, stopRegion, rows, nullptr)) {
        throw vips::VError();
    }
    return image;
}

} // namespace DorvPlatform::detail
