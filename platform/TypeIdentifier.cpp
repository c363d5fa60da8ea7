// SPDX-License-Identifier: MIT
#include "TypeIdentifier.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#include <libheif/heif.h>

#include "RawDevelopment.h"
#include "SourceType.h"
#include "VipsConvert.h"

namespace DorvPlatform::TypeIdentifier {
namespace {

// Camera RAW types by libraw's maker name. Makers missing here still get
// the RAW parent type itself.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> rawTypesByMaker{{
    {"Canon", "com.canon.cr2-raw-image"},
    {"Nikon", "com.nikon.raw-image"},
    {"Sony", "com.sony.arw-raw-image"},
    {"Fujifilm", "com.fuji.raw-image"},
    {"Olympus", "com.olympus.raw-image"},
    {"OM Digital", "com.olympus.raw-image"},
    {"Panasonic", "com.panasonic.rw2-raw-image"},
    {"Pentax", "com.pentax.raw-image"},
    {"Ricoh", "com.pentax.raw-image"},
    {"Samsung", "com.samsung.raw-image"},
    {"Leica", "com.leica.raw-image"},
    {"Hasselblad", "com.hasselblad.3fr-raw-image"},
    {"Phase One", "com.phaseone.raw-image"},
}};
// The CR3 and CRW identifiers stay out of the table, which gives one identifier per maker. Canon
// files are told apart by container instead: the "crx " brand leads to CR3, a TIFF header to CR2,
// and the signatures tried last to CRW.
constexpr std::string_view canonCR3 = "com.canon.cr3-raw-image";
constexpr std::string_view canonCRW = "com.canon.crw-raw-image";

constexpr std::array<std::string_view, 16> plainTypes{
    jpeg, png, gif, webp, heic, heics, avif, tiff, photoshopImage, bmp, ico, tga, jpeg2000, pbm, pam, openEXR,
};

bool isRawType(std::string_view identifier)
{
    if (identifier == rawImage || identifier == dngImage || identifier == canonCR3 || identifier == canonCRW) {
        return true;
    }
    return std::ranges::any_of(rawTypesByMaker, [&](const auto& entry) { return entry.second == identifier; });
}

bool startsWith(const std::string& head, std::string_view prefix)
{
    return head.size() >= prefix.size() && std::memcmp(head.data(), prefix.data(), prefix.size()) == 0;
}

unsigned littleEndian16(const std::string& head, size_t offset)
{
    return unsigned(uint8_t(head[offset])) | unsigned(uint8_t(head[offset + 1])) << 8;
}

unsigned littleEndian32(const std::string& head, size_t offset)
{
    return littleEndian16(head, offset) | littleEndian16(head, offset + 2) << 16;
}

// "BM" is too short a signature alone: the info header that follows must
// have one of the sizes its versions define.
bool isBMP(const std::string& head)
{
    if (!startsWith(head, "BM") || head.size() < 18) {
        return false;
    }
    const unsigned infoSize = littleEndian32(head, 14);
    return infoSize == 12 || infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 64 || infoSize == 108 ||
           infoSize == 124;
}

// An icon directory of at least one entry whose first entry is sound.
bool isICO(const std::string& head)
{
    if (!startsWith(head, std::string_view("\0\0\x01\0", 4)) || head.size() < 22) {
        return false;
    }
    const unsigned count = littleEndian16(head, 4);
    const unsigned planes = littleEndian16(head, 10);
    const unsigned bits = littleEndian16(head, 12);
    const unsigned bytes = littleEndian32(head, 14);
    const unsigned offset = littleEndian32(head, 18);
    return count > 0 && head[9] == 0 && planes <= 1 && bits <= 32 && bytes > 0 && offset >= 6 + 16 * count;
}

// A decimal number after blanks and comments, as Netpbm headers hold them.
std::optional<unsigned> netpbmNumber(const std::string& head, size_t& at)
{
    while (at < head.size()) {
        const char c = head[at];
        if (c == '#') {
            while (at < head.size() && head[at] != '\n' && head[at] != '\r') {
                ++at;
            }
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            ++at;
        } else {
            break;
        }
    }
    unsigned value = 0;
    const size_t start = at;
    while (at < head.size() && head[at] >= '0' && head[at] <= '9' && at - start < 9) {
        value = value * 10 + unsigned(head[at] - '0');
        ++at;
    }
    if (at == start || at >= head.size()) {
        return std::nullopt;
    }
    return value;
}

// "P1" to "P6" are two letters: the header that follows (width, height and,
// but for bitmaps, the largest value) must be there too.
bool isNetpbm(const std::string& head)
{
    if (head.size() < 3 || head[0] != 'P' || head[1] < '1' || head[1] > '6') {
        return false;
    }
    const char blank = head[2];
    if (blank != ' ' && blank != '\t' && blank != '\n' && blank != '\r' && blank != '#') {
        return false;
    }
    size_t at = 2;
    const auto width = netpbmNumber(head, at);
    const auto height = netpbmNumber(head, at);
    if (!width || !height || *width == 0 || *height == 0) {
        return false;
    }
    if (head[1] == '1' || head[1] == '4') {
        return true;
    }
    const auto maximum = netpbmNumber(head, at);
    return maximum && *maximum > 0 && *maximum <= 65535;
}

