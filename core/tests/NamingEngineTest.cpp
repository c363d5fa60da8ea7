// SPDX-License-Identifier: MIT
#include "install/FileFingerprint.h"
#include "install/FilePath.h"
#include "install/NamingEngine.h"
#include "install/OutputTag.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using dorvtest::readFile;
using dorvtest::ScratchDir;
using dorvtest::writeFile;

namespace {

// Follows NamingEngine from working out an output's name to putting the staged file there, along
// with the path and URL conversions underneath. The install tests lay out a source and a staged
// file in a ScratchDir, call install() and then check both the returned InstalledOutput and the
// disk. Failures come from swapping single entries of FileOperations, so a refusal or a taken name
// needs no special disk. A successful install uses up the staged file, which is why it is written
// again before each further install.
QUrl url(const fs::path& p)
{
    return FilePath::toURL(p);
}

// Fields not set here keep their defaults, so a variant suffix is the only thing that can add to
// the name from this side.
OutputDefinition definition(OutputFormat format, QString variantSuffix = {})
{
    OutputDefinition d;
    d.id = QStringLiteral("single");
    d.format = format;
    d.variantSuffix = std::move(variantSuffix);
    return d;
}

OutputPlan plan(OutputFormat format, OutputDestination destination, QString suffix = {})
{
    return OutputPlan(format, 0.82, std::nullopt, std::move(suffix), std::move(destination));
}

// Builds a spec directly, without a plan, so the suffix given here is the whole suffix and not one
// joined from two parts.
OutputSpec spec(OutputFormat format, QString suffix, Destination destination)
{
    OutputSpec s;
    s.id = QUuid::createUuid();
    s.format = format;
    s.naming.suffix = std::move(suffix);
    s.destination = std::move(destination);
    return s;
}

// Goes through FilePath and not through the URL's text, so bytes that are not UTF-8 come out
// unchanged.
std::string nameOf(const QUrl& u)
{
    return FilePath::fromURL(u).filename().string();
}

// Replaces only the move that refuses to overwrite. Callers pass lambdas that hold references to
// their locals, so the result must not outlive them.
NamingEngine::FileOperations withMove(std::function<std::error_code(const fs::path&, const fs::path&)> move)
{
    NamingEngine::FileOperations ops = NamingEngine::FileOperations::system();
    ops.moveNoReplace = std::move(move);
    return ops;
}

} // namespace

TEST(FilePath, BytesSurviveBothWays)
{
    // The names hold characters with a meaning in URLs, the bytes ff and fe, which never occur in
    // UTF-8, and a valid é next to a lone e9 byte.
    for (std::string name : {std::string("plain.jpg"), std::string("a b&c'd#e?f%g;h=i+j,é.jpg"),
                             std::string("ph\xff\xfeoto.jpg"), std::string("mixed-\xc3\xa9-\xe9.png")}) {
        const fs::path p = fs::path("/data/pics") / name;
        const QUrl u = FilePath::toURL(p);
        EXPECT_TRUE(u.isValid()) << name;
        EXPECT_TRUE(u.isLocalFile()) << name;
        EXPECT_EQ(FilePath::fromURL(u), p) << name;
        const QString utf8 = QString::fromUtf8(name.c_str());
        // fromUtf8 puts a replacement character where bytes are invalid, so only valid UTF-8 comes
        // back equal. Just those names can be compared with what Qt builds by itself.
        if (utf8.toUtf8().toStdString() == name) {
            EXPECT_EQ(u, QUrl::fromLocalFile(QString::fromUtf8(p.c_str()))) << name;
        }
    }
    // A URL that is not a local file gives an empty path, not the path part of the URL.
    EXPECT_TRUE(FilePath::fromURL(QUrl(QStringLiteral("https://example.org/a.jpg"))).empty());
}

