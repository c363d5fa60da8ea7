// SPDX-License-Identifier: MIT
// Benchmark driver: runs one kind of engine call through the public C
// interface only and prints one JSON object per call on stdout (bytes, arm
// summaries, wall and CPU time of the call itself). Inputs are raw RGBA
// files prepared by bench/run.py, so decoding never counts as engine time.
//
//   dorv_bench_driver [--threads N] still webp|png|gif IN.rgba W H OUT
//   dorv_bench_driver [--threads N] batch webp|png|gif LIST OUTDIR
//       LIST: lines "IN.rgba W H NAME"; OUTDIR/NAME is written. Files run
//       max(2, cores - 1) at once, as the app's staging queue runs them.
//   dorv_bench_driver [--threads N] remap IN.rgba W H K DITHER OUT.rgba
//       OUT.rgba.indices and OUT.rgba.palette hold the raw call results.
//   dorv_bench_driver [--threads N] anim FRAMES W H OUT.gif
//       FRAMES: lines "FRAME.rgba DELAY" (hundredths of a second)
#include <oneapi/tbb/global_control.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dorvlib.h"

namespace {

// Status 2 marks a usage or file error. Being noreturn, it lets parse_format and main end in a
// call to it without a return value.
[[noreturn]] void die(const std::string& message)
{
    std::cerr << "dorv_bench_driver: " << message << "\n";
    std::exit(2);
}

// Reads the whole file into memory. A file that cannot be opened ends the process, while an empty
// one gives an empty vector.
std::vector<std::uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        die("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::uint8_t* data, std::size_t len)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(len));
    if (!out)
        die("cannot write " + path);
}

std::uint32_t parse_u32(const std::string& text)
{
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 10);
    // The end pointer must have reached the terminator, so "12x" is refused. Empty text needs its
    // own test because there the pointer is at the terminator from the start. Where unsigned long
    // has 64 bits, "-1" wraps to a huge value and fails the range test.
    if (text.empty() || *end != '\0' || v > 0xFFFFFFFFul)
        die("not a number: " + text);
    return static_cast<std::uint32_t>(v);
}

double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Joins seconds and microseconds: 1 s and 500000 µs give 1.5.
    const auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return sec(usage.ru_utime) + sec(usage.ru_stime);
}

// Wall and process CPU time (every pool thread included) of one call.
class Stopwatch {
public:
    // Timing starts at construction, so declare a Stopwatch directly before the call it measures.
    Stopwatch() : wall_(std::chrono::steady_clock::now()), cpu_(cpu_seconds()) {}
    // Returns two members without braces, for the caller to place inside an object of its own. It
    // does not stop the watch: a later call gives the longer time since construction.
    std::string json() const
    {
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
        std::ostringstream out;
        out << "\"wall\":" << wall << ",\"cpu\":" << (cpu_seconds() - cpu_);
        return out.str();
    }

private:
    std::chrono::steady_clock::time_point wall_;
    double cpu_;
};

DorvlibFormat parse_format(const std::string& name)
{
    if (name == "webp")
        return DORVLIB_FORMAT_WEBP;
    if (name == "png")
        return DORVLIB_FORMAT_PNG;
    if (name == "gif")
        return DORVLIB_FORMAT_GIF;
    die("unknown format " + name);
}

const char* mode_name(DorvlibArmMode mode)
{
    // Indexed by the enum's value, so the order here must follow DorvlibArmMode. There are 12
    // names; a mode of 12 or more prints as "unknown".
    static const char* const names[] = {"webp_palette_exact",    "webp_lossy_75",    "webp_lossy_90",
                                        "webp_palette_dithered", "png_truecolor",    "png_indexed",
                                        "gif_exact_256",         "gif_exact_128",    "gif_exact_64",
                                        "gif_dithered_256",      "gif_dithered_128", "gif_dithered_64"};
    return mode < std::size(names) ? names[mode] : "unknown";
}

// One still encode; returns the JSON object and writes the winner to out.
std::string encode_still(DorvlibFormat format, const std::string& in, std::uint32_t w, std::uint32_t h,
                         const std::string& out)
{
    const std::vector<std::uint8_t> px = read_file(in);
    DorvlibStill* still = nullptr;
    // Started after the input has been read, so file reading is not counted.
    Stopwatch watch;
    const DorvlibStatus status =
        dorvlib_encode_still_format(format, px.data(), px.size(), w, h, nullptr, &still, nullptr);
    std::ostringstream json;
    // The time is taken here, before the winner is written, which keeps the output file's cost out
    // of it.
    json << "{\"call\":\"still\",\"in\":\"" << in << "\",\"status\":" << status << "," << watch.json();
    // With any other status the object ends after the times, and no output file is written.
    if (status == DORVLIB_STATUS_OK) {
        std::size_t len = 0;
        // The bytes and the arms below are reached through the still, so both are used up before
        // dorvlib_still_free.
        const std::uint8_t* bytes = dorvlib_still_bytes(still, &len);
        write_file(out, bytes, len);
        json << ",\"bytes\":" << len << ",\"mode\":\"" << mode_name(dorvlib_still_mode(still)) << "\",\"arms\":[";
        const DorvlibArmSummary* arms = nullptr;
        const std::size_t n = dorvlib_still_arms(still, &arms);
        for (std::size_t i = 0; i < n; ++i) {
            json << (i ? "," : "") << "{\"mode\":\"" << mode_name(arms[i].mode) << "\",\"bytes\":" << arms[i].bytes
                 << ",\"mean\":" << arms[i].mean << ",\"p95\":" << arms[i].p95 << "}";
        }
        json << "]";
        dorvlib_still_free(still);
    }
    json << "}";
    return json.str();
}

