// SPDX-License-Identifier: MIT
#include "gif_reader.h"

#include <gif_lib.h>

#include <cstring>
#include <memory>

namespace dorv_test {

namespace {

// Decodes a GIF held in memory through giflib and copies the result into a DecodedGif. The Source
// is the read position that giflib's callback advances, and Closer ties the giflib handle to a
// unique_ptr. Everything is copied out before the handle closes, so the result holds no giflib
// memory.
struct Source {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

int read_from(GifFileType* gif, GifByteType* out, int want)
{
    auto* src = static_cast<Source*>(gif->UserData);
    // at never passes the end, so the subtraction can't wrap. At the end of the data fewer bytes
    // than wanted are returned, down to 0, and giflib reports a read error.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(want), src->bytes.size() - src->at);
    std::memcpy(out, src->bytes.data() + src->at, n);
    src->at += n;
    return static_cast<int>(n);
}

std::vector<Rgb> colors_of(const ColorMapObject* map)
{
    std::vector<Rgb> out;
    // giflib has a null map where the file has no table; that becomes an empty list.
    if (!map)
        return out;
    for (int i = 0; i < map->ColorCount; ++i)
        out.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    return out;
}

struct Closer {
    void operator()(GifFileType* gif) const
    {
        // DGifCloseFile needs somewhere to put its error, which a deleter can't report, so it is
        // dropped.
        int err = 0;
        DGifCloseFile(gif, &err);
    }
};

std::optional<int> loop_of(const ExtensionBlock* blocks, int count)
{
    // The count lies in the block after the application header, so the last block is never tried
    // as a header.
    for (int e = 0; e + 1 < count; ++e) {
        const ExtensionBlock& b = blocks[e];
        if (b.Function != APPLICATION_EXT_FUNC_CODE || b.ByteCount != 11 ||
            std::memcmp(b.Bytes, "NETSCAPE2.0", 11) != 0)
            continue;
        const ExtensionBlock& data = blocks[e + 1];
        if (data.ByteCount >= 3 && data.Bytes[0] == 1)
            return data.Bytes[1] | (data.Bytes[2] << 8);
    }
    return std::nullopt;
}

} // namespace

DecodedGif read_gif(std::span<const std::uint8_t> bytes)
{
    DecodedGif result;
    // Declared before gif so that it outlives the handle, which keeps a pointer to it.
    Source src{bytes};
    int err = 0;
    std::unique_ptr<GifFileType, Closer> gif(DGifOpen(&src, read_from, &err));
    if (!gif) {
        // GifErrorString returns null for codes it doesn't know, and a null must not reach
        // std::string.
        result.error = GifErrorString(err) ? GifErrorString(err) : "open failed";
        return result;
    }
    if (DGifSlurp(gif.get()) != GIF_OK) {
        result.error = GifErrorString(gif->Error) ? GifErrorString(gif->Error) : "slurp failed";
        return result;
    }
    result.width = gif->SWidth;
    result.height = gif->SHeight;
    result.global_colors = colors_of(gif->SColorMap);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& saved = gif->SavedImages[i];
        // The first image that carries a loop count decides; later ones are ignored.
        if (!result.loop)
            result.loop = loop_of(saved.ExtensionBlocks, saved.ExtensionBlockCount);
        GifImage image;
        image.left = saved.ImageDesc.Left;
        image.top = saved.ImageDesc.Top;
        image.width = saved.ImageDesc.Width;
        image.height = saved.ImageDesc.Height;
        const std::size_t n = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
        // RasterBits belongs to the handle and is freed with it, hence the copy.
        image.indices.assign(saved.RasterBits, saved.RasterBits + n);
        image.local_colors = colors_of(saved.ImageDesc.ColorMap);
        GraphicsControlBlock gcb;
        // Fails when the image has no graphic control extension; the defaults of GifImage then
        // stay, with -1 for no transparent index.
        if (DGifSavedExtensionToGCB(gif.get(), i, &gcb) == GIF_OK) {
            for (int e = 0; e < saved.ExtensionBlockCount; ++e)
                if (saved.ExtensionBlocks[e].Function == GRAPHICS_EXT_FUNC_CODE)
                    image.has_control = true;
            image.transparent = gcb.TransparentColor;
            image.delay = gcb.DelayTime;
            image.disposal = gcb.DisposalMode;
        }
        result.images.push_back(std::move(image));
    }
    // Set last, so the early returns above leave ok false.
    result.ok = true;
    return result;
}

} // namespace dorv_test
