// SPDX-License-Identifier: MIT
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

#include "capi/boundary.h"
#include "dorvlib.h"
#include "writer/encode_still.h"

struct DorvlibStill {
    dorvlib::writer::StillOutput output;
};

namespace dorvlib::capi {
namespace {

// Translates an encode error once, by its variant. Only the smallest byte
// size of an OverBudget leaves; its summaries die with the error.
DorvlibStatus status_of(const writer::EncodeError& error, std::uint64_t* smallest)
{
    return std::visit(
        [&](const auto& e) -> DorvlibStatus {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, writer::EncodeError::OverBudget>) {
                if (smallest != nullptr)
                    *smallest = e.smallest;
                return DORVLIB_STATUS_OVER_BUDGET;
            } else if constexpr (std::is_same_v<E, writer::EncodeError::SoftAlpha>) {
                return DORVLIB_STATUS_TRANSPARENCY;
            } else if constexpr (std::is_same_v<E, writer::EncodeError::Solve>) {
                return DORVLIB_STATUS_SOLVE_FAILED;
            } else {
                return DORVLIB_STATUS_INVALID_ARGUMENT;
            }
        },
        error.kind);
}

// The shared body of the two still entries, after the format check.
DorvlibStatus encode_with(DorvlibFormat format, const std::uint8_t* px, std::size_t len, std::uint32_t width,
                          std::uint32_t height, const std::uint64_t* ceiling, DorvlibStill** out,
                          std::uint64_t* smallest)
{
    if (px == nullptr || out == nullptr)
        return DORVLIB_STATUS_NULL_ARGUMENT;
    *out = nullptr;
    if (len % 4 != 0)
        return DORVLIB_STATUS_INVALID_ARGUMENT;
    // The encoder refuses a count that differs from width x height; refuse it
    // before copying, as len may promise far more than the caller holds.
    if (len / 4 != std::uint64_t{width} * height)
        return DORVLIB_STATUS_INVALID_ARGUMENT;
    const std::optional<std::uint64_t> limit =
        ceiling != nullptr ? std::optional<std::uint64_t>(*ceiling) : std::nullopt;
    return guarded([&]() -> DorvlibStatus {
        // Byte order R, G, B, A is the engine word on a little-endian machine.
        // Aligned pixels are read where they are: a copy would be held for
        // the whole encode.
        std::vector<std::uint32_t> words;
        std::span<const std::uint32_t> pixels;
        if (reinterpret_cast<std::uintptr_t>(px) % alignof(std::uint32_t) == 0) {
            pixels = std::span(reinterpret_cast<const std::uint32_t*>(px), len / 4);
        } else {
            words.resize(len / 4);
            if (len != 0)
                std::memcpy(words.data(), px, len);
            pixels = words;
        }
        auto encoded = writer::encode_still_format(format, pixels, width, height, limit);
        if (!encoded)
            return status_of(encoded.error(), smallest);
        auto handle = std::make_unique<DorvlibStill>(DorvlibStill{std::move(*encoded)});
        *out = handle.release();
        return DORVLIB_STATUS_OK;
    });
}

} // namespace
} // namespace dorvlib::capi

extern "C" {

DorvlibStatus dorvlib_encode_still_format(DorvlibFormat format, const std::uint8_t* px, std::size_t len,
                                          std::uint32_t width, std::uint32_t height, const std::uint64_t* ceiling,
                                          DorvlibStill** out, std::uint64_t* smallest)
{
    if (format > DORVLIB_FORMAT_GIF)
        return DORVLIB_STATUS_INVALID_ARGUMENT;
    return dorvlib::capi::encode_with(format, px, len, width, height, ceiling, out, smallest);
}

DorvlibStatus dorvlib_encode_still(const std::uint8_t* px, std::size_t len, std::uint32_t width, std::uint32_t height,
                                   const std::uint64_t* ceiling, DorvlibStill** out, std::uint64_t* smallest)
{
    return dorvlib::capi::encode_with(DORVLIB_FORMAT_WEBP, px, len, width, height, ceiling, out, smallest);
}

const std::uint8_t* dorvlib_still_bytes(const DorvlibStill* handle, std::size_t* len)
{
    if (handle == nullptr)
        return nullptr;
    if (len != nullptr)
        *len = handle->output.bytes.size();
    return handle->output.bytes.data();
}

std::size_t dorvlib_still_arms(const DorvlibStill* handle, const DorvlibArmSummary** arms)
{
    if (handle == nullptr)
        return 0;
    if (arms != nullptr)
        *arms = handle->output.arms.data();
    return handle->output.arms.size();
}

DorvlibArmMode dorvlib_still_mode(const DorvlibStill* handle)
{
    return handle->output.mode;
}

void dorvlib_still_free(DorvlibStill* handle)
{
    delete handle;
}

} // extern "C"
