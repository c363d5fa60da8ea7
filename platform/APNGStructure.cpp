// SPDX-License-Identifier: MIT
#include "APNGStructure.h"

#include <array>
#include <cstring>
#include <string>

#include <libdeflate.h>
#include <vips/vips8>

namespace DorvPlatform::detail {
namespace {

// Walks a PNG's chunks in file order, without decoding pixels, and records where the animation
// frames' image data lies. The entry functions at the end hand a reader to a one-shot walker,
// whose loop reads chunk headers and passes frame controls and frame data to helpers that fill one
// shared structure. The helpers depend on what came before them: the animation control, the image
// data and a running sequence number. Until an animation control is found, trouble ends the walk
// with an empty result; from then on it throws.
constexpr std::array<uint8_t, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// PNG's own bound on a chunk's length, and on a stated side or count.
constexpr uint32_t largestValue = 0x7FFFFFFF;

uint32_t bigEndian32(const uint8_t* bytes)
{
    // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not
    // fit a signed int. The bytes 00 00 01 2C give 300.
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

uint16_t bigEndian16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] << 8 | bytes[1]);
}

[[noreturn]] void damaged(const std::string& why)
{
    // `why` completes the sentence, so "is cut" reads as "the animated PNG is cut".
    throw vips::VError("the animated PNG " + why);
}

struct Chunk {
    uint64_t offset = 0; // of its length field
    uint32_t length = 0;
    std::array<char, 4> type{};

    // Compares exactly four bytes, because `type` has no terminating zero; `name` must hold at
    // least four characters.
    bool is(const char* name) const { return std::memcmp(type.data(), name, 4) == 0; }
    // Whether the frames' images need it: the chunks that say how pixels
    // are coded or coloured, and any critical chunk (which a decoder must
    // know). Text and other metadata stay out of the frames' streams.
    bool sharedByFrames() const
    {
        // An upper-case first letter marks a critical chunk, such as PLTE. IHDR, IDAT and IEND
        // would match too, but run() deals with them before it asks.
        return (type[0] >= 'A' && type[0] <= 'Z') || is("tRNS") || is("gAMA") || is("cHRM") || is("sRGB") ||
               is("iCCP") || is("sBIT");
    }
    uint64_t dataOffset() const { return offset + 8; }
    // The 12 bytes are length, type and CRC, 4 each. An IHDR at offset 8 with 13 bytes of data has
    // its data at 16 and ends at 33.
    uint64_t end() const { return offset + 12 + length; }
};

// Holds the state of a single pass, which run() never resets, so an object serves for one call.
// The reader is held by reference and must outlive it.
class Walk {
public:
    Walk(const ChunkReader& read, uint64_t size, const uint8_t* whole) : read_(read), size_(size), whole_(whole) {}

    std::optional<APNGStructure> run();

private:
    // The chunk's data, when it matches its CRC.
    std::vector<uint8_t> controlData(const Chunk& chunk) const;
    void checkCRC(const Chunk& chunk) const;
    void frameControl(const Chunk& chunk);
    void frameData(const Chunk& chunk);
    void finish() const;

    const ChunkReader& read_;
    uint64_t size_;
    // Null when only a reader is at hand; checkCRC() then does nothing.
    const uint8_t* whole_;
    APNGStructure structure_;
    // Set at acTL; from there faults throw instead of giving an empty result.
    bool animated_ = false;
    bool headerIntact_ = false;
    bool sawImageData_ = false;
    // True when a frame control came before the first IDAT, so that the IDAT data belongs to frame
    // 0.
    bool defaultIsFrame_ = false;
    uint32_t declaredFrames_ = 0;
    // The number the next fcTL or fdAT must carry; both kinds draw on this one count, as in fcTL
    // 0, IDAT, fcTL 1, fdAT 2.
    uint32_t sequence_ = 0;
};

uint32_t crcOf(const Chunk& chunk, const uint8_t* data)
{
    // A chunk's CRC covers its type and data but not its length field, so the sum over the type is
    // carried on into the data.
    const uint32_t crc = libdeflate_crc32(0, chunk.type.data(), 4);
    return libdeflate_crc32(crc, data, chunk.length);
}

std::vector<uint8_t> Walk::controlData(const Chunk& chunk) const
{
    // The 4 extra bytes fetch the stored CRC in the same read. Callers fix the length first (26 or
    // 8), which keeps a stated length from setting the size of this buffer.
    std::vector<uint8_t> bytes(size_t(chunk.length) + 4);
    if (!read_(chunk.dataOffset(), bytes.data(), bytes.size()) ||
        crcOf(chunk, bytes.data()) != bigEndian32(bytes.data() + chunk.length)) {
        damaged("has a damaged chunk");
    }
    bytes.resize(chunk.length);
    return bytes;
}

