// SPDX-License-Identifier: MIT
#include "HEIFFixtures.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include <libheif/heif.h>

namespace DorvTestFixtures {
namespace {

// Encodes small single-colour pictures with libheif: either several RGB images in one HEVC or AV1
// file, or one 12-bit AVIF with chosen colour tags. Both writers follow the same path of context,
// encoder, filled planes, encode and write to disk. libheif's error results pass through check,
// which turns them into exceptions, so raw pointers are handed to a unique_ptr as soon as their
// call has succeeded and are released when a later step throws.
void check(const heif_error& error)
{
    if (error.code != heif_error_Ok)
        throw std::runtime_error(std::string("libheif: ") + error.message);
}

} // namespace

void writeHEIFImages(const std::filesystem::path& file, bool av1, const std::vector<HEIFImage>& images, size_t primary)
{
    std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), &heif_context_free);
    heif_encoder* rawEncoder = nullptr;
    check(heif_context_get_encoder_for_format(context.get(), av1 ? heif_compression_AV1 : heif_compression_HEVC,
                                              &rawEncoder));
    std::unique_ptr<heif_encoder, decltype(&heif_encoder_release)> encoder(rawEncoder, &heif_encoder_release);
    // The encoding is still lossy, so decoded colours should be compared with a tolerance.
    check(heif_encoder_set_lossy_quality(encoder.get(), 95));
    // The handles are kept until all images are encoded, because the primary is picked by index
    // afterwards. Being declared after the context, they are released before it.
    std::vector<std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)>> handles;
    for (const HEIFImage& image : images) {
        heif_image* rawImage = nullptr;
        check(
            heif_image_create(image.width, image.height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &rawImage));
        std::unique_ptr<heif_image, decltype(&heif_image_release)> picture(rawImage, &heif_image_release);
        check(heif_image_add_plane(picture.get(), heif_channel_interleaved, image.width, image.height, 8));
        // libheif chooses the row length, which may exceed width * 3, so rows are found by stride
        // and not by width.
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(picture.get(), heif_channel_interleaved, &stride);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                uint8_t* pixel = plane + size_t(y) * size_t(stride) + size_t(x) * 3;
                pixel[0] = image.red;
                pixel[1] = image.green;
                pixel[2] = image.blue;
            }
        }
        heif_image_handle* handle = nullptr;
        // The encoded image is added to the context, so the pixel picture can go at the end of
        // this pass; the handle is what refers to it later.
        check(heif_context_encode_image(context.get(), picture.get(), encoder.get(), nullptr, &handle));
        handles.emplace_back(handle, &heif_image_handle_release);
    }
    // `at` throws for an index past the end, and so for an empty list too, before a file is
    // written.
    check(heif_context_set_primary_image(context.get(), handles.at(primary).get()));
    check(heif_context_write_to_file(context.get(), file.c_str()));
}

// `primaries` and `transfer` are the numeric nclx codes, cast unchecked. They change only the
// tags: the sample values handed to the encoder stay the same, so files with different tags differ
// in how the same numbers are to be read.
void writeTaggedAVIF(const std::filesystem::path& file, int primaries, int transfer)
{
    // This libheif hands 10-bit colour to libaom with a profile that libaom
    // stops on: 12 bits.
    constexpr int bitDepth = 12;
    // Both sides are even, so the 4:2:0 chroma planes are exactly half size, 8 x 6.
    constexpr int width = 16;
    constexpr int height = 12;
    std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), &heif_context_free);
    heif_encoder* rawEncoder = nullptr;
    check(heif_context_get_encoder_for_format(context.get(), heif_compression_AV1, &rawEncoder));
    std::unique_ptr<heif_encoder, decltype(&heif_encoder_release)> encoder(rawEncoder, &heif_encoder_release);
    heif_image* rawImage = nullptr;
    check(heif_image_create(width, height, heif_colorspace_YCbCr, heif_chroma_420, &rawImage));
    std::unique_ptr<heif_image, decltype(&heif_image_release)> picture(rawImage, &heif_image_release);
    // A warm orange.
    const int scale = 1 << (bitDepth - 8);
    // The values are written on the 8-bit scale and multiplied by 1 << 4 = 16: luma 150 becomes
    // 2400, Cb 80 becomes 1280 and Cr 190 becomes 3040, on either side of the neutral 2048.
    const struct {
        heif_channel channel;
        int width, height, value;
    } planes[] = {{heif_channel_Y, width, height, 150 * scale},
                  {heif_channel_Cb, width / 2, height / 2, 80 * scale},
                  {heif_channel_Cr, width / 2, height / 2, 190 * scale}};
    for (const auto& p : planes) {
        check(heif_image_add_plane(picture.get(), p.channel, p.width, p.height, bitDepth));
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(picture.get(), p.channel, &stride);
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                const uint16_t value = uint16_t(p.value);
                // Above 8 bits a sample takes two bytes, hence x * 2. Copying the bytes stores it
                // in the machine's own order without assuming the plane pointer is aligned for
                // 16-bit access.
                std::memcpy(plane + size_t(y) * size_t(stride) + size_t(x) * 2, &value, 2);
            }
        }
    }
    std::unique_ptr<heif_color_profile_nclx, decltype(&heif_nclx_color_profile_free)> nclx(
        heif_nclx_color_profile_alloc(), &heif_nclx_color_profile_free);
    nclx->color_primaries = heif_color_primaries(primaries);
    nclx->transfer_characteristics = heif_transfer_characteristics(transfer);
    // The matrix and full range are fixed, so the way from YCbCr to RGB is the same whatever tags
    // the caller picks.
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx->full_range_flag = 1;
    // The profile must be on the picture before encoding, which takes the colour tags from there.
    check(heif_image_set_nclx_color_profile(picture.get(), nclx.get()));
    // No handle is asked for: libheif makes the first image added to a context the primary one,
    // and this is the only one.
    check(heif_context_encode_image(context.get(), picture.get(), encoder.get(), nullptr, nullptr));
    check(heif_context_write_to_file(context.get(), file.c_str()));
}

} // namespace DorvTestFixtures
