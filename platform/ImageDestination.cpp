// SPDX-License-Identifier: MIT
#include "ImageDestination.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <mutex>

#include "ReadOnceImage.h"
#include "TransparentFill.h"
#include "TypeIdentifier.h"
#include "VipsConvert.h"
#include "VipsRuntime.h"

namespace DorvPlatform {
namespace {

using vips::VImage;
namespace T = TypeIdentifier;

// Encodes bitmaps into files in memory through libvips. The first query for writable types tries
// each saver on a small grey image and keeps the answer for the process; destinations are created
// against that set, collect images, and encode them in finalize. A single image goes through the
// same saver function as the trial, while several are stacked into one tall image for the GIF
// writer. libvips errors are caught and show up as a missing type or a false result.
struct BlobDeleter {
    void operator()(VipsBlob* blob) const { vips_area_unref(VIPS_AREA(blob)); }
};
using Blob = std::unique_ptr<VipsBlob, BlobDeleter>;

std::vector<uint8_t> bytesOf(VipsBlob* raw)
{
    Blob blob(raw);
    size_t length = 0;
    const void* data = vips_blob_get(blob.get(), &length);
    if (data == nullptr || length == 0) {
        return {};
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + length);
}

// libvips' quality scale is 1 to 100.
int vipsQuality(double quality)
{
    return int(std::clamp<long>(std::lround(std::clamp(quality, 0.0, 1.0) * 100.0), 1, 100));
}

// Encodes one image (straight alpha or opaque, sRGB, 8 bits) as `type`.
// Throws vips::VError.
std::vector<uint8_t> saveStill(std::string_view type, VImage image, std::optional<double> quality)
{
    auto options = [&] {
        auto* o = VImage::option()->set("strip", true);
        if (quality) {
            o->set("Q", vipsQuality(*quality));
        }
        return o;
    };
    if (type == T::jpeg) {
        if (image.bands() == 4) {
            image = image.flatten();
        }
        return bytesOf(image.jpegsave_buffer(options()));
    }
    if (type == T::png) {
        return bytesOf(image.pngsave_buffer(VImage::option()->set("strip", true)));
    }
    if (type == T::heic) {
        return bytesOf(image.heifsave_buffer(options()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC)));
    }
    if (type == T::avif) {
        return bytesOf(image.heifsave_buffer(options()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_AV1)));
    }
    if (type == T::gif) {
        return bytesOf(image.gifsave_buffer(VImage::option()->set("strip", true)));
    }
    return {};
}

// What libvips' GIF writer takes: 0 loops forever, 1 writes no loop block,
// n writes a block repeating n - 1 times.
int vipsLoop(std::optional<int64_t> loopCount)
{
    if (!loopCount) {
        return 1;
    }
    if (*loopCount <= 0) {
        return 0;
    }
    return int(std::min<int64_t>(*loopCount, 65535) + 1);
}

int delayMilliseconds(const DestinationImageProperties& properties)
{
    const double seconds = properties.gifUnclampedDelayTime.value_or(properties.gifDelayTime.value_or(0));
    if (!std::isfinite(seconds) || seconds <= 0) {
        return 0;
    }
    return int(std::min<double>(std::lround(seconds * 1000.0), INT_MAX));
}

// A copy of straight RGBA pixels whose fully transparent pixels take the
// colour of their visible neighbours: the lossy coders subsample and blend
// colour, and black there would darken the visible edge.
VImage withTransparentColourFilled(const VImage& image)
{
    size_t size = 0;
    const std::unique_ptr<void, decltype(&g_free)> memory(image.write_to_memory(&size), &g_free);
    if (!memory || size != size_t(image.width()) * size_t(image.height()) * 4) {
        throw vips::VError("the image could not be read into memory");
    }
    auto* bytes = static_cast<uint8_t*>(memory.get());
    fillTransparentColour(std::span<uint8_t>(bytes, size), image.width(), image.height());
    return detail::imageFromBytes(bytes, image.width(), image.height(), 4);
}

// Whether libheif reads the file back as an image of width x height: an
// encoder that fails on a size can still leave a file with no image in it.
bool readsBackAs(const std::vector<uint8_t>& data, int64_t width, int64_t height)
{
    Blob blob(vips_blob_new(nullptr, data.data(), data.size()));
    try {
        const VImage image = VImage::heifload_buffer(blob.get(), VImage::option()->set("fail_on", VIPS_FAIL_ON_ERROR));
        return image.width() == width && image.height() == height;
    } catch (const vips::VError&) {
        return false;
    }
}

} // namespace