void Walk::checkCRC(const Chunk& chunk) const
{
    // run() has already checked that data and CRC end within the file, so these pointers stay
    // inside the buffer.
    if (whole_ != nullptr &&
        crcOf(chunk, whole_ + chunk.dataOffset()) != bigEndian32(whole_ + chunk.dataOffset() + chunk.length)) {
        damaged("has a damaged chunk");
    }
}

void Walk::frameControl(const Chunk& chunk)
{
    if (chunk.length != 26) {
        damaged("has a frame control of the wrong size");
    }
    const std::vector<uint8_t> data = controlData(chunk);
    if (bigEndian32(data.data()) != sequence_++) {
        damaged("has frames out of sequence");
    }
    // Tested before the frame is added, so the list never grows past the count that run() has
    // capped.
    if (structure_.frames.size() >= declaredFrames_) {
        damaged("holds more frames than it states");
    }
    // A new frame control closes the frame before it, which must have received its data by now.
    if (!structure_.frames.empty() && structure_.frames.back().data.empty()) {
        damaged("has a frame without image data");
    }
    APNGFrame frame;
    frame.width = bigEndian32(data.data() + 4);
    frame.height = bigEndian32(data.data() + 8);
    frame.x = bigEndian32(data.data() + 12);
    frame.y = bigEndian32(data.data() + 16);
    frame.delayNumerator = bigEndian16(data.data() + 20);
    frame.delayDenominator = bigEndian16(data.data() + 22);
    // Checked before the casts below, so that the enums hold only their named values.
    if (data[24] > 2 || data[25] > 1) {
        damaged("has an unknown frame operation");
    }
    frame.dispose = APNGDispose(data[24]);
    frame.blend = APNGBlend(data[25]);
    // The sums are made in 64 bits: in 32 bits, x = 0xFFFFFFFF with a width of 2 would wrap to 1
    // and pass.
    if (frame.width == 0 || frame.height == 0 || uint64_t(frame.x) + frame.width > structure_.width ||
        uint64_t(frame.y) + frame.height > structure_.height) {
        damaged("has a frame outside its canvas");
    }
    if (!sawImageData_) {
        // The default image is the first frame, and fills the canvas.
        if (!structure_.frames.empty() || frame.x != 0 || frame.y != 0 || frame.width != structure_.width ||
            frame.height != structure_.height) {
            damaged("has a first frame that is not its image");
        }
        defaultIsFrame_ = true;
    }
    structure_.frames.push_back(std::move(frame));
}

void Walk::frameData(const Chunk& chunk)
{
    if (!sawImageData_ || chunk.length < 4) {
        damaged("has frame data out of place");
    }
    // Frame 0 takes its data from IDAT when it is the default image, so fdAT is accepted only once
    // a second frame control has come.
    if (structure_.frames.empty() || (defaultIsFrame_ && structure_.frames.size() == 1)) {
        damaged("has frame data without a frame");
    }
    std::array<uint8_t, 4> number{};
    if (!read_(chunk.dataOffset(), number.data(), number.size()) || bigEndian32(number.data()) != sequence_++) {
        damaged("has frames out of sequence");
    }
    checkCRC(chunk);
    // The 4 bytes skipped are the sequence number; what follows has the form of IDAT data.
    structure_.frames.back().data.push_back({chunk.dataOffset() + 4, chunk.length - 4});
}

void Walk::finish() const
{
    if (structure_.frames.size() != declaredFrames_) {
        damaged("holds fewer frames than it states");
    }
    for (const APNGFrame& frame : structure_.frames) {
        if (frame.data.empty()) {
            damaged("has a frame without image data");
        }
    }
}