int run_still(const std::vector<std::string>& args)
{
    if (args.size() != 5)
        die("still FORMAT IN.rgba W H OUT");
    // An encode that fails still exits with 0; its status is in the printed object.
    std::cout << encode_still(parse_format(args[0]), args[1], parse_u32(args[2]), parse_u32(args[3]), args[4]) << "\n";
    return 0;
}

// Many small stills in one process, several at once: the per-call lines in
// list order, then one total.
int run_batch(const std::vector<std::string>& args)
{
    if (args.size() != 3)
        die("batch FORMAT LIST OUTDIR");
    const DorvlibFormat format = parse_format(args[0]);
    std::ifstream list(args[1]);
    if (!list)
        die("cannot read " + args[1]);
    struct Item {
        std::string in, name;
        std::uint32_t w = 0, h = 0;
    };
    std::vector<Item> items;
    Item item;
    // Fields are split at whitespace, so paths and names must contain none. Reading ends at the
    // end of the list or at the first entry that does not parse.
    while (list >> item.in >> item.w >> item.h >> item.name)
        items.push_back(item);
    // One slot per item, sized before the threads start: each worker writes only the slots it has
    // claimed, so no lock is needed and the output keeps list order.
    std::vector<std::string> lines(items.size());
    // hardware_concurrency may return 0 when the count is unknown; without the floor of 1, cores -
    // 1 would wrap to a huge unsigned number.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // With 8 cores and 100 files this is 7, with 1 core it is 2, and with 3 files on 8 cores it is
    // 3. An empty list starts no workers.
    const std::size_t workers = std::min<std::size_t>(std::max(2u, cores - 1), items.size());
    std::atomic<std::size_t> next{0};
    Stopwatch total;
    {
        // The pool has a block of its own because jthread joins in its destructor: past the
        // closing brace all the files are done, and the total can be read.
        std::vector<std::jthread> pool;
        for (std::size_t t = 0; t < workers; ++t) {
            pool.emplace_back([&] {
                // The atomic increment hands each index to exactly one worker. A worker stops at
                // its first index past the end of the list.
                for (std::size_t i = next++; i < items.size(); i = next++) {
                    const Item& it = items[i];
                    // The CPU figure in each line is that of the whole process, so while files
                    // overlap it includes the work of the other workers. The wall time is the
                    // file's own.
                    lines[i] = encode_still(format, it.in, it.w, it.h, args[2] + "/" + it.name);
                }
            });
        }
    }
    const std::string total_time = total.json();
    for (const std::string& line : lines)
        std::cout << line << "\n";
    std::cout << "{\"call\":\"batch\",\"files\":" << items.size() << ",\"at_once\":" << workers << "," << total_time
              << "}\n";
    return 0;
}

