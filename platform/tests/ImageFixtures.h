// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Image files for tests, written with libvips (or by hand where libvips
// cannot write the type) into a temporary folder owned by the test.
namespace DorvTestFixtures {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Colour stills, width x height. `orientation` is the EXIF tag written.
void writeJPEG(const std::filesystem::path& file, int width, int height, int orientation = 1, int quality = 90);
void writeCMYKJPEG(const std::filesystem::path& file, int width, int height);
// RGBA with an alpha ramp from 0 (left) to 255 (right).
void writePNGWithAlpha(const std::filesystem::path& file, int width, int height);
void writePNG16(const std::filesystem::path& file, int width, int height);
void writeGreyPNG(const std::filesystem::path& file, int width, int height);
void writeTIFF(const std::filesystem::path& file, int width, int height);
void writeHEIF(const std::filesystem::path& file, int width, int height, bool av1);
void writeWebPStill(const std::filesystem::path& file, int width, int height);
// A layered-document file holding only its composite image (RGB, 8 bits).
void writePSD(const std::filesystem::path& file, int width, int height);
// The test card's colour at (x, y), as the colour stills above hold it.
std::array<uint8_t, 3> cardColour(int x, int y, int width, int height);
// The test card in the types only ImageMagick or libvips' smaller loaders
// read: 24-bit BMP (rows bottom up), 24-bit TGA (origin bottom left, raw or
// run-length), an icon of one 32-bit opaque image, lossless JPEG 2000 (a JP2
// file) and binary PPM. The card's top left pixel of a 4-band PAM has alpha
// 0, the rest 255.
void writeBMP(const std::filesystem::path& file, int width, int height);
void writeTGA(const std::filesystem::path& file, int width, int height, bool runLength);
void writeICO(const std::filesystem::path& file, int width, int height);
void writeJPEG2000(const std::filesystem::path& file, int width, int height);
void writePPM(const std::filesystem::path& file, int width, int height);
void writePAM(const std::filesystem::path& file, int width, int height);
// A small PNG with a chunk of type `type` whose header states 0x7FFFFFF0
// bytes, of which 16 follow: after the header chunk, or before the end
// chunk when `afterImage`.
void writePNGWithHugeChunk(const std::filesystem::path& file, const std::string& type, bool afterImage);
// A JPEG whose frame header is changed to `frameMarker` (0xC1: extended,
// 0xC3: lossless) with `precision` bits: a variant libjpeg-turbo refuses
// for what its header says, before any data.
void writeJPEGVariant(const std::filesystem::path& file, int width, int height, uint8_t frameMarker, uint8_t precision);
// An 8-bit, 3-sample TIFF of one strip of mid grey bytes as they are, which
// the tags name `compression` and `photometric` (2: RGB, 6: YCbCr, with
// 2 x 2 subsampling).
void writeTaggedTIFF(const std::filesystem::path& file, int width, int height, uint16_t compression,
                     uint16_t photometric);
// TIFFs libvips 8.14 refuses and ImageMagick reads: grey of `bits` bits a
// sample (10, 12, 14), holding greyValue(x, y, ...) of that depth; and the
// test card as one 16 x 16 tile a colour plane.
uint32_t greyValue(int x, int y, int width, int height, int bits);
void writeGreyTIFFOfDepth(const std::filesystem::path& file, int width, int height, int bits);
void writeTiledPlanarTIFF(const std::filesystem::path& file);
// A 16-bit grey TIFF, one strip, whose Make tag names `make` (as a thermal
// camera writes it): values from 7301 up, dark grey.
void writeGreyTIFF16(const std::filesystem::path& file, int width, int height, const std::string& make);
// A linear DNG (3 samples of 16 bits per pixel). libraw takes no RAW file
// with a side below 22 pixels.
void writeDNG(const std::filesystem::path& file, int width, int height, int orientation = 1);
void writeText(const std::filesystem::path& file, const std::string& text);

// Animations: one frame per delay (milliseconds), each frame a different
// grey. `loopBlock` false writes a GIF without a NETSCAPE block; else the
// block repeats `loopCount` times (0: forever).
void writeGIFAnimation(const std::filesystem::path& file, int width, int height, const std::vector<int>& delaysMs,
                       bool loopBlock, int loopCount);
void writeWebPAnimation(const std::filesystem::path& file, int width, int height, const std::vector<int>& delaysMs,
                        int loopCount);

// A 1 x 1 GIF animation of `frames` frames of 10 ms each, looping forever,
// written byte by byte (fast for thousands of frames).
void writeTinyGIFAnimation(const std::filesystem::path& file, int frames);

std::vector<uint8_t> readFile(const std::filesystem::path& file);

// The file cut to `size` bytes, or with the byte at `offset` inverted.
void cutFile(const std::filesystem::path& file, uintmax_t size);
void flipByte(const std::filesystem::path& file, size_t offset);

} // namespace DorvTestFixtures
