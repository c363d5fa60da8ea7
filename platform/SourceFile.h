// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <vips/vips8>

#include "WholeRead.h"

// Internal to the platform layer: how a source file's bytes are read.
//
// Every read of a source goes through one descriptor, opened once, and what
// is decoded is a copy of the bytes read through it. A file that is changed,
// cut or replaced afterwards can then never mix into an image already
// decoded, never blocks a reader (a FIFO put in its place) and never faults
// a reader (a mapping of a file that shrinks).
namespace DorvPlatform::detail {

// The bytes at `offset`, up to `length` (fewer at the end of the source):
// how the structure walks read a source, open or read whole.
using ByteReader = std::function<std::string(int64_t offset, size_t length)>;

// The bytes of a source as they were read: shared and never changed. They
// are a libvips blob, so a lazy loader keeps them for as long as it reads.
class SourceBytes {
public:
    const uint8_t* data() const;
    size_t size() const;
    VipsBlob* blob() const { return blob_.get(); }

    // The first `length` bytes (fewer when the source is shorter).
    std::string head(size_t length) const;

private:
    friend class SourceFile;
    explicit SourceBytes(std::shared_ptr<VipsBlob> blob) : blob_(std::move(blob)) {}
    std::shared_ptr<VipsBlob> blob_;
};

// A source file opened once for reading. Movable, not copyable; closes its
// descriptor when it goes. Reads never move a shared offset, so one file may
// be read from several threads.
class SourceFile {
public:
    // Opens `file`, following links, without blocking; absent unless it can
    // be read and is a regular file.
    static std::optional<SourceFile> open(const std::filesystem::path& file);

    SourceFile(SourceFile&& other) noexcept;
    SourceFile& operator=(SourceFile&& other) noexcept;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    ~SourceFile();

    // The byte size when the file was opened.
    int64_t size() const { return size_; }

    // Up to `length` bytes from the start, or from `offset`.
    std::string head(size_t length) const;
    std::string bytesAt(int64_t offset, size_t length) const;

    // Whether all `length` bytes at `offset` could be read into `buffer`.
    bool readRange(int64_t offset, void* buffer, size_t length) const;

    // The whole file as it is now, up to the size it had when opened; absent
    // when `check` refuses that size (asked before anything is allocated),
    // reading fails or memory for it cannot be had. A file cut since gives
    // what is left of it.
    std::optional<SourceBytes> readAll(const WholeReadCheck& check, std::string_view type = {}) const;

    // A libvips source reading this file through its descriptor, a few
    // bytes at a time as a loader asks for them: for reading headers without
    // holding the file. Never maps the file, so a file cut meanwhile only
    // fails the read. The source must not outlive this file.
    vips::VSource headerSource() const;

    // A name that leads to this open file, never to whatever the path names
    // now: for the libraries that open files only by name.
    std::filesystem::path descriptorPath() const;

private:
    SourceFile(int descriptor, int64_t size) : descriptor_(descriptor), size_(size) {}
    int descriptor_ = -1;
    int64_t size_ = 0;
};

// Readers over a file or bytes, which must outlive them.
ByteReader readerOf(const SourceFile& file);
ByteReader readerOf(const SourceBytes& bytes);

} // namespace DorvPlatform::detail