int run_remap(const std::vector<std::string>& args)
{
    if (args.size() != 6)
        die("remap IN.rgba W H K DITHER OUT.rgba");
    const std::vector<std::uint8_t> px = read_file(args[0]);
    const std::uint32_t w = parse_u32(args[1]);
    const std::uint32_t h = parse_u32(args[2]);
    const std::uint32_t k = parse_u32(args[3]);
    const std::uint32_t dither = parse_u32(args[4]);
    // Widened before multiplying: 70000 by 70000 is 4.9 billion, which does not fit in 32 bits.
    const std::size_t n = static_cast<std::size_t>(w) * h;
    // The loop below reads four bytes for each of n pixels without further checks, so the size
    // must match exactly: 2 by 2 needs 16 bytes.
    if (px.size() != n * 4)
        die("size of " + args[0] + " is not W * H * 4");
    // The sample words and the B, G, R, X frame are the caller's layout work,
    // outside the timed calls.
    std::vector<std::uint32_t> colors(n);
    std::vector<std::uint8_t> bgrx(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = &px[i * 4];
        // Packs red, green and blue as 0xRRGGBB and drops alpha: 255, 128, 0 becomes 0xFF8000.
        colors[i] = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
        bgrx[i * 4] = p[2];
        bgrx[i * 4 + 1] = p[1];
        bgrx[i * 4 + 2] = p[0];
        bgrx[i * 4 + 3] = 255;
    }
    // Spans both the solve and the indexing, while the two watches below time each alone.
    Stopwatch whole;
    DorvlibRemapper* remapper = nullptr;
    Stopwatch solve_watch;
    DorvlibStatus status = dorvlib_remapper_new(colors.data(), n, k, &remapper);
    const std::string solve_time = solve_watch.json();
    std::ostringstream json;
    json << "{\"call\":\"remap\",\"in\":\"" << args[0] << "\",\"status\":" << status << ",\"solve\":{" << solve_time
         << "}";
    if (status == DORVLIB_STATUS_OK) {
        std::vector<std::uint8_t> indices(n);
        Stopwatch index_watch;
        // The row stride is w * 4 because the frame built above has no padding between rows.
        status = dorvlib_remapper_index_frame(remapper, bgrx.data(), bgrx.size(), w, h, w * 4, dither, indices.data());
        json << ",\"index\":{" << index_watch.json() << "},\"index_status\":" << status << "," << whole.json();
        const std::uint8_t* rgb = nullptr;
        // The palette is three bytes per entry and is reached through the remapper, so it is read
        // and written out before dorvlib_remapper_free.
        const std::size_t entries = dorvlib_remapper_palette(remapper, &rgb);
        json << ",\"colors\":" << entries;
        // status now holds the result of the indexing call. If that failed, the colour count is
        // still reported but none of the three files is written.
        if (status == DORVLIB_STATUS_OK) {
            std::vector<std::uint8_t> mapped(n * 4);
            for (std::size_t i = 0; i < n; ++i) {
                // Index 5 starts at byte 15 of the palette.
                const std::uint8_t* c = rgb + std::size_t{indices[i]} * 3;
                mapped[i * 4] = c[0];
                mapped[i * 4 + 1] = c[1];
                mapped[i * 4 + 2] = c[2];
                mapped[i * 4 + 3] = 255;
            }
            write_file(args[5], mapped.data(), mapped.size());
            write_file(args[5] + ".indices", indices.data(), indices.size());
            write_file(args[5] + ".palette", rgb, entries * 3);
        }
        dorvlib_remapper_free(remapper);
    }
    json << "}";
    std::cout << json.str() << "\n";
    return 0;
}

// Two parallel lists: entry i of each belongs to frame i, so they must grow together.
struct Frames {
    std::vector<std::vector<std::uint8_t>> pixels;
    std::vector<std::uint16_t> delays;
};

std::int32_t frame_callback(void* ctx, std::size_t index, std::uint8_t* dst, std::size_t dst_len, std::uint16_t* delay)
{
    const auto* frames = static_cast<const Frames*>(ctx);
    const std::vector<std::uint8_t>& px = frames->pixels.at(index);
    // A frame file whose length differs from the buffer is refused with 1 before anything is
    // copied, so the copy cannot run past dst.
    if (px.size() != dst_len)
        return 1;
    std::copy(px.begin(), px.end(), dst);
    *delay = frames->delays.at(index);
    return 0;
}

int run_anim(const std::vector<std::string>& args)
{
    if (args.size() != 4)
        die("anim FRAMES W H OUT.gif");
    const std::uint32_t w = parse_u32(args[1]);
    const std::uint32_t h = parse_u32(args[2]);
    // Frames are held in memory so the callback costs a copy, not a read.
    Frames frames;
    std::ifstream list(args[0]);
    if (!list)
        die("cannot read " + args[0]);
    std::string path;
    unsigned delay = 0;
    while (list >> path >> delay) {
        frames.pixels.push_back(read_file(path));
        frames.delays.push_back(static_cast<std::uint16_t>(delay));
    }
    DorvlibAnimation* animation = nullptr;
    Stopwatch watch;
    // frames is passed by address and read by frame_callback, so it must stay alive and unchanged
    // during the call. The copies made in the callback count in the measured time.
    const DorvlibStatus status =
        dorvlib_encode_gif_animation(w, h, frames.pixels.size(), 0, frame_callback, &frames, &animation);
    std::ostringstream json;
    json << "{\"call\":\"anim\",\"in\":\"" << args[0] << "\",\"frames\":" << frames.pixels.size()
         << ",\"status\":" << status << "," << watch.json();
    if (status == DORVLIB_STATUS_OK) {
        std::size_t len = 0;
        const std::uint8_t* bytes = dorvlib_animation_bytes(animation, &len);
        write_file(args[3], bytes, len);
        json << ",\"bytes\":" << len;
        dorvlib_animation_free(animation);
    }
    json << "}";
    std::cout << json.str() << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // Declared out here because a TBB limit lasts only as long as its global_control object, and
    // this one has to cover the command run below.
    std::optional<tbb::global_control> threads;
    // The option is recognised only in first place and with a value after it. Both words are then
    // removed, so the command comes first either way.
    if (args.size() >= 2 && args[0] == "--threads") {
        threads.emplace(tbb::global_control::max_allowed_parallelism, parse_u32(args[1]));
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty())
        die("expected still, batch, remap or anim");
    const std::string command = args[0];
    // With the command removed, each run function sees its own arguments from index 0 and can
    // check their exact number.
    args.erase(args.begin());
    std::cout.precision(9);
    if (command == "still")
        return run_still(args);
    if (command == "batch")
        return run_batch(args);
    if (command == "remap")
        return run_remap(args);
    if (command == "anim")
        return run_anim(args);
    die("unknown command " + command);
}