std::optional<detail::NetpbmHeader> netpbmHeader(const std::string& head)
{
    if (!isNetpbm(head)) {
        return std::nullopt;
    }
    size_t at = 2;
    const uint64_t width = *netpbmNumber(head, at);
    const uint64_t height = *netpbmNumber(head, at);
    const char kind = head[1];
    const uint64_t maximum = kind == '1' || kind == '4' ? 1 : *netpbmNumber(head, at);
    // Sides stay below 10^9, so no product here overflows.
    const uint64_t samples = width * height * (kind == '3' || kind == '6' ? 3 : 1);
    uint64_t data = 0;
    if (kind == '4') {
        data = (width + 7) / 8 * height;
    } else if (kind == '5' || kind == '6') {
        data = samples * (maximum > 255 ? 2 : 1);
    } else {
        // Plain text: a digit a sample, and but for bitmaps a blank between.
        data = kind == '1' ? samples : samples * 2 - 1;
    }
    // One blank ends the header.
    return detail::NetpbmHeader{int64_t(width), int64_t(height), at + 1 + data};
}

bool isPAM(const std::string& head)
{
    return startsWith(head, "P7\n") && head.find("\nENDHDR") != std::string::npos &&
           head.find("WIDTH") != std::string::npos && head.find("HEIGHT") != std::string::npos;
}

// TGA has no signature (its optional footer is missing from most files), so
// every field of its 18-byte header must agree with the others.
bool isTGA(const std::string& head, int64_t size)
{
    if (head.size() < 18) {
        return false;
    }
    const auto byte = [&](size_t offset) { return unsigned(uint8_t(head[offset])); };
    const unsigned idLength = byte(0);
    const unsigned mapType = byte(1);
    const unsigned imageType = byte(2);
    const unsigned mapLength = littleEndian16(head, 5);
    const unsigned mapEntryBits = byte(7);
    const unsigned width = littleEndian16(head, 12);
    const unsigned height = littleEndian16(head, 14);
    const unsigned depth = byte(16);
    const unsigned descriptor = byte(17);
    const bool mapped = imageType == 1 || imageType == 9;
    const bool colour = imageType == 2 || imageType == 10;
    const bool grey = imageType == 3 || imageType == 11;
    if (!mapped && !colour && !grey) {
        return false;
    }
    if (mapped) {
        if (mapType != 1 || mapLength == 0 ||
            (mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32) ||
            (depth != 8 && depth != 16)) {
            return false;
        }
    } else if (mapType != 0 || littleEndian16(head, 3) != 0 || mapLength != 0 || mapEntryBits != 0) {
        return false;
    }
    if (colour && depth != 15 && depth != 16 && depth != 24 && depth != 32) {
        return false;
    }
    if (grey && depth != 8 && depth != 16) {
        return false;
    }
    if (width == 0 || height == 0 || (descriptor & 0xC0) != 0 || (descriptor & 0x0F) > 8) {
        return false;
    }
    // A cut file is still a TGA (and fails as damaged when read), but it
    // holds some pixel data after its colour map.
    return size > 18 + int64_t(idLength) + int64_t(mapLength) * ((mapEntryBits + 7) / 8);
}

// What libraw makes of the content, asked only for content with a RAW
// container's signature.
using RawProbe = std::function<std::optional<detail::RawInfo>()>;

std::optional<std::string> rawType(const RawProbe& probe, std::string_view fallbackCanon,
                                   bool needsCameraEvidence = false)
{
    auto info = probe();
    if (!info || (needsCameraEvidence && !info->isDNG && !info->knownMaker)) {
        return std::nullopt;
    }
    if (info->isDNG) {
        return std::string(dngImage);
    }
    if (info->make == "Canon") {
        return std::string(fallbackCanon);
    }
    for (const auto& [maker, identifier] : rawTypesByMaker) {
        if (info->make == maker) {
            return std::string(identifier);
        }
    }
    return std::string(rawImage);
}

// HEIF files by their ftyp brands; CR3 files share the box layout.
std::optional<std::string> isoMediaType(const RawProbe& probe, const std::string& head)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(head.data());
    const int length = int(head.size());
    const heif_brand2 brand = heif_read_main_brand(bytes, length);
    auto is = [](heif_brand2 value, const char* fourcc) { return value == heif_fourcc_to_brand(fourcc); };
    auto compatible = [&](const char* fourcc) { return heif_has_compatible_brand(bytes, length, fourcc) == 1; };

    if (is(brand, "crx ")) {
        return rawType(probe, canonCR3);
    }
    if (is(brand, "avif") || is(brand, "avis")) {
        return std::string(avif);
    }
    if (is(brand, "heic") || is(brand, "heix") || is(brand, "heim") || is(brand, "heis")) {
        return std::string(heic);
    }
    if (is(brand, "hevc") || is(brand, "hevx") || is(brand, "hevm") || is(brand, "hevs")) {
        return std::string(heics);
    }
    if (is(brand, "mif1") || is(brand, "msf1")) {
        if (compatible("avif") || compatible("avis")) {
            return std::string(avif);
        }
        if (compatible("heic") || compatible("heix")) {
            return std::string(heic);
        }
        if (compatible("hevc") || compatible("hevx")) {
            return std::string(heics);
        }
    }
    return std::nullopt;
}

} // namespace