TEST(NamingEngine, OutputNames)
{
    const fs::path src = "/pics/photo.png";
    const QUrl folder = url("/exports");
    const struct {
        fs::path source;
        OutputFormat format;
        // A hyphen goes before the suffix unless it already starts with "-" or "_": "x2" gives
        // photo-x2.jpg, "_web" gives photo_web.webp.
        QString suffix;
        Destination destination;
        fs::path expected;
    } cases[] = {
        {src, OutputFormat::jpeg, {}, Destination::alongside(), "/pics/photo.jpg"},
        {src, OutputFormat::jpeg, QStringLiteral("smallx2"), Destination::alongside(), "/pics/photo-smallx2.jpg"},
        {src, OutputFormat::jpeg, QStringLiteral("x2"), Destination::alongside(), "/pics/photo-x2.jpg"},
        {src, OutputFormat::webp, QStringLiteral("-web"), Destination::alongside(), "/pics/photo-web.webp"},
        {src, OutputFormat::webp, QStringLiteral("_web"), Destination::alongside(), "/pics/photo_web.webp"},
        {"/pics/archive.tar.png", OutputFormat::webp, {}, Destination::alongside(), "/pics/archive.tar.webp"},
        {src, OutputFormat::avif, {}, Destination::folder(folder), "/exports/photo.avif"},
        {src, OutputFormat::heic, QStringLiteral("web@2x"), Destination::overwrite(), "/pics/photo-web@2x.heic"},
        {src, OutputFormat::gif, {}, Destination::overwrite(), "/pics/photo.gif"},
        {"/pics/ph\xffoto.png", OutputFormat::png, {}, Destination::alongside(), "/pics/ph\xffoto.png"},
    };
    for (const auto& c : cases) {
        // This is only the wished-for name. It may be the source's own, as in the last case;
        // avoiding that is left to the search for a free name. Only the last extension is
        // exchanged, so archive.tar.png becomes archive.tar.webp.
        const QUrl out = NamingEngine::outputURL(spec(c.format, c.suffix, c.destination), url(c.source));
        EXPECT_EQ(FilePath::fromURL(out), c.expected) << c.expected;
    }
    // Numbers 0 and 1 leave the name as it is, so a search that counts from 1 tries the plain name
    // first.
    EXPECT_EQ(NamingEngine::numbered(url("/pics/photo.jpg"), 1), url("/pics/photo.jpg"));
    EXPECT_EQ(NamingEngine::numbered(url("/pics/photo.jpg"), 0), url("/pics/photo.jpg"));
    EXPECT_EQ(NamingEngine::numbered(url("/pics/photo.jpg"), 2), url("/pics/photo-2.jpg"));
    // The number goes before the extension, and digits already in the name are not read as a
    // number to raise.
    EXPECT_EQ(NamingEngine::numbered(url("/pics/photo-x2.jpg"), 10000), url("/pics/photo-x2-10000.jpg"));
}

TEST(NamingEngine, AlongsideTakesTheFirstFreeNameAndTags)
{
    ScratchDir dir;
    writeFile(dir / "photo.png", "source");
    writeFile(dir / "photo.jpg", "taken");
    // With photo.jpg and photo-2.jpg taken, the third try is the first that can succeed.
    writeFile(dir / "photo-2.jpg", "taken");
    fs::create_directory(dir / "staging");
    writeFile(dir / "staging" / "staged.jpg", "encoded");

    const InstalledOutput out =
        NamingEngine::install(url(dir / "staging" / "staged.jpg"), url(dir / "photo.png"),
                              definition(OutputFormat::jpeg), plan(OutputFormat::jpeg, OutputDestination::alongside()));
    EXPECT_EQ(nameOf(out.url), "photo-3.jpg");
    EXPECT_EQ(readFile(dir / "photo-3.jpg"), "encoded");
    EXPECT_EQ(readFile(dir / "photo.jpg"), "taken");
    EXPECT_EQ(readFile(dir / "photo.png"), "source");
    EXPECT_FALSE(fs::exists(dir / "staging" / "staged.jpg"));
    EXPECT_TRUE(out.undoable);
    EXPECT_FALSE(out.sourceRemovalFailure);
    // The fingerprint describes the file under its final name, so it can later be compared with
    // what is there.
    EXPECT_EQ(out.fingerprint, FileFingerprint::of(dir / "photo-3.jpg"));
    EXPECT_TRUE(OutputTag::isTagged(dir / "photo-3.jpg"));
}

