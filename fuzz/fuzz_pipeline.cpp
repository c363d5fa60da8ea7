// SPDX-License-Identifier: MIT
// The pipeline reading a file's bytes: inspect, decode, then render and
// encode a small output, as a staging job does. Every failure must be a
// DorvError; anything else (a crash, a sanitizer report, another
// exception) is a finding.
#include "encoders/EncoderRegistry.h"
#include "install/FilePath.h"
#include "pipeline/ImagePipeline.h"
#include "pipeline/PixelBudget.h"
#include "pipeline/SourceClassifier.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// One private folder for the run's input file.
const std::filesystem::path& folder()
{
    static const std::filesystem::path made = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "dorv-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder(), ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A budget small enough that a header may claim far more than it.
    static const ImagePipeline pipeline{PixelBudget(512 * 1000 * 1000)};
    static const EncoderRegistry registry = EncoderRegistry::standard();
    const std::filesystem::path file = folder() / "input";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));

    const SourceImage source = SourceClassifier::inspect(FilePath::toURL(file));
    try {
        const DecodedSource decoded = pipeline.decode(source);
        OutputSpec spec;
        spec.id = QUuid::createUuid();
        spec.format = size % 2 ? OutputFormat::png : OutputFormat::gif;
        spec.maxDimension = 32;
        (void)pipeline.encode(decoded, spec, registry);
    } catch (const DorvError&) {
    }
    return 0;
}
