// SPDX-License-Identifier: MIT
#include "SourceFile.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DorvPlatform::detail {
namespace {

// Reads up to `length` bytes at `offset`; the count read, -1 on an error.
int64_t readAt(int descriptor, void* buffer, size_t length, int64_t offset)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t got =
            ::pread(descriptor, static_cast<char*>(buffer) + done, length - done, off_t(offset + int64_t(done)));
        if (got < 0) {
            // A signal that came before any byte was read is no failure: the same range is asked
            // for again.
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        // The end of the file gives a short count, not an error: 100 bytes asked at offset 0 of a
        // file cut to 60 return 60.
        if (got == 0) {
            break;
        }
        done += size_t(got);
    }
    return int64_t(done);
}

// Where a header source stands in the file; each source has its own, as
// libvips reads and seeks a source from one thread at a time.
struct HeaderReader {
    int descriptor;
    int64_t size;
    int64_t position = 0;
};

gint64 readHeader(VipsSourceCustom*, void* buffer, gint64 length, gpointer data)
{
    auto* reader = static_cast<HeaderReader*>(data);
    // Stays within the size at opening. With size 100, position 90 gives 10 bytes for a request of
    // 4096, and position 120 makes the difference negative, which becomes 0 and reads as the end.
    const int64_t wanted = std::clamp<int64_t>(reader->size - reader->position, 0, length);
    const int64_t got = readAt(reader->descriptor, buffer, size_t(wanted), reader->position);
    if (got > 0) {
        reader->position += got;
    }
    return got;
}

gint64 seekHeader(VipsSourceCustom*, gint64 offset, int whence, gpointer data)
{
    auto* reader = static_cast<HeaderReader*>(data);
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
        return -1;
    }
    // The end is the size at opening, not the file's present end. A position past it is accepted,
    // and readHeader then gives no bytes; one before the start is refused and leaves the position
    // as it was.
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? reader->position : reader->size;
    const int64_t position = base + offset;
    if (position < 0) {
        return -1;
    }
    reader->position = position;
    return position;
}

void freeHeaderReader(gpointer data, GClosure*)
{
    delete static_cast<HeaderReader*>(data);
}

// Must match the allocation in readAll, which takes the buffer from GLib. A return of 0 tells
// libvips the free succeeded.
int freeBlobData(void* data, void*)
{
    g_free(data);
    return 0;
}

} // namespace

const uint8_t* SourceBytes::data() const
{
    size_t length = 0;
    return static_cast<const uint8_t*>(vips_blob_get(blob_.get(), &length));
}

size_t SourceBytes::size() const
{
    size_t length = 0;
    vips_blob_get(blob_.get(), &length);
    return length;
}

std::string SourceBytes::head(size_t length) const
{
    const size_t count = std::min(length, size());
    return std::string(reinterpret_cast<const char*>(data()), count);
}

std::optional<SourceFile> SourceFile::open(const std::filesystem::path& file)
{
    // Non-blocking, so a FIFO or device in the file's place cannot hold the
    // open; the regular-file check then refuses it.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        return std::nullopt;
    }
    struct stat status {};
    // Asks the descriptor, not the path, so the file checked is the very one that will be read.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return std::nullopt;
    }
    return SourceFile(descriptor, int64_t(status.st_size));
}

// The moved-from file is left with -1, which its destructor does not close, so a descriptor has
// one owner.
SourceFile::SourceFile(SourceFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), size_(other.size_)
{
}

SourceFile& SourceFile::operator=(SourceFile&& other) noexcept
{
    // Without this test, assigning a file to itself would close the descriptor it goes on to use.
    if (this != &other) {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        descriptor_ = std::exchange(other.descriptor_, -1);
        size_ = other.size_;
    }
    return *this;
}

SourceFile::~SourceFile()
{
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

std::string SourceFile::head(size_t length) const
{
    return bytesAt(0, length);
}

std::string SourceFile::bytesAt(int64_t offset, size_t length) const
{
    std::string bytes(length, '\0');
    // A negative offset, a read error and a read at the end all give an empty string, so callers
    // judge by the length they get back.
    const int64_t got = offset < 0 ? -1 : readAt(descriptor_, bytes.data(), length, offset);
    bytes.resize(got < 0 ? 0 : size_t(got));
    return bytes;
}

bool SourceFile::readRange(int64_t offset, void* buffer, size_t length) const
{
    return offset >= 0 && readAt(descriptor_, buffer, length, offset) == int64_t(length);
}

std::optional<SourceBytes> SourceFile::readAll(const WholeReadCheck& check, std::string_view type) const
{
    if (check && !check(type, size_)) {
        return std::nullopt;
    }
    // One byte more, so an empty file still gets a buffer (there is none
    // for a size of 0) and then fails to decode like any other cut file.
    const size_t capacity = size_t(size_) + 1;
    // Returns null when memory is short, where g_malloc would end the process.
    void* buffer = g_try_malloc(capacity);
    if (buffer == nullptr) {
        return std::nullopt;
    }
    const int64_t got = readAt(descriptor_, buffer, size_t(size_), 0);
    if (got < 0) {
        g_free(buffer);
        return std::nullopt;
    }
    // The blob states the count read, not the capacity, so the uninitialised bytes after it are
    // never seen as file content.
    VipsBlob* blob = vips_blob_new(freeBlobData, buffer, size_t(got));
    // Takes over the reference vips_blob_new gives. Copies of SourceBytes share it and the last
    // one drops it; whoever took a libvips reference of their own keeps the bytes beyond that.
    return SourceBytes(std::shared_ptr<VipsBlob>(blob, [](VipsBlob* b) { vips_area_unref(VIPS_AREA(b)); }));
}

vips::VSource SourceFile::headerSource() const
{
    VipsSourceCustom* source = vips_source_custom_new();
    auto* reader = new HeaderReader{descriptor_, size_};
    // The read handler's closure owns the reader and deletes it when the source goes. The seek
    // handler only borrows it, as a second destroy callback would delete it twice.
    g_signal_connect_data(source, "read", G_CALLBACK(readHeader), reader, freeHeaderReader, GConnectFlags(0));
    g_signal_connect(source, "seek", G_CALLBACK(seekHeader), reader);
    return vips::VSource(VIPS_SOURCE(source));
}

std::filesystem::path SourceFile::descriptorPath() const
{
    // The name is looked up in this process's descriptor table, so it holds only while this object
    // is open; afterwards the number may stand for another file.
    return std::filesystem::path("/proc/self/fd") / std::to_string(descriptor_);
}

ByteReader readerOf(const SourceFile& file)
{
    return [&file](int64_t offset, size_t length) { return file.bytesAt(offset, length); };
}

ByteReader readerOf(const SourceBytes& bytes)
{
    return [&bytes](int64_t offset, size_t length) {
        // An offset outside the bytes becomes their end, so the subtraction below cannot wrap: of
        // 100 bytes, offset 90 and length 16 give 10, and offset 200 gives none.
        const size_t start = offset < 0 ? bytes.size() : std::min(size_t(offset), bytes.size());
        return std::string(reinterpret_cast<const char*>(bytes.data()) + start, std::min(length, bytes.size() - start));
    };
}

} // namespace DorvPlatform::detail
