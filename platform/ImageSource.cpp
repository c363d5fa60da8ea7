// SPDX-License-Identifier: MIT
#include "ImageSource.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "APNGFrames.h"
#include "APNGStructure.h"
#include "RawDevelopment.h"
#include "SourceType.h"
#include "TypeIdentifier.h"
#include "VariantReading.h"
#include "VipsConvert.h"
#include "VipsRuntime.h"

namespace DorvPlatform {

using vips::VImage;
namespace T = TypeIdentifier;

struct ImageSource::Impl {
    // The file stays open. Headers are read through it as the loader asks
    // (HEIF: all its items' data, within `check`); the whole file is read
    // once, within `check`, when pixels are decoded, or when opening needs
    // it (GIF and WebP frames, PSD), and all the images come from those
    // bytes.
    std::optional<detail::SourceFile> file;
    WholeReadCheck check;
    std::optional<std::string> type;
    int64_t count = 0;
    std::optional<ImageProperties> first;
    // GIF and WebP: every frame, one below the other, decoded on demand.
    std::optional<VImage> frames;
    int64_t frameHeight = 0;
    std::vector<int> delaysMs;
    std::optional<int> vipsLoop;
    // A GIF of more frames than can be read: how many it holds.
    std::optional<int64_t> unreadableFrames;
    // An animated PNG: its chunks as walked through the file when opened.
    std::optional<detail::APNGStructure> apng;

    bool isAnimationContainer() const { return type == T::gif || type == T::webp; }
    bool isHEIF() const { return type == T::heic || type == T::heics || type == T::avif; }
    bool isPaged() const { return type == T::tiff; }
    bool isRaw() const { return type && T::conformsTo(*type, T::rawImage); }
    // ImageMagick reads only from memory.
    bool inspectsWhole() const
    {
        return isAnimationContainer() || type == T::photoshopImage || type == T::bmp || type == T::ico ||
               type == T::tga || type == T::pam;
    }

    std::optional<AnimationProperties> frameContainer(int64_t index) const
    {
        AnimationProperties container;
        if (size_t(index) < delaysMs.size()) {
            container.unclampedDelayTime = delaysMs[size_t(index)] / 1000.0;
            container.delayTime = container.unclampedDelayTime;
        }
        return container;
    }

    // The whole file, read on first use; absent when it cannot be read or
    // the check refused it.
    std::optional<detail::SourceBytes> wholeBytes() const
    {
        std::lock_guard lock(mutex);
        if (!wholeRead) {
            bytes = file->readAll(check, type ? std::string_view(*type) : std::string_view());
            wholeRead = true;
        }
        return bytes;
    }

    std::optional<AnimationProperties> apngContainer(int64_t index) const
    {
        AnimationProperties container;
        container.unclampedDelayTime = apng->frames[size_t(index)].delay();
        container.delayTime = container.unclampedDelayTime;
        return container;
    }

    // Frame `index` of an animated PNG, composed from the whole file;
    // absent when the file no longer holds the animation it held when
    // opened. Frames are composed in order, so the composition goes on from
    // the frame asked for last.
    std::optional<VImage> apngFrame(int64_t index) const
    {
        std::lock_guard lock(framesMutex);
        if (!apngFrames || apngFrames->nextIndex() > size_t(index)) {
            apngFrames.reset();
            const auto bytes = wholeBytes();
            if (!bytes || detail::typeOf(*bytes) != type) {
                return std::nullopt;
            }
            auto structure = detail::apngStructure(bytes->data(), bytes->size());
            if (!structure || *structure != *apng) {
                return std::nullopt;
            }
            apngFrames.emplace(*bytes, std::move(*structure));
        }
        while (apngFrames->nextIndex() < size_t(index)) {
            apngFrames->next();
        }
        const std::vector<uint8_t>& canvas = apngFrames->next();
        return detail::imageFromBytes(canvas.data(), apng->width, apng->height, 4);
    }

    // Image `page`'s header: from the whole bytes once they are read, else
    // through the file.
    std::optional<VImage> header(int page) const
    {
        if (const auto whole = bytesReadSoFar()) {
            return detail::loadByType(*whole, *type, page, 1);
        }
        // libheif reads the data of every item in a file it opens, which can
        // be all of the file: that read is a whole read too.
        if (isHEIF() && check && !check(*type, file->size())) {
            return std::nullopt;
        }
        try {
            return detail::loadHeaderByType(*file, *type, page);
        } catch (const vips::VError&) {
            // A TIFF that only ImageMagick reads: it reads only from memory.
            if (type != T::tiff ||
                detail::tiffReading(file->size(), detail::readerOf(*file)) != detail::VariantReading::imageMagick) {
                throw;
            }
        }
        const auto whole = wholeBytes();
        return whole ? detail::loadByType(*whole, *type, page, 1) : std::nullopt;
    }