std::optional<APNGStructure> Walk::run()
{
    std::array<uint8_t, 8> head{};
    if (size_ < 8 || !read_(0, head.data(), head.size()) || head != signature) {
        return std::nullopt;
    }
    // Until acTL is found this is a plain PNG, whose faults are its
    // decoder's to find.
    bool inImageData = false;
    uint64_t at = 8;
    for (;;) {
        Chunk chunk;
        std::array<uint8_t, 8> header{};
        // `at` never passes size_, so the subtraction cannot wrap. 12 bytes is the smallest chunk,
        // one without data.
        if (size_ - at < 12 || !read_(at, header.data(), header.size())) {
            if (animated_) {
                damaged("is cut");
            }
            return std::nullopt;
        }
        chunk.offset = at;
        chunk.length = bigEndian32(header.data());
        std::memcpy(chunk.type.data(), header.data() + 4, 4);
        if (chunk.length > largestValue || chunk.length > size_ - at - 12) {
            if (animated_) {
                damaged("is cut");
            }
            return std::nullopt;
        }
        at = chunk.end();

        if (chunk.offset == 8) {
            if (!chunk.is("IHDR") || chunk.length != 13) {
                return std::nullopt;
            }
            std::array<uint8_t, 17> data{};
            if (!read_(chunk.dataOffset(), data.data(), data.size())) {
                return std::nullopt;
            }
            // Only noted here, as the file may still prove to be a plain PNG; acTL turns a
            // mismatch into an error. The 17 bytes read are 13 of data and 4 of CRC.
            headerIntact_ = crcOf(chunk, data.data()) == bigEndian32(data.data() + 13);
            structure_.header = {chunk.dataOffset(), 13};
            structure_.width = bigEndian32(data.data());
            structure_.height = bigEndian32(data.data() + 4);
            if (structure_.width == 0 || structure_.height == 0 || structure_.width > largestValue ||
                structure_.height > largestValue) {
                return std::nullopt;
            }
            continue;
        }
        // Remembers whether the chunk just before was IDAT, which is how a gap between IDAT chunks
        // is noticed below.
        const bool wasInImageData = inImageData;
        inImageData = chunk.is("IDAT");
        if (chunk.is("IHDR")) {
            if (animated_) {
                damaged("has a second header");
            }
            return std::nullopt;
        }
        if (chunk.is("acTL")) {
            if (sawImageData_) {
                continue;
            }
            if (animated_) {
                damaged("has a second animation control");
            }
            animated_ = true;
            if (!headerIntact_) {
                damaged("has a damaged header");
            }
            if (chunk.length != 8) {
                damaged("has an animation control of the wrong size");
            }
            const std::vector<uint8_t> data = controlData(chunk);
            declaredFrames_ = bigEndian32(data.data());
            structure_.plays = bigEndian32(data.data() + 4);
            if (declaredFrames_ == 0 || declaredFrames_ > largestValue || structure_.plays > largestValue) {
                damaged("has an invalid animation control");
            }
            if (declaredFrames_ > maximumAPNGFrames) {
                damaged("holds more frames than can be read");
            }
            continue;
        }
        if (chunk.is("IDAT")) {
            // Image data before any acTL settles that this is a plain PNG, so the rest is not
            // walked.
            if (!animated_) {
                return std::nullopt;
            }
            if (sawImageData_ && !wasInImageData) {
                damaged("has its image data apart");
            }
            sawImageData_ = true;
            checkCRC(chunk);
            // Without a frame control before it, the default image is no part of the animation and
            // its data is not recorded.
            if (defaultIsFrame_) {
                structure_.frames.front().data.push_back({chunk.dataOffset(), chunk.length});
            }
            continue;
        }
        if (!animated_) {
            // Chunks before acTL are shared by the frames as well.
            if (chunk.is("IEND")) {
                return std::nullopt;
            }
            if (chunk.sharedByFrames()) {
                // Recorded from the length field on, unlike frame data. The sum fits 32 bits
                // because lengths are capped at 0x7FFFFFFF.
                structure_.shared.push_back({chunk.offset, chunk.length + 12});
            }
            continue;
        }
        if (chunk.is("fcTL")) {
            frameControl(chunk);
        } else if (chunk.is("fdAT")) {
            frameData(chunk);
        } else if (chunk.is("IEND")) {
            if (!sawImageData_) {
                damaged("has no image data");
            }
            finish();
            return structure_;
        } else if (!sawImageData_ && chunk.sharedByFrames()) {
            structure_.shared.push_back({chunk.offset, chunk.length + 12});
        }
    }
}

} // namespace

double APNGFrame::delay() const
{
    // Divides as doubles, so 1/30 is not cut to 0; a stored 5/0 gives 0.05 seconds.
    return double(delayNumerator) / double(delayDenominator == 0 ? 100 : delayDenominator);
}

std::optional<APNGStructure> apngStructure(const ChunkReader& read, uint64_t size)
{
    // With no whole buffer, image data is located but not read, apart from the sequence numbers of
    // fdAT.
    return Walk(read, size, nullptr).run();
}

std::optional<APNGStructure> apngStructure(const uint8_t* data, size_t size)
{
    const ChunkReader read = [data, size](uint64_t offset, uint8_t* out, size_t length) {
        // Comparing with what is left after `offset` avoids a sum that could overflow.
        if (offset > size || length > size - offset) {
            return false;
        }
        std::memcpy(out, data + offset, length);
        return true;
    };
    return Walk(read, size, data).run();
}

} // namespace DorvPlatform::detail
