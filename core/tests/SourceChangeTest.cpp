// SPDX-License-Identifier: MIT
#include "EncoderTestSupport.h"

#include "pipeline/ImagePipeline.h"
#include "pipeline/SourceClassifier.h"

#include "ImageFixtures.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

namespace F = DorvTestFixtures;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

QByteArray bytesOf(const fs::path& file)
{
    const auto bytes = F::readFile(file);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// What one child process did: exited (with its status) or was killed by a
// signal or by the time limit.
struct ChildEnd {
    bool timedOut = false;
    int signal = 0;
    int status = -1;
};

pid_t startChild(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
    return pid;
}

ChildEnd waitForChild(pid_t pid, std::chrono::steady_clock::time_point deadline)
{
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return ChildEnd{true, 0, -1};
        }
        std::this_thread::sleep_for(5ms);
    }
    if (WIFSIGNALED(status))
        return ChildEnd{false, WTERMSIG(status), -1};
    return ChildEnd{false, 0, WEXITSTATUS(status)};
}

// One still kind (and the animated one): a source and another file of the
// same type that takes its place.
struct Kind {
    std::string extension;
    std::function<void(const fs::path&)> write;
    std::function<void(const fs::path&)> writeReplacement;
};

// The staged bytes of `file` as the child makes them, for comparison.
QByteArray referenceOutput(const fs::path& file)
{
    const ImagePipeline pipeline;
    const encodertest::PlainRegistry registry;
    const SourceImage source = SourceClassifier::inspect(QUrl::fromLocalFile(QString::fromStdString(file)));
    const DecodedSource decoded = pipeline.decode(source);
    const OutputFormat format = decoded.animation() ? OutputFormat::gif : OutputFormat::png;
    const OutputSpec spec{
        QUuid::createUuid(),      format,   0.82, false, std::nullopt, OutputScale::full(), NamingRule{},
        Destination::alongside(), QString()};
    return pipeline.encode(decoded, spec, registry).data;
}

// A source emptied, cut, replaced by a FIFO or by another file (written into
// it, or moved over it), after it was inspected or after it was decoded:
// staging ends in a clear error or in the output of the content it read,
// never in a crash, a hang or a mix of two files. A change after decoding
// always gives the first content or an error: the decode read the file.
TEST(SourceChange, EveryKindEndsInAnErrorOrTheContentRead)
{
    const std::vector<Kind> kinds = {
        {"jpg", [](const fs::path& f) { F::writeJPEG(f, 48, 32, 1, 90); },
         [](const fs::path& f) { F::writeJPEG(f, 48, 32, 3, 40); }},
        {"png", [](const fs::path& f) { F::writePNGWithAlpha(f, 48, 32); },
         [](const fs::path& f) { F::writeGreyPNG(f, 48, 32); }},
        {"webp", [](const fs::path& f) { F::writeWebPStill(f, 48, 32); },
         [](const fs::path& f) { F::writeWebPStill(f, 32, 48); }},
        {"heic", [](const fs::path& f) { F::writeHEIF(f, 48, 32, false); },
         [](const fs::path& f) { F::writeHEIF(f, 32, 48, false); }},
        {"avif", [](const fs::path& f) { F::writeHEIF(f, 48, 32, true); },
         [](const fs::path& f) { F::writeHEIF(f, 32, 48, true); }},
        {"tif", [](const fs::path& f) { F::writeTIFF(f, 48, 32); }, [](const fs::path& f) { F::writeTIFF(f, 32, 48); }},
        {"psd", [](const fs::path& f) { F::writePSD(f, 48, 32); }, [](const fs::path& f) { F::writePSD(f, 32, 48); }},
        {"dng", [](const fs::path& f) { F::writeDNG(f, 48, 32, 1); },
         [](const fs::path& f) { F::writeDNG(f, 48, 32, 6); }},
        {"gif",
         [](const fs::path& f) {
             F::writeGIFAnimation(f, 12, 8, {100, 60, 100}, true, 0);
         },
         [](const fs::path& f) {
             F::writeGIFAnimation(f, 8, 12, {50, 50}, true, 0);
         }},
    };
    const std::vector<std::string> mutations = {"empty", "cut", "fifo", "overwrite", "rename"};
    const std::vector<std::string> stages = {"inspect", "decode"};

    F::TemporaryFolder folder;
    int caseNumber = 0;
    for (const Kind& kind : kinds) {
        const fs::path original = folder / ("original." + kind.extension);
        const fs::path other = folder / ("other." + kind.extension);
        kind.write(original);
        kind.writeReplacement(other);
        const QByteArray first = referenceOutput(original);
        const QByteArray second = referenceOutput(other);
        ASSERT_NE(first, second) << kind.extension;
        struct Running {
            std::string mutation, stage;
            fs::path output;
            pid_t pid;
        };
        std::vector<Running> running;
        for (const std::string& mutation : mutations) {
            for (const std::string& stage : stages) {
                const fs::path directory = folder / std::to_string(++caseNumber);
                fs::create_directory(directory);
                const fs::path source = directory / ("source." + kind.extension);
                const fs::path replacement = directory / ("replacement." + kind.extension);
                const fs::path output = directory / "output";
                fs::copy_file(original, source);
                fs::copy_file(other, replacement);
                running.push_back({mutation, stage, output,
                                   startChild({SOURCE_CHANGE_CHILD, source, mutation, stage, replacement, output})});
            }
        }
        // The cases of one kind run at once; each has its own time limit.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        for (const Running& child : running) {
            SCOPED_TRACE(kind.extension + " " + child.mutation + " after " + child.stage);
            const ChildEnd end = waitForChild(child.pid, deadline);
            if (end.timedOut) {
                ADD_FAILURE() << "the pipeline hung";
                continue;
            }
            if (end.signal != 0) {
                ADD_FAILURE() << "the pipeline crashed with signal " << end.signal;
                continue;
            }
            if (end.status != 0) {
                ADD_FAILURE() << "an error that is not a DorvError";
                continue;
            }

            const fs::path errorFile = fs::path(child.output).concat(".error");
            if (fs::exists(errorFile)) {
                std::ifstream in(errorFile);
                const std::string message((std::istreambuf_iterator<char>(in)), {});
                EXPECT_EQ(message, "Couldn't read source." + kind.extension + ".");
                continue;
            }
            const QByteArray staged = bytesOf(child.output);
            // A file replaced before it was decoded is read whole as it is then.
            const bool replaced = child.mutation == "overwrite" || child.mutation == "rename";
            if (child.stage == "inspect" && replaced && staged == second)
                continue;
            EXPECT_EQ(staged, first) << "the output is neither the file read nor an error";
        }
    }
}

} // namespace