bool isKnown(std::string_view identifier)
{
    return identifier == image || std::ranges::find(plainTypes, identifier) != plainTypes.end() ||
           isRawType(identifier);
}

bool isReadable(std::string_view identifier)
{
    if (identifier == image || !isKnown(identifier)) {
        return false;
    }
    return isRawType(identifier) || detail::hasLoader(identifier);
}

bool conformsTo(std::string_view identifier, std::string_view parent)
{
    if (!isKnown(identifier)) {
        return false;
    }
    if (identifier == parent || parent == image) {
        return true;
    }
    return parent == rawImage && isRawType(identifier);
}

namespace {

// Enough for the ftyp box with its list of compatible brands.
constexpr size_t headLength = 1024;

std::optional<std::string> typeOfContent(const std::string& head, int64_t size, const RawProbe& probe)
{
    if (startsWith(head, "\xFF\xD8\xFF")) {
        return std::string(jpeg);
    }
    if (startsWith(head, "\x89PNG\r\n\x1A\n")) {
        return std::string(png);
    }
    if (startsWith(head, "GIF87a") || startsWith(head, "GIF89a")) {
        return std::string(gif);
    }
    if (startsWith(head, "RIFF") && head.size() >= 12 && head.compare(8, 4, "WEBP") == 0) {
        return std::string(webp);
    }
    if (startsWith(head, std::string_view("8BPS\0\x01", 6))) {
        return std::string(photoshopImage);
    }
    if (head.size() >= 12 && head.compare(4, 4, "ftyp") == 0) {
        return isoMediaType(probe, head);
    }
    // TIFF and the camera RAW containers built on it. libraw opens plain
    // TIFFs too (a thermal camera's grey image, a scan), so only a DNG or a
    // file of a camera maker libraw knows is a RAW file.
    for (std::string_view signature : {std::string_view("II*\0", 4), std::string_view("MM\0*", 4)}) {
        if (startsWith(head, signature)) {
            if (auto raw = rawType(probe, "com.canon.cr2-raw-image", true)) {
                return raw;
            }
            return std::string(tiff);
        }
    }
    if (isBMP(head)) {
        return std::string(bmp);
    }
    if (isICO(head)) {
        return std::string(ico);
    }
    if (startsWith(head, std::string_view("\0\0\0\x0CjP  \r\n\x87\n", 12)) || startsWith(head, "\xFF\x4F\xFF\x51")) {
        return std::string(jpeg2000);
    }
    if (isNetpbm(head)) {
        return std::string(pbm);
    }
    if (isPAM(head)) {
        return std::string(pam);
    }
    if (startsWith(head, "\x76\x2F\x31\x01")) {
        return std::string(openEXR);
    }
    // RAW containers with a signature of their own (Olympus, Panasonic,
    // Fujifilm, Canon CRW, Minolta, Sigma). libraw is never asked about
    // content without a signature: it recognises some RAW kinds by file
    // size alone.
    for (std::string_view signature :
         {std::string_view("IIRO", 4), std::string_view("IIRS", 4), std::string_view("MMOR", 4),
          std::string_view("IIU\0", 4), std::string_view("FUJIFILM", 8), std::string_view("II\x1A\0\0\0HEAPCCDR", 14),
          std::string_view("\0MRM", 4), std::string_view("FOVb", 4)}) {
        if (startsWith(head, signature)) {
            return rawType(probe, canonCRW);
        }
    }
    // Last: only a header that fits together, with no signature to go by.
    if (isTGA(head, size)) {
        return std::string(tga);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> ofFile(const std::filesystem::path& file)
{
    const auto source = detail::SourceFile::open(file);
    return source ? detail::typeOf(*source) : std::nullopt;
}

} // namespace DorvPlatform::TypeIdentifier

namespace DorvPlatform::detail {

std::optional<std::string> typeOf(const SourceFile& file)
{
    return TypeIdentifier::typeOfContent(file.head(TypeIdentifier::headLength), file.size(),
                                         [&] { return probeRaw(file.descriptorPath()); });
}

std::optional<std::string> typeOf(const SourceBytes& bytes)
{
    return TypeIdentifier::typeOfContent(bytes.head(TypeIdentifier::headLength), int64_t(bytes.size()),
                                         [&] { return probeRaw(bytes); });
}

std::optional<NetpbmHeader> netpbmHeader(const std::string& head)
{
    return TypeIdentifier::netpbmHeader(head);
}

} // namespace DorvPlatform::detail
