// SPDX-License-Identifier: MIT
#include "HEIFFixtures.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include <libheif/heif.h>

namespace DorvTestFixtures {
namespace {

void check(const heif_error& error) {
    if (error.code != heif_error_Ok) throw std::runtime_error(std::string("libheif: ") + error.message);
}

}  // namespace

void writeHEIFImages(const std::filesystem::path& file, bool av1, const std::vector<HEIFImage>& images,
                     size_t primary) {
    std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), &heif_context_free);
    heif_encoder* rawEncoder = nullptr;
    check(heif_context_get_encoder_for_format(context.get(), av1 ? heif_compression_AV1 : heif_compression_HEVC,
                                              &rawEncoder));
    std::unique_ptr<heif_encoder, decltype(&heif_encoder_release)> encoder(rawEncoder, &heif_encoder_release);
    check(heif_encoder_set_lossy_quality(encoder.get(), 95));
    std::vector<std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)>> handles;
    for (const HEIFImage& image : images) {
        heif_image* rawImage = nullptr;
        check(heif_image_create(image.width, image.height, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                                &rawImage));
        std::unique_ptr<heif_image, decltype(&heif_image_release)> picture(rawImage, &heif_image_release);
        check(heif_image_add_plane(picture.get(), heif_channel_interleaved, image.width, image.height, 8));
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
        check(heif_context_encode_image(context.get(), picture.get(), encoder.get(), nullptr, &handle));
        handles.emplace_back(handle, &heif_image_handle_release);
    }
    check(heif_context_set_primary_image(context.get(), handles.at(primary).get()));
    check(heif_context_write_to_file(context.get(), file.c_str()));
}

}  // namespace DorvTestFixtures
