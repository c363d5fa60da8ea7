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

// Every type typeOfContent can return without asking libraw has to be listed here, or isKnown and
// conformsTo would deny a type that ofFile reports. The array size must match the list: a spare
// slot would hold an empty view and make the empty string a known type.
constexpr std::array<std::string_view, 9> plainTypes{
    jpeg, png, gif, webp, heic, heics, avif, tiff, photoshopImage,
};

bool isRawType(std::string_view identifier) {
    // These four are not in the maker table, so the search below would miss them.
    if (identifier == rawImage || identifier == dngImage || identifier == canonCR3 ||
        identifier == canonCRW) {
        return true;
    }
    return std::ranges::any_of(rawTypesByMaker,
                               [&](const auto& entry) { return entry.second == identifier; });
}

// Compares raw bytes, so a NUL inside a signature counts like any other byte. The size test comes
// first because memcmp would otherwise read past the end of a short head.
bool startsWith(const std::string& head, std::string_view prefix) {
    return head.size() >= prefix.size() && std::memcmp(head.data(), prefix.data(), prefix.size()) == 0;
}

// What libraw makes of the content, asked only for content with a RAW
// container's signature.
using RawProbe = std::function<std::optional<detail::RawInfo>()>;

// Asks libraw once and turns its answer into an identifier. Absent means libraw did not recognise
// the content, which the callers treat differently: the TIFF branch falls back to plain TIFF, the
// others report no type.
std::optional<std::string> rawType(const RawProbe& probe, std::string_view fallbackCanon) {
    auto info = probe();
    if (!info) {
        return std::nullopt;
    }
    // Tested before the maker, so a DNG that names Leica as its maker becomes com.adobe.raw-image
    // and not com.leica.raw-image.
    if (info->isDNG) {
        return std::string(dngImage);
    }
    // Returns before the table is searched, so the table's Canon entry serves only isRawType,
    // which needs it to know CR2.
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
std::optional<std::string> isoMediaType(const RawProbe& probe, const std::string& head) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(head.data());
    const int length = int(head.size());
    const heif_brand2 brand = heif_read_main_brand(bytes, length);
    auto is = [](heif_brand2 value, const char* fourcc) { return value == heif_fourcc_to_brand(fourcc); };
    auto compatible = [&](const char* fourcc) { return heif_has_compatible_brand(bytes, length, fourcc) == 1; };

    // A brand is four characters long, so the trailing space is part of it.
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
    // These two brands name only the general HEIF structure, not the codec, so the compatible
    // brands decide. A file with main brand mif1 that lists heic gives public.heic; one that lists
    // both avif and heic gives public.avif, because AVIF is asked first.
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
    // Other files built from the same boxes end here, such as an MP4 with the main brand isom.
    return std::nullopt;
}

}  // namespace

bool isKnown(std::string_view identifier) {
    return identifier == image || std::ranges::find(plainTypes, identifier) != plainTypes.end() ||
           isRawType(identifier);
}

bool conformsTo(std::string_view identifier, std::string_view parent) {
    // An unknown identifier conforms to nothing, not even to itself or to public.image.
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

// Tests run from cheap byte comparisons to the probe, which is called only once a RAW-capable
// container has matched. The head may be shorter than headLength for a small file, so each test
// checks the size itself.
std::optional<std::string> typeOfContent(const std::string& head, const RawProbe& probe) {
    if (startsWith(head, "\xFF\xD8\xFF")) {
        return std::string(jpeg);
    }
    if (startsWith(head, "\x89PNG\r\n\x1A\n")) {
        return std::string(png);
    }
    if (startsWith(head, "GIF87a") || startsWith(head, "GIF89a")) {
        return std::string(gif);
    }
    // RIFF also wraps other formats such as WAV. Bytes 4 to 7 hold the chunk size, so the format
    // name is read at offset 8.
    if (startsWith(head, "RIFF") && head.size() >= 12 && head.compare(8, 4, "WEBP") == 0) {
        return std::string(webp);
    }
    // The length is given explicitly because the literal contains a NUL, at which a plain
    // conversion to string_view would stop.
    if (startsWith(head, std::string_view("8BPS\0\x01", 6))) {
        return std::string(photoshopImage);
    }
    if (head.size() >= 12 && head.compare(4, 4, "ftyp") == 0) {
        return isoMediaType(probe, head);
    }
    // TIFF and the camera RAW containers built on it; libraw decides which.
    for (std::string_view signature : {std::string_view("II*\0", 4), std::string_view("MM\0*", 4)}) {
        if (startsWith(head, signature)) {
            // No answer from libraw is not a failure here: the content still has a TIFF header and
            // is reported as public.tiff.
            if (auto raw = rawType(probe, "com.canon.cr2-raw-image")) {
                return raw;
            }
            return std::string(tiff);
        }
    }
    // RAW containers with a signature of their own (Olympus, Panasonic,
    // Fujifilm, Canon CRW, Minolta, Sigma). libraw is never asked about
    // content without a signature: it recognises some RAW kinds by file
    // size alone.
    for (std::string_view signature :
         {std::string_view("IIRO", 4), std::string_view("IIRS", 4), std::string_view("MMOR", 4),
          std::string_view("IIU\0", 4), std::string_view("FUJIFILM", 8),
          std::string_view("II\x1A\0\0\0HEAPCCDR", 14), std::string_view("\0MRM", 4),
          std::string_view("FOVb", 4)}) {
        if (startsWith(head, signature)) {
            // The CRW argument takes effect only when libraw names Canon as the maker; files from
            // other makers get their table entry or the RAW parent type.
            return rawType(probe, canonCRW);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ofFile(const std::filesystem::path& file) {
    const auto source = detail::SourceFile::open(file);
    return source ? detail::typeOf(*source) : std::nullopt;
}

}  // namespace DorvPlatform::TypeIdentifier

namespace DorvPlatform::detail {

std::optional<std::string> typeOf(const SourceFile& file) {
    // The lambda captures the source by reference, which holds because typeOfContent calls it, if
    // at all, before returning.
    return TypeIdentifier::typeOfContent(file.head(TypeIdentifier::headLength),
                                         [&] { return probeRaw(file.descriptorPath()); });
}

std::optional<std::string> typeOf(const SourceBytes& bytes) {
    return TypeIdentifier::typeOfContent(bytes.head(TypeIdentifier::headLength), [&] { return probeRaw(bytes); });
}

}  // namespace DorvPlatform::detail
