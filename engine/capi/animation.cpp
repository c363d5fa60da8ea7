// SPDX-License-Identifier: MIT
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "animation/encoder.h"
#include "capi/boundary.h"
#include "dorvlib.h"

// Offers the GIF animation encoder to C callers through an opaque handle that owns the encoded
// bytes. The encode entry checks its arguments, wraps the caller's callback as a frame source, and
// runs the encoder inside guarded, so standard exceptions become a status. The pointer from
// dorvlib_animation_bytes borrows from the handle and ends with dorvlib_animation_free.
struct DorvlibAnimation {
    std::vector<std::uint8_t> bytes;
};

namespace {

using dorvlib::animation::AnimationError;

// The C frame callback as the encoder's frame source.
class CallbackSource final : public dorvlib::animation::FrameSource {
public:
    CallbackSource(DorvlibFrameCallback cb, void* ctx) : cb_(cb), ctx_(ctx) {}

    // The callback writes straight into the encoder's buffer and delay, and its result goes back
    // to the encoder unchanged.
    int fill(std::size_t index, std::span<std::uint8_t> pixels, std::uint16_t& delay) override
    {
        return cb_(ctx_, index, pixels.data(), pixels.size(), &delay);
    }

private:
    DorvlibFrameCallback cb_;
    void* ctx_;
};

DorvlibStatus status_of(AnimationError error)
{
    switch (error) {
    case AnimationError::Invalid:
        return DORVLIB_STATUS_INVALID_ARGUMENT;
    case AnimationError::Transparency:
        return DORVLIB_STATUS_TRANSPARENCY;
    // A failed callback shares its status with a bad argument, so callers cannot tell the two
    // apart by the status alone.
    case AnimationError::Callback:
        return DORVLIB_STATUS_INVALID_ARGUMENT;
    case AnimationError::Solve:
        return DORVLIB_STATUS_SOLVE_FAILED;
    }
    // Reached only for a value outside the cases above.
    return DORVLIB_STATUS_INTERNAL;
}

} // namespace

extern "C" {

DorvlibStatus dorvlib_encode_gif_animation(std::uint32_t width, std::uint32_t height, std::size_t frames,
                                           std::int32_t loop, DorvlibFrameCallback cb, void* ctx,
                                           DorvlibAnimation** out)
{
    if (out == nullptr)
        return DORVLIB_STATUS_NULL_ARGUMENT;
    *out = nullptr;
    if (cb == nullptr)
        return DORVLIB_STATUS_NULL_ARGUMENT;
    if (loop < -1 || loop > 65535)
        return DORVLIB_STATUS_INVALID_ARGUMENT;
    // -1 becomes an absent count, while 0 stays a present count of 0, so the encoder can tell them
    // apart.
    const std::optional<std::uint16_t> count =
        loop < 0 ? std::nullopt : std::optional<std::uint16_t>(static_cast<std::uint16_t>(loop));
    return dorvlib::capi::guarded([&]() -> DorvlibStatus {
        CallbackSource source(cb, ctx);
        auto encoded = dorvlib::animation::encode_gif_animation(width, height, frames, count, source);
        if (!encoded)
            return status_of(encoded.error());
        auto handle = std::make_unique<DorvlibAnimation>(DorvlibAnimation{std::move(*encoded)});
        *out = handle.release();
        return DORVLIB_STATUS_OK;
    });
}

const std::uint8_t* dorvlib_animation_bytes(const DorvlibAnimation* handle, std::size_t* len)
{
    // The length is cleared first, so a null handle reports zero bytes along with the null
    // pointer.
    if (len != nullptr)
        *len = 0;
    if (handle == nullptr)
        return nullptr;
    if (len != nullptr)
        *len = handle->bytes.size();
    return handle->bytes.data();
}

void dorvlib_animation_free(DorvlibAnimation* handle)
{
    delete handle;
}

} // extern "C"