std::optional<int64_t> longestWritableSide(std::string_view type, int64_t width, int64_t height)
{
    if (type == T::heic) {
        // x265 narrows its coding blocks for a side below 32, and the levels
        // that allow long sides refuse narrow blocks.
        return std::min(width, height) < 32 ? 4216 : 16384;
    }
    if (type == T::avif) {
        return 16384;
    }
    return std::nullopt;
}

const std::set<std::string, std::less<>>& writableTypeIdentifiers()
{
    static const std::set<std::string, std::less<>> types = [] {
        std::set<std::string, std::less<>> result;
        if (!detail::ensureVips()) {
            return result;
        }
        // Each type is tried on a small image: a libvips build can have a
        // saver whose codec is missing (libheif without an encoder).
        std::vector<uint8_t> probe(16 * 16 * 3, 128);
        for (std::string_view type : {T::jpeg, T::png, T::heic, T::avif, T::gif}) {
            try {
                if (!saveStill(type, detail::imageFromBytes(probe.data(), 16, 16, 3), 0.5).empty()) {
                    result.emplace(type);
                }
            } catch (const vips::VError&) {
            }
        }
        return result;
    }();
    return types;
}

std::optional<ImageDestination> ImageDestination::createWithData(std::string_view type, int64_t count)
{
    if (count < 1 || !writableTypeIdentifiers().contains(type)) {
        return std::nullopt;
    }
    return ImageDestination(std::string(type), count);
}

void ImageDestination::setProperties(const DestinationProperties& properties)
{
    properties_ = properties;
}

void ImageDestination::addImage(BitmapRef image, const DestinationImageProperties& properties)
{
    images_.emplace_back(std::move(image), properties);
}

bool ImageDestination::finalize()
{
    if (finalized_ || int64_t(images_.size()) != count_) {
        return false;
    }
    finalized_ = true;
    for (const auto& [image, properties] : images_) {
        if (!image) {
            return false;
        }
    }
    try {
        if (count_ == 1) {
            auto& [image, properties] = images_.front();
            const int64_t width = image->width;
            const int64_t height = image->height;
            const auto longest = longestWritableSide(type_, width, height);
            if (longest && std::max(width, height) > *longest) {
                return false;
            }
            const bool heif = type_ == T::heic || type_ == T::avif;
            VImage straight;
            if (heif && hasAlpha(image->alphaInfo)) {
                // The filled copy is what the saver reads.
                straight = withTransparentColourFilled(detail::straightFormOf(*image));
                image.reset();
            } else if (heif) {
                // libheif encodes from a whole copy of its own.
                straight = detail::straightFormReadOnce(std::move(image));
            } else {
                straight = detail::straightFormOf(*image);
            }
            data_ = saveStill(type_, straight, properties.lossyCompressionQuality);
            if (heif && !readsBackAs(data_, width, height)) {
                data_.clear();
            }
            return !data_.empty();
        }
        // Several images: a GIF animation.
        if (type_ != T::gif) {
            return false;
        }
        const BitmapRef& first = images_.front().first;
        const bool anyAlpha =
            std::ranges::any_of(images_, [](const auto& entry) { return hasAlpha(entry.first->alphaInfo); });
        std::vector<VImage> frames;
        std::vector<int> delays;
        for (const auto& [image, properties] : images_) {
            if (image->width != first->width || image->height != first->height) {
                return false;
            }
            VImage frame = detail::straightFormOf(*image);
            if (anyAlpha && frame.bands() == 3) {
                frame = frame.bandjoin_const({255});
            }
            frames.push_back(frame);
            delays.push_back(delayMilliseconds(properties));
        }
        if (first->height > INT_MAX / int64_t(frames.size())) {
            return false;
        }
        VImage animation = VImage::arrayjoin(frames, VImage::option()->set("across", 1)).copy();
        animation.set(VIPS_META_PAGE_HEIGHT, int(first->height));
        animation.set("delay", delays);
        animation.set("loop", vipsLoop(properties_.gifLoopCount));
        data_ = bytesOf(animation.gifsave_buffer(VImage::option()->set("strip", true)));
        return !data_.empty();
    } catch (const vips::VError&) {
        data_.clear();
        return false;
    }
}

} // namespace DorvPlatform