    void open();

private:
    std::optional<detail::SourceBytes> bytesReadSoFar() const
    {
        std::lock_guard lock(mutex);
        return bytes;
    }

    mutable std::mutex mutex;
    mutable bool wholeRead = false;
    mutable std::optional<detail::SourceBytes> bytes;
    mutable std::mutex framesMutex;
    mutable std::optional<detail::APNGFrames> apngFrames;
};

namespace {

int vipsPageCount(const VImage& image)
{
    return image.get_typeof(VIPS_META_N_PAGES) != 0 ? image.get_int(VIPS_META_N_PAGES) : 1;
}

// Reads through the file a block at a time, for walking chunk headers: a
// PNG of many small chunks costs one read per block, not one per chunk.
class BlockReader {
public:
    explicit BlockReader(const detail::SourceFile& file) : file_(file) {}

    bool operator()(uint64_t offset, uint8_t* out, size_t length)
    {
        if (offset < start_ || length > block_.size() || offset - start_ > block_.size() - length) {
            const uint64_t size = uint64_t(file_.size());
            if (offset > size || length > size - offset) {
                return false;
            }
            block_.resize(size_t(std::min<uint64_t>(std::max(length, blockSize), size - offset)));
            if (!file_.readRange(int64_t(offset), block_.data(), block_.size())) {
                block_.clear();
                return false;
            }
            start_ = offset;
        }
        std::copy_n(block_.data() + (offset - start_), length, out);
        return true;
    }

private:
    static constexpr size_t blockSize = 4096;
    const detail::SourceFile& file_;
    std::vector<uint8_t> block_;
    uint64_t start_ = 0;
};

ImageProperties sizeProperties(int64_t width, int64_t height)
{
    ImageProperties properties;
    properties.pixelWidth = width;
    properties.pixelHeight = height;
    return properties;
}

} // namespace

void ImageSource::Impl::open()
{
    if (!type) {
        return;
    }
    if (isRaw()) {
        if (auto info = detail::probeRaw(file->descriptorPath())) {
            count = 1;
            first = sizeProperties(info->width, info->height);
        }
        return;
    }
    try {
        if (isAnimationContainer()) {
            const auto whole = wholeBytes();
            if (!whole) {
                return;
            }
            VImage all = *detail::loadByType(*whole, *type, 0, -1);
            frameHeight =
                all.get_typeof(VIPS_META_PAGE_HEIGHT) != 0 ? all.get_int(VIPS_META_PAGE_HEIGHT) : all.height();
            if (frameHeight <= 0 || all.height() % frameHeight != 0) {
                return;
            }
            if (all.get_typeof("delay") != 0) {
                delaysMs = all.get_array_int("delay");
            }
            if (all.get_typeof("loop") != 0) {
                vipsLoop = all.get_int("loop");
            }
            count = all.height() / frameHeight;
            frames = all;
            first = sizeProperties(all.width(), frameHeight);
            (type == T::gif ? first->gif : first->webp) = frameContainer(0);
            return;
        }
        const auto image = header(0);
        if (!image) {
            return;
        }
        // A HEIF file is its primary image: this libheif reads no image
        // sequences, so the top-level images beside it (tiles of a grid,
        // a burst, a stereo pair) are never frames.
        count = isPaged() ? vipsPageCount(*image) : 1;
        first = sizeProperties(image->width(), image->height());
        if (type == T::png) {
            // Only chunk headers and frame controls are read here.
            BlockReader reader(*file);
            apng = detail::apngStructure(
                [&reader](uint64_t offset, uint8_t* out, size_t length) { return reader(offset, out, length); },
                uint64_t(file->size()));
            if (apng) {
                count = int64_t(apng->frames.size());
                first->png = apngContainer(0);
            }
        }
    } catch (const detail::FrameLimitExceeded& e) {
        unreadableFrames = e.frames;
    } catch (const vips::VError&) {
        count = 0;
        first.reset();
        frames.reset();
        apng.reset();
    }
}

std::optional<ImageSource> ImageSource::createWithURL(const std::filesystem::path& file, const WholeReadCheck& check)
{
    auto source = detail::SourceFile::open(file);
    if (!source) {
        return std::nullopt;
    }
    auto impl = std::make_shared<Impl>();
    impl->check = check;
    if (detail::ensureVips()) {
        impl->type = detail::typeOf(*source);
        impl->file = std::move(source);
        if (impl->type && impl->inspectsWhole()) {
            // The type is taken again from the bytes that are decoded, in
            // case the file changed in between. A refused read keeps the
            // type and gives no images.
            if (const auto whole = impl->wholeBytes()) {
                impl->type = detail::typeOf(*whole);
                if (impl->isRaw()) {
                    impl->type.reset();
                }
            }
        }
        impl->open();
    }
    return ImageSource(std::move(impl));
}

const std::optional<std::string>& ImageSource::type() const
{
    return impl_->type;
}

int64_t ImageSource::count() const
{
    return impl_->count;
}

std::optional<int64_t> ImageSource::unreadableFrameCount() const
{
    return impl_->unreadableFrames;
}

std::optional<ImageProperties> ImageSource::propertiesAtIndex(int64_t index) const
{
    const Impl& s = *impl_;
    if (index < 0 || index >= s.count) {
        return std::nullopt;
    }
    if (index == 0) {
        return s.first;
    }
    if (s.apng) {
        ImageProperties properties = sizeProperties(s.apng->width, s.apng->height);
        properties.png = s.apngContainer(index);
        return properties;
    }
    if (s.isAnimationContainer()) {
        ImageProperties properties = sizeProperties(s.frames->width(), s.frameHeight);
        (s.type == T::gif ? properties.gif : properties.webp) = s.frameContainer(index);
        return properties;
    }
    if (s.isPaged()) {
        try {
            const auto image = s.header(int(index));
            return image ? std::optional(sizeProperties(image->width(), image->height())) : std::nullopt;
        } catch (const vips::VError&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<ImageProperties> ImageSource::properties() const
{
    const Impl& s = *impl_;
    if (s.count == 0) {
        return std::nullopt;
    }
    ImageProperties properties;
    if (s.type == T::gif) {
        // libvips counts plays: 0 forever, 1 for a GIF without a loop block,
        // else the block's repeat count + 1. The file's own statement is the
        // repeat count, absent without a block.
        AnimationProperties container;
        if (s.vipsLoop && *s.vipsLoop != 1) {
            container.loopCount = *s.vipsLoop == 0 ? 0 : *s.vipsLoop - 1;
        }
        properties.gif = container;
    } else if (s.type == T::webp) {
        AnimationProperties container;
        if (s.vipsLoop && s.count > 1) {
            container.loopCount = *s.vipsLoop;
        }
        properties.webp = container;
    } else if (s.apng) {
        AnimationProperties container;
        container.loopCount = s.apng->plays;
        properties.png = container;
    }
    return properties;
}

BitmapRef ImageSource::createImageAtIndex(int64_t index) const
{
    const Impl& s = *impl_;
    if (index < 0 || index >= s.count) {
        return nullptr;
    }
    try {
        VImage image;
        if (s.isRaw()) {
            const auto bytes = s.wholeBytes();
            auto developed = bytes ? detail::developRaw(*bytes) : std::nullopt;
            if (!developed) {
                return nullptr;
            }
            image =
                detail::imageFromBytes(developed->pixels.data(), developed->width, developed->height, developed->bands);
        } else if (s.isAnimationContainer()) {
            image = s.frames->extract_area(0, int(index * s.frameHeight), s.frames->width(), int(s.frameHeight));
        } else if (s.apng) {
            const auto frame = s.apngFrame(index);
            if (!frame) {
                return nullptr;
            }
            image = *frame;
        } else {
            // The pixels come from the whole file, read now: it must still
            // be what its header said.
            const auto bytes = s.wholeBytes();
            const auto stated = propertiesAtIndex(index);
            if (!bytes || detail::typeOf(*bytes) != s.type || !stated) {
                return nullptr;
            }
            image = *detail::loadByType(*bytes, *s.type, int(index), 1);
            if (image.width() != stated->pixelWidth || image.height() != stated->pixelHeight) {
                return nullptr;
            }
        }
        VImage working = detail::toWorkingForm(image);
        return detail::renderToBitmap(working, 0, 0, working.width(), working.height());
    } catch (const vips::VError&) {
        return nullptr;
    }
}

} // namespace DorvPlatform