TEST(NamingEngine, SuffixesJoinAndTheSourceIsSkipped)
{
    ScratchDir dir;
    writeFile(dir / "photo.jpg", "source");
    writeFile(dir / "a", "1");
    writeFile(dir / "b", "2");
    const OutputPlan p = plan(OutputFormat::jpeg, OutputDestination::alongside());
    // The staged file's name plays no part: "a" has no extension, and the output gets its own from
    // the format.
    const InstalledOutput same =
        NamingEngine::install(url(dir / "a"), url(dir / "photo.jpg"), definition(OutputFormat::jpeg), p);
    // The plain name is the source itself. Installing alongside must never replace it, so
    // numbering starts at 2.
    EXPECT_EQ(nameOf(same.url), "photo-2.jpg");
    EXPECT_EQ(readFile(dir / "photo.jpg"), "source");

    const InstalledOutput suffixed = NamingEngine::install(
        url(dir / "b"), url(dir / "photo.jpg"), definition(OutputFormat::jpeg, QStringLiteral("x2")),
        plan(OutputFormat::jpeg, OutputDestination::alongside(), QStringLiteral("small")));
    // The plan's "small" and the variant's "x2" are joined first, and only then comes the single
    // hyphen.
    EXPECT_EQ(nameOf(suffixed.url), "photo-smallx2.jpg");
}

