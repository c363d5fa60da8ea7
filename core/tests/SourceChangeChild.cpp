// SPDX-License-Identifier: MIT
// Stages one source while it changes under the pipeline, in a process of its
// own so that a crash or a hang is seen by the test that started it.
//
//   source_change_child SOURCE MUTATION STAGE REPLACEMENT OUTPUT
//
// MUTATION: empty, cut, fifo, overwrite (REPLACEMENT's bytes written into
// the source file) or rename (REPLACEMENT moved over it). STAGE: inspect or
// decode, the step after which the source changes. Writes the encoded bytes
// (GIF for an animation, PNG otherwise) to OUTPUT, or the DorvError's
// message to OUTPUT.error; exits 0 either way, 3 on any other exception.

#include "EncoderTestSupport.h"

#include "pipeline/ImagePipeline.h"
#include "pipeline/SourceClassifier.h"

#include <QUrl>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

void writeAll(const fs::path& file, const QByteArray& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.constData(), bytes.size());
}

QByteArray readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

void mutate(const std::string& mutation, const fs::path& source, const fs::path& replacement)
{
    if (mutation == "empty") {
        fs::resize_file(source, 0);
    } else if (mutation == "cut") {
        fs::resize_file(source, fs::file_size(source) / 2);
    } else if (mutation == "fifo") {
        fs::remove(source);
        if (::mkfifo(source.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo failed");
    } else if (mutation == "overwrite") {
        // The same file, new bytes: what a reader holding the file open sees.
        writeAll(source, readAll(replacement));
    } else if (mutation == "rename") {
        fs::rename(replacement, source);
    } else {
        throw std::runtime_error("unknown mutation " + mutation);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::cerr << "usage: source_change_child SOURCE MUTATION STAGE REPLACEMENT OUTPUT\n";
        return 2;
    }
    const fs::path source = argv[1];
    const std::string mutation = argv[2];
    const std::string stage = argv[3];
    const fs::path replacement = argv[4];
    const fs::path output = argv[5];
    try {
        const ImagePipeline pipeline;
        const encodertest::PlainRegistry registry;
        const SourceImage inspected = SourceClassifier::inspect(QUrl::fromLocalFile(QString::fromStdString(source)));
        if (stage == "inspect")
            mutate(mutation, source, replacement);
        const DecodedSource decoded = pipeline.decode(inspected);
        if (stage == "decode")
            mutate(mutation, source, replacement);
        const OutputFormat format = decoded.animation() ? OutputFormat::gif : OutputFormat::png;
        const OutputSpec spec{
            QUuid::createUuid(),      format,   0.82, false, std::nullopt, OutputScale::full(), NamingRule{},
            Destination::alongside(), QString()};
        writeAll(output, pipeline.encode(decoded, spec, registry).data);
    } catch (const DorvError& error) {
        std::ofstream(fs::path(output).concat(".error")) << error.errorDescription().toStdString();
    } catch (const std::exception& error) {
        std::cerr << "unexpected exception: " << error.what() << "\n";
        return 3;
    }
    return 0;
}
