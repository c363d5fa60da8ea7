// SPDX-License-Identifier: MIT
#include "animation/encoder.h"

#include <algorithm>
#include <cstring>

#include <oneapi/tbb/task_group.h>

#include "animation/container.h"
#include "animation/frame.h"
#include "animation/mask.h"
#include "core/color.h"
#include "solve/parallel.h"

namespace dorvlib::animation {

namespace {

// The delay list grows with the frames actually seen; reserving the whole
// frame count up front would try to allocate for counts that are allowed but
// never reached.
constexpr std::size_t DELAY_RESERVE_LIMIT = 4096;

// The alpha byte is the top byte of a word, so a word reaches 0xFF000000 exactly when its alpha is
// 255, whatever its colour is.
bool opaque(std::span<const std::uint32_t> frame)
{
    return std::all_of(frame.begin(), frame.end(), [](std::uint32_t w) { return w >= 0xFF000000u; });
}

// Resizes the source buffer (new bytes zero), fills frame `index` and copies
// it into the engine's pixel words.
std::expected<std::uint16_t, AnimationError> pull(FrameSource& source, std::size_t index,
                                                  std::vector<std::uint32_t>& frame)
{
    source.buffer.resize(frame.size() * 4, 0);
    std::uint16_t delay = 0;
    if (source.fill(index, source.buffer, delay) != 0)
        return std::unexpected(AnimationError::Callback);
    std::memcpy(frame.data(), source.buffer.data(), source.buffer.size());
    return delay;
}

// Waits for the frame being written when an encode stops early: it reads
// the mapper's buffers. Its failure, if any, adds nothing to the one that
// stopped the encode.
struct FinishedWriting {
    oneapi::tbb::task_group& writing;
    ~FinishedWriting()
    {
        try {
            writing.wait();
        } catch (...) {
        }
    }
};

// The encode proper; arguments already validated.
std::expected<std::vector<std::uint8_t>, AnimationError> encode_frames(std::uint32_t width, std::uint32_t height,
                                                                       std::size_t frames,
                                                                       std::optional<std::uint16_t> loop,
                                                                       FrameSource& source)
{
    const std::size_t n = std::size_t{width} * height;
    std::vector<std::uint32_t> frame(n, 0);
    std::vector<std::uint16_t> delays;
    delays.reserve(std::min(frames, DELAY_RESERVE_LIMIT));

    std::vector<std::uint8_t> detail;
    {
        mask::ClipMask statistics(width, height);
        for (std::size_t i = 0; i < frames; ++i) {
            const auto delay = pull(source, i, frame);
            if (!delay)
                return std::unexpected(delay.error());
            if (*delay == 0)
                return std::unexpected(AnimationError::Invalid);
            if (!opaque(frame))
                return std::unexpected(AnimationError::Transparency);
            delays.push_back(*delay);
            statistics.observe(frame);
        }
        detail = std::move(statistics).finish();
    }

    frame::FrameMapper mapper(std::move(detail), dorv_core::color::srgb_lut_f32(), width, height);
    container::Writer writer(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), loop);
    // Each frame is written (its rectangle and LZW codes, on one thread)
    // while the next one is mapped; the writes stay in frame order.
    oneapi::tbb::task_group writing;
    const FinishedWriting finished{writing};
    for (std::size_t i = 0; i < frames; ++i) {
        const auto delay = pull(source, i, frame);
        if (!delay)
            return std::unexpected(delay.error());
        if (*delay != delays[i])
            return std::unexpected(AnimationError::Invalid);
        if (!opaque(frame))
            return std::unexpected(AnimationError::Transparency);
        auto mapped = mapper.map(i, frame);
        if (!mapped)
            return std::unexpected(mapped.error());
        writing.wait();
        writing.run([&writer, written = std::move(*mapped), d = *delay] { writer.append(written, d); });
    }
    writing.wait();
    return std::move(writer).finish();
}

} // namespace

std::expected<std::vector<std::uint8_t>, AnimationError> encode_gif_animation(std::uint32_t width, std::uint32_t height,
                                                                              std::size_t frames,
                                                                              std::optional<std::uint16_t> loop,
                                                                              FrameSource& source)
{
    if (width < 1 || width > 65535 || height < 1 || height > 65535 || frames < 1 || frames > MAX_FRAMES)
        return std::unexpected(AnimationError::Invalid);
    return solve::serial_when_small(std::size_t{width} * height,
                                    [&] { return encode_frames(width, height, frames, loop, source); });
}

} // namespace dorvlib::animation