// What the interface shows before Convert is where the file then goes.
TEST(NamingEngine, PlannedNamesAreTheInstalledNames)
{
    // Alongside, a name equal to the source's moves on to "-2"; when overwriting, that same name
    // is the wanted one and is kept.
    const struct {
        const char* source;
        OutputFormat format;
        QString suffix;
        OutputDestination destination;
        const char* expected;
    } cases[] = {
        {"photo.jpg", OutputFormat::jpeg, {}, OutputDestination::alongside(), "photo-2.jpg"},
        {"flow.heic", OutputFormat::heic, {}, OutputDestination::alongside(), "flow-2.heic"},
        {"photo.png", OutputFormat::webp, {}, OutputDestination::alongside(), "photo.webp"},
        {"photo.jpg", OutputFormat::jpeg, QStringLiteral("-web"), OutputDestination::alongside(), "photo-web.jpg"},
        {"photo.jpg", OutputFormat::jpeg, {}, OutputDestination::overwrite(), "photo.jpg"},
        {"photo.jpg", OutputFormat::webp, {}, OutputDestination::overwrite(), "photo.webp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // A fresh folder for each case: a photo.webp left from an earlier one would push a later
        // case to photo-2.webp.
        ScratchDir dir;
        writeFile(dir / c.source, "source");
        writeFile(dir / "staged", "encoded");
        const OutputPlan p = plan(c.format, c.destination, c.suffix);
        const QUrl source = url(dir / c.source);
        // Worked out before the install, as the answer depends on the files present and the
        // install changes them.
        const QUrl planned =
            NamingEngine::plannedURL(OutputSpec::planned(QUuid::createUuid(), definition(c.format), p), source);
        const InstalledOutput out = NamingEngine::install(url(dir / "staged"), source, definition(c.format), p);
        EXPECT_EQ(nameOf(planned), c.expected);
        EXPECT_EQ(out.url, planned);
    }
}

TEST(NamingEngine, IntoAFolder)
{
    ScratchDir dir;
    fs::create_directory(dir / "out");
    writeFile(dir / "photo.png", "source");
    writeFile(dir / "staged", "encoded");
    const InstalledOutput out =
        NamingEngine::install(url(dir / "staged"), url(dir / "photo.png"), definition(OutputFormat::webp),
                              plan(OutputFormat::webp, OutputDestination::folder(url(dir / "out"))));
    EXPECT_EQ(FilePath::fromURL(out.url), dir / "out" / "photo.webp");
    EXPECT_TRUE(out.undoable);
    EXPECT_TRUE(OutputTag::isTagged(dir / "out" / "photo.webp"));

    // The first install moved the staged file away.
    writeFile(dir / "staged", "encoded");
    try {
        NamingEngine::install(url(dir / "staged"), url(dir / "photo.png"), definition(OutputFormat::webp),
                              plan(OutputFormat::webp, OutputDestination::folder(url(dir / "gone"))));
        // FAIL() returns from the test and throws nothing, so the catch below does not swallow it.
        FAIL() << "installed into a missing folder";
    } catch (const DorvError& e) {
        // The error names the missing folder, not the file that was to go into it.
        EXPECT_EQ(e, DorvError::destinationUnavailable(url(dir / "gone")));
    }
    // The encoded bytes must survive a failure, or trying again would mean encoding again.
    EXPECT_TRUE(fs::exists(dir / "staged")) << "a failed install keeps the staged file";
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. If
// stat() fails the zeroed struct gives 0.
mode_t modeOf(const fs::path& p)
{
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// An output is never open to more people than its source, whatever the
// destination; the umask that made the staged file still applies.
TEST(NamingEngine, OutputsAreNoMoreOpenThanTheirSource)
{
    struct Case {
        mode_t source;
        OutputDestination destination;
        OutputFormat format;
    };
    ScratchDir dir;
    fs::create_directory(dir / "out");
    const Case cases[] = {
        {0600, OutputDestination::alongside(), OutputFormat::webp},
        {0640, OutputDestination::alongside(), OutputFormat::webp},
        {0600, OutputDestination::folder(url(dir / "out")), OutputFormat::webp},
        {0400, OutputDestination::overwrite(), OutputFormat::webp},
        {0600, OutputDestination::overwrite(), OutputFormat::png},
        {0755, OutputDestination::alongside(), OutputFormat::avif},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.source << " " << c.format.fileExtension().toStdString());
        const fs::path source = dir / "photo.png";
        writeFile(source, "source");
        ::chmod(source.c_str(), c.source);
        writeFile(dir / "staged", "encoded");
        // Read before the install, because the umask of whoever runs the test decides it.
        const mode_t staged = modeOf(dir / "staged");
        const InstalledOutput out = NamingEngine::install(url(dir / "staged"), url(source), definition(c.format),
                                                          plan(c.format, c.destination));
        const fs::path installed = FilePath::fromURL(out.url);
        EXPECT_EQ(readFile(installed), "encoded");
        // The owner always keeps read and write on what it gets back.
        const mode_t expected =
            (c.destination.kind() == OutputDestination::Kind::overwrite && installed == source ? c.source
                                                                                               : (staged & c.source)) |
            0600;
        EXPECT_EQ(modeOf(installed), expected);
        fs::remove(installed);
        std::error_code ignored;
        // Overwriting may already have taken the source away, so the result is ignored. Where it
        // is still there it has to go, so that the next case starts with a new file and not with
        // the old mode.
        fs::remove(source, ignored);
    }
}

TEST(NamingEngine, OverwriteInPlace)
{
    ScratchDir dir;
    writeFile(dir / "photo.jpg", "original");
    writeFile(dir / "staged", "encoded");
    const InstalledOutput out =
        NamingEngine::install(url(dir / "staged"), url(dir / "photo.jpg"), definition(OutputFormat::jpeg),
                              plan(OutputFormat::jpeg, OutputDestination::overwrite()));
    EXPECT_EQ(FilePath::fromURL(out.url), dir / "photo.jpg");
    EXPECT_EQ(readFile(dir / "photo.jpg"), "encoded");
    EXPECT_FALSE(fs::exists(dir / "staged"));
    // The original's bytes are gone, so there is nothing an undo could bring back.
    EXPECT_FALSE(out.undoable);
    // The file stands in for the user's own picture, so it does not carry the mark of an added
    // output.
    EXPECT_FALSE(OutputTag::isTagged(dir / "photo.jpg"));

    // The original went away meanwhile: the staged file takes its place.
    fs::remove(dir / "photo.jpg");
    writeFile(dir / "staged", "again");
    NamingEngine::install(url(dir / "staged"), url(dir / "photo.jpg"), definition(OutputFormat::jpeg),
                          plan(OutputFormat::jpeg, OutputDestination::overwrite()));
    EXPECT_EQ(readFile(dir / "photo.jpg"), "again");

    NamingEngine::FileOperations refusing = NamingEngine::FileOperations::system();
    // Only replace is refused. The error below therefore also shows that overwriting an existing
    // file of the same name goes through this operation and does not fall back to another.
    refusing.replace = [](const fs::path&, const fs::path&) {
        return std::make_error_code(std::errc::permission_denied);
    };
    writeFile(dir / "staged", "third");
    try {
        NamingEngine::install(url(dir / "staged"), url(dir / "photo.jpg"), definition(OutputFormat::jpeg),
                              plan(OutputFormat::jpeg, OutputDestination::overwrite()), refusing);
        FAIL() << "a refused replacement installed";
    } catch (const DorvError& e) {
        EXPECT_EQ(e, DorvError::writeDenied(url(dir / "photo.jpg")));
    }
}

TEST(NamingEngine, OverwriteWithAnotherExtension)
{
    ScratchDir dir;
    writeFile(dir / "photo.png", "original");
    // Overwriting gives leave to replace the source, not another file that happens to have the
    // wanted name.
    writeFile(dir / "photo.webp", "unrelated");
    writeFile(dir / "staged", "encoded");
    // Staged bytes kept from a failed install alongside were tagged then.
    OutputTag::tag(dir / "staged");
    const OutputPlan p = plan(OutputFormat::webp, OutputDestination::overwrite());
    const InstalledOutput out =
        NamingEngine::install(url(dir / "staged"), url(dir / "photo.png"), definition(OutputFormat::webp), p);
    EXPECT_EQ(nameOf(out.url), "photo-2.webp");
    // The tag put on above has to be taken off again, as this output replaces an original.
    EXPECT_FALSE(OutputTag::isTagged(FilePath::fromURL(out.url)));
    EXPECT_EQ(readFile(dir / "photo.webp"), "unrelated");
    // The original has another name than the output, so it takes a separate removal, which must
    // come after the new file is in place.
    EXPECT_FALSE(fs::exists(dir / "photo.png"));
    EXPECT_FALSE(out.undoable);
    EXPECT_FALSE(out.sourceRemovalFailure);

    // A refused deletion still installs, and says why the original stayed.
    writeFile(dir / "photo.png", "original");
    writeFile(dir / "staged", "encoded");
    NamingEngine::FileOperations refusing = NamingEngine::FileOperations::system();
    refusing.remove = [](const fs::path&) { return std::make_error_code(std::errc::permission_denied); };
    const InstalledOutput kept =
        NamingEngine::install(url(dir / "staged"), url(dir / "photo.png"), definition(OutputFormat::webp), p, refusing);
    // photo.webp and the photo-2.webp of the first install are both taken by now.
    EXPECT_EQ(nameOf(kept.url), "photo-3.webp");
    EXPECT_TRUE(fs::exists(dir / "photo.png"));
    // ASSERT and not EXPECT, since the next line reads the optional's value.
    ASSERT_TRUE(kept.sourceRemovalFailure);
    EXPECT_EQ(*kept.sourceRemovalFailure, DorvError::writeDenied(url(dir / "photo.png")));

    // An original that is already gone needs no removal.
    NamingEngine::FileOperations vanished = NamingEngine::FileOperations::system();
    // Only reports the file as missing; photo.png is really still there. What counts is how the
    // engine takes the error code.
    vanished.remove = [](const fs::path&) { return std::make_error_code(std::errc::no_such_file_or_directory); };
    writeFile(dir / "staged", "encoded");
    const InstalledOutput gone =
        NamingEngine::install(url(dir / "staged"), url(dir / "photo.png"), definition(OutputFormat::webp), p, vanished);
    // A missing original is the result that was wanted, so it is not reported as a failure.
    EXPECT_FALSE(gone.sourceRemovalFailure);
}

TEST(NamingEngine, TenThousandTakenNames)
{
    int calls = 0;
    // Every name is reported as taken and nothing touches the disk, so the /pics paths need not
    // exist.
    const auto ops = withMove([&](const fs::path&, const fs::path&) {
        ++calls;
        return std::make_error_code(std::errc::file_exists);
    });
    try {
        NamingEngine::moveToFreeName(url("/pics/staged"), url("/pics/photo.jpg"), url("/pics/photo.png"), ops);
        FAIL() << "found a free name";
    } catch (const DorvError& e) {
        // Running out of names is blamed on the folder, not on one of the names tried.
        EXPECT_EQ(e, DorvError::destinationUnavailable(url("/pics")));
    }
    // The plain name and then "-2" to "-10000" make 10000 tries.
    EXPECT_EQ(calls, 10000);

    // The source counts as one of the ten thousand.
    calls = 0;
    EXPECT_THROW(
        NamingEngine::moveToFreeName(url("/pics/staged"), url("/pics/photo.jpg"), url("/pics/photo-7.jpg"), ops),
        DorvError);
    // photo-7.jpg is the source here: it is passed over without a call to move, yet uses up its
    // number, which leaves 9999 calls.
    EXPECT_EQ(calls, 9999);
}

TEST(NamingEngine, ARefusalStopsTheSearch)
{
    std::vector<fs::path> tried;
    const auto ops = withMove([&](const fs::path&, const fs::path& to) {
        tried.push_back(to);
        // The path is added before the size is read, so size 1 means the first try. That one is
        // reported as taken and the second is refused.
        return tried.size() == 1 ? std::make_error_code(std::errc::file_exists)
                                 : std::make_error_code(std::errc::permission_denied);
    });
    try {
        NamingEngine::moveToFreeName(url("/pics/staged"), url("/pics/photo.jpg"), url("/pics/photo.png"), ops);
        FAIL() << "moved";
    } catch (const DorvError& e) {
        // The error names the path that was refused, not the one first wished for.
        EXPECT_EQ(e, DorvError::writeDenied(url("/pics/photo-2.jpg")));
    }
    // Only a taken name leads to another try; with a refusal, further names would just fail as
    // well.
    EXPECT_EQ(tried.size(), 2u);
}

TEST(NamingEngine, UnverifiableInstallFails)
{
    ScratchDir dir;
    writeFile(dir / "photo.png", "source");
    // Reports success without moving anything, so install() finds no file when it looks at the
    // result.
    const auto ops = withMove([](const fs::path&, const fs::path&) { return std::error_code(); });
    try {
        NamingEngine::install(url(dir / "staged"), url(dir / "photo.png"), definition(OutputFormat::avif),
                              plan(OutputFormat::avif, OutputDestination::alongside()), ops);
        FAIL() << "installed without a file";
    } catch (const DorvError& e) {
        // The message carries the output's file name, which shows that the check is made on the
        // final name and not on the staged file.
        EXPECT_EQ(e.errorDescription(), QStringLiteral("Couldn't verify photo.avif after writing it."));
    }
}

TEST(NamingEngine, NamesThatAreNotUTF8)
{
    ScratchDir dir;
    const std::string base = "ph\xff\xfeoto";
    writeFile(dir / (base + ".png"), "source");
    writeFile(dir / "staged", "encoded");
    const InstalledOutput out =
        NamingEngine::install(url(dir / "staged"), url(dir / (base + ".png")), definition(OutputFormat::jpeg),
                              plan(OutputFormat::jpeg, OutputDestination::alongside()));
    // The base name is kept byte for byte and only the extension changes; a detour through a
    // QString would have altered the two bytes.
    EXPECT_EQ(FilePath::fromURL(out.url), dir / (base + ".jpg"));
    EXPECT_EQ(readFile(dir / (base + ".jpg")), "encoded");
}

TEST(NamingEngine, InstallAcrossFileSystems)
{
    ScratchDir dir;
    struct stat a {
    }, b{};
    ::stat(dir.path().c_str(), &a);
    // st_dev tells file systems apart. The stat() comes first because b means nothing when it
    // fails.
    if (::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system";
    ScratchDir staging("/dev/shm");
    writeFile(dir / "photo.png", "source");
    // Takes the first name, so the search for a free one is also tested where each move has to be
    // a copy.
    writeFile(dir / "photo.gif", "taken");
    writeFile(staging / "staged.gif", "encoded");
    ::chmod((dir / "photo.png").c_str(), 0600);
    const InstalledOutput out =
        NamingEngine::install(url(staging / "staged.gif"), url(dir / "photo.png"), definition(OutputFormat::gif),
                              plan(OutputFormat::gif, OutputDestination::alongside()));
    EXPECT_EQ(nameOf(out.url), "photo-2.gif");
    EXPECT_EQ(readFile(dir / "photo-2.gif"), "encoded");
    // Tests just the bits for group and others. A copy is a new file, so the source's 0600 does
    // not come along by itself as it would with a rename.
    EXPECT_EQ(modeOf(dir / "photo-2.gif") & 077, 0u) << "the copy keeps the narrowed bits";
    EXPECT_EQ(readFile(dir / "photo.gif"), "taken");
    // After a copy the staged file has to be removed as a step of its own.
    EXPECT_FALSE(fs::exists(staging / "staged.gif"));
    EXPECT_TRUE(OutputTag::isTagged(dir / "photo-2.gif"));
}

TEST(NamingEngine, FileErrorsAsTheUserSeesThem)
{
    const QUrl file = url("/Volumes/Disk/Out/photo.avif");
    // Two codes count as a refusal and name the file. A missing folder, or a file where a folder
    // should be, names the parent instead. Anything else, such as a full disk, keeps the system's
    // own message.
    const struct {
        std::errc code;
        DorvError expected;
    } cases[] = {
        {std::errc::permission_denied, DorvError::writeDenied(file)},
        {std::errc::operation_not_permitted, DorvError::writeDenied(file)},
        {std::errc::no_such_file_or_directory, DorvError::destinationUnavailable(url("/Volumes/Disk/Out"))},
        {std::errc::not_a_directory, DorvError::destinationUnavailable(url("/Volumes/Disk/Out"))},
        {std::errc::no_space_on_device,
         DorvError::other(QString::fromStdString(std::make_error_code(std::errc::no_space_on_device).message()))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NamingEngine::mapFileError(std::make_error_code(c.code), file), c.expected)
            << std::make_error_code(c.code).message();
    }
    // The parameter is auto so that each error keeps its own type inside the exception_ptr; the
    // mapping has to tell them apart by it.
    const auto mapped = [&](auto error) { return NamingEngine::mapFileError(std::make_exception_ptr(error), file); };
    // An error that is already a DorvError passes through unchanged, and the file plays no part.
    EXPECT_EQ(mapped(DorvError::encodeFailed(OutputFormat::png)), DorvError::encodeFailed(OutputFormat::png));
    // A filesystem_error is judged by the code it carries, with the same result as the bare code
    // in the table.
    EXPECT_EQ(mapped(fs::filesystem_error("x", std::make_error_code(std::errc::permission_denied))),
              DorvError::writeDenied(file));
    // An exception without an error code has only its what() text to show.
    EXPECT_EQ(mapped(std::runtime_error("disk on fire")), DorvError::other(QStringLiteral("disk on fire")));
}
