// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The type identifiers this platform knows, and how a file's type is found
// from its content. A file's type never comes from its name, and never from
// whichever decoder happens to accept it.
namespace DorvPlatform::TypeIdentifier {

inline constexpr std::string_view image = "public.image";
inline constexpr std::string_view jpeg = "public.jpeg";
inline constexpr std::string_view png = "public.png";
inline constexpr std::string_view gif = "com.compuserve.gif";
inline constexpr std::string_view webp = "org.webmproject.webp";
inline constexpr std::string_view heic = "public.heic";
inline constexpr std::string_view heics = "public.heics";
inline constexpr std::string_view avif = "public.avif";
inline constexpr std::string_view tiff = "public.tiff";
inline constexpr std::string_view photoshopImage = "com.adobe.photoshop-image";
inline constexpr std::string_view bmp = "com.microsoft.bmp";
inline constexpr std::string_view ico = "com.microsoft.ico";
inline constexpr std::string_view tga = "com.truevision.tga-image";
inline constexpr std::string_view jpeg2000 = "public.jpeg-2000";
// PBM, PGM and PPM (plain and raw), and PAM, which libvips' own loader does
// not read.
inline constexpr std::string_view pbm = "public.pbm";
inline constexpr std::string_view pam = "public.pam";
// Known by its content, never read: its values are scene-linear light, which
// would need a tone map to become an sRGB picture.
inline constexpr std::string_view openEXR = "com.ilm.openexr-image";
// The parent of every camera RAW type.
inline constexpr std::string_view rawImage = "public.camera-raw-image";
inline constexpr std::string_view dngImage = "com.adobe.raw-image";

// True for every identifier in this platform's type table.
bool isKnown(std::string_view identifier);

// True for the known types this platform decodes: those whose libraries
// (libvips' loader for the type, libraw for camera RAW) are present. A file
// of a known type that is not readable is an image that cannot be converted.
bool isReadable(std::string_view identifier);

// True when `identifier` is `parent` or a known type below it (every known
// type conforms to "public.image"; camera RAW types to the RAW type).
bool conformsTo(std::string_view identifier, std::string_view parent);

// The type of the file's content: a signature for the common formats, a
// check of the whole header for TGA (which has no signature), the ftyp
// brands (read by libheif) for HEIF files, libraw for camera RAW files.
// Absent when the file cannot be read, is not a regular file (it is opened
// without blocking, so a FIFO never holds the caller) or its content is none
// of the known types.
std::optional<std::string> ofFile(const std::filesystem::path& file);

} // namespace DorvPlatform::TypeIdentifier
