// SPDX-License-Identifier: MIT
#include "install/FileMoves.h"
#include "install/FilePath.h"
#include "install/NamingEngine.h"
#include "install/OutputTag.h"
#include "staging/TempStore.h"
#include "OtherFileSystem.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <string>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;
using dorvtest::readFile;
using dorvtest::ScopedTmpDir;
using dorvtest::ScratchDir;
using dorvtest::scratchOnOtherFileSystem;
using dorvtest::writeFile;

namespace {

// Forks a child that starts an install needing a copy and dies by SIGKILL at its first write, then
// lets the surviving parent run TempStore::purge() and compares what is left on disk. The
// temporary folder is chosen before the fork, so child and parent work on the same TempStore. The
// parent must wait for the child before it looks at any file, and looks at the leftovers before it
// purges them. The last test has no crash: it lays out a dead session's records by hand to see
// which files the purge spares.
std::set<std::string> namesIn(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// Takes the place of write() in FileMoves. SIGKILL cannot be caught or blocked, so no destructor
// or catch block tidies up and the half-done copy stays as it was.
ssize_t killedAtFirstWrite(int, const void*, size_t)
{
    ::raise(SIGKILL);
    return -1;
}

// Keeps the system operations and swaps only the two that put a file in place. Both are needed:
// installing alongside goes through moveNoReplace, overwriting in place through replace.
NamingEngine::FileOperations killedMidCopy()
{
    NamingEngine::FileOperations ops = NamingEngine::FileOperations::system();
    // The real FileMoves function still runs; the hook fires only when it writes bytes itself,
    // which a plain rename within one file system does not do.
    ops.moveNoReplace = [](const fs::path& from, const fs::path& to) {
        return FileMoves::moveNoReplace(from, to, killedAtFirstWrite);
    };
    ops.replace = [](const fs::path& original, const fs::path& replacement) {
        return FileMoves::replace(original, replacement, killedAtFirstWrite);
    };
    return ops;
}

OutputDefinition definition(OutputFormat format)
{
    OutputDefinition d;
    d.id = QStringLiteral("single");
    d.format = format;
    return d;
}

// Thirty-one hex digits: hexOf() adds the last one, which gives each case its own 32-digit ending.
const char* hexA = "0123456789abcdef0123456789abcde";

// A ramfs mounted on a folder, for a file system that takes no attributes at
// all; `mounted` is false where mounting is not allowed.
struct RamfsMount {
    explicit RamfsMount(const fs::path& folder) : folder(folder)
    {
        // mount() needs an existing folder to mount on.
        fs::create_directories(folder);
        mounted = ::mount("none", folder.c_str(), "ramfs", 0, nullptr) == 0;
    }
    // A copy would unmount the same folder a second time.
    RamfsMount(const RamfsMount&) = delete;
    RamfsMount& operator=(const RamfsMount&) = delete;
    ~RamfsMount()
    {
        // Unmounts only what this object mounted. MNT_DETACH takes the folder out of the tree at
        // once, even if something on it is still open.
        if (mounted)
            ::umount2(folder.c_str(), MNT_DETACH);
    }
    fs::path folder;
    bool mounted = false;
};

} // namespace

// A session killed at the first write of a copy across file systems leaves
// nothing under the final name (and the original untouched), and the next
// start's purge removes its hidden temporary beside it.
TEST(InstallCrash, KilledMidCopyLeavesNothingAfterTheNextStart)
{
    ScratchDir pics;
    // The staged file must be on another file system than the pictures, or a rename would do and
    // the child would never reach the killing write.
    auto staging = scratchOnOtherFileSystem(pics.path());
    if (!staging)
        GTEST_SKIP() << "no second file system to install across";
    ScopedTmpDir tmp(staging->path());

    // WebP beside a JPEG gives a new name, while JPEG over JPEG keeps the source's own name, so
    // the two cases take different paths through the install.
    const struct {
        const char* what;
        OutputDestination destination;
        OutputFormat format;
        const char* finalName;
    } cases[] = {
        {"alongside", OutputDestination::alongside(), OutputFormat::webp, "k00.webp"},
        {"overwrite", OutputDestination::overwrite(), OutputFormat::jpeg, "k00.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path source = pics / "k00.jpg";
        writeFile(source, "the original");
        const std::set<std::string> before = namesIn(pics.path());

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Nothing may escape into the test runner from the child. The catch-all leads to
            // _exit(3), which also skips the destructors of objects the parent still uses.
            try {
                // Made in the child, so that the process behind this session is dead when the
                // parent purges.
                const fs::path staged = TempStore::makeSessionDirectory() / "staged";
                writeFile(staged, std::string(300000, 'x'));
                NamingEngine::install(FilePath::toURL(staged), FilePath::toURL(source), definition(c.format),
                                      OutputPlan(c.format, 0.82, std::nullopt, QString(), c.destination),
                                      killedMidCopy());
            } catch (...) {
            }
            ::_exit(3);
        }
        int status = 0;
        // This also reaps the child; until then its process id would still exist.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child whose install finished or threw exits with 3 instead, so this tells a real kill
        // from an install that never got to the write.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the install was not cut short";

        EXPECT_EQ(readFile(source), "the original");
        std::set<std::string> left = namesIn(pics.path());
        // When overwriting, the final name is the source's own, which has to exist; its contents
        // were checked above.
        if (std::string(c.finalName) != "k00.jpg") {
            EXPECT_FALSE(left.contains(c.finalName));
        }
        std::size_t temporaries = 0;
        for (const std::string& name : left) {
            if (!FileMoves::isTemporaryName(name))
                continue;
            ++temporaries;
            // For the first case the name starts with ".k00.webp.dorv-".
            EXPECT_TRUE(name.starts_with(std::string(".") + c.finalName + ".dorv-")) << name;
            // The process died at its first write, so the tag must go on before any contents do.
            EXPECT_TRUE(OutputTag::isTagged(pics / name)) << name;
        }
        // The cases share one folder, so a second temporary would mean the previous purge had
        // missed one.
        EXPECT_EQ(temporaries, 1u) << "the copy did not go through a hidden temporary";

        TempStore::purge();
        EXPECT_EQ(namesIn(pics.path()), before);
        EXPECT_EQ(readFile(source), "the original");
        EXPECT_TRUE(fs::is_empty(TempStore::root())) << "the dead session's folder stayed";
    }
}

// Where the target's file system takes no attributes the temporary cannot
// carry the tag; its record still lets the next start remove it.
TEST(InstallCrash, KilledMidCopyWhereTheTargetTakesNoAttributes)
{
    ScratchDir scratch;
    // Declared after scratch and so destroyed before it: the ramfs is unmounted first.
    RamfsMount pics(scratch / "pics");
    if (!pics.mounted)
        GTEST_SKIP() << "cannot mount a ramfs";
    // This folder stays on the scratch folder's file system, so installing into the ramfs has to
    // copy.
    fs::create_directory(scratch / "tmp");
    ScopedTmpDir tmp(scratch / "tmp");
    const fs::path source = pics.folder / "k00.jpg";
    writeFile(source, "the original");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            const fs::path staged = TempStore::makeSessionDirectory() / "staged";
            writeFile(staged, std::string(300000, 'x'));
            NamingEngine::install(
                FilePath::toURL(staged), FilePath::toURL(source), definition(OutputFormat::webp),
                OutputPlan(OutputFormat::webp, 0.82, std::nullopt, QString(), OutputDestination::alongside()),
                killedMidCopy());
        } catch (...) {
        }
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the install was not cut short";
    // The two names are k00.jpg and the temporary.
    ASSERT_EQ(namesIn(pics.folder).size(), 2u) << "the copy did not go through a hidden temporary";

    TempStore::purge();
    EXPECT_EQ(namesIn(pics.folder), std::set<std::string>{"k00.jpg"});
    EXPECT_EQ(readFile(source), "the original");
}

// The purge removes what a dead session's records name only when it has a
// temporary's name matching its record, carries the output tag and is a
// regular file of this user; everything else stays.
TEST(InstallCrash, PurgeRemovesOnlyDorvsOwnTemporaries)
{
    ScratchDir tmp;
    ScopedTmpDir env(tmp.path());
    ScratchDir pics;
    const fs::path session = TempStore::root() / "0F8FAD5B-D9CB-469F-A165-70867728950E";
    fs::create_directories(session);
    ::chmod(TempStore::root().c_str(), 0700);

    // Giving a file to another user takes root, so that case is left out for other users.
    const bool root = ::geteuid() == 0;
    const struct {
        const char* what;
        // A name ending in a hyphen gets hexOf(n) added; any other is used as it stands.
        std::string file;
        bool ownRecord; // false: the record's name is another temporary's
        bool tag;
        bool link;
        bool foreign;
        bool removed;
    } cases[] = {
        {"Dorv's temporary", ".a.webp.dorv-", true, true, false, false, true},
        {"untagged", ".b.webp.dorv-", true, false, false, false, false},
        {"not a temporary's name", "b.webp", true, true, false, false, false},
        {"a link", ".d.webp.dorv-", true, true, true, false, false},
        {"another user's", ".c.webp.dorv-", true, true, false, true, false},
        {"named by another record", ".e.webp.dorv-", false, true, false, false, false},
    };
    // Each case's temporary and record end in a hex digit of their own.
    const auto hexOf = [](int n) { return std::string(hexA) + static_cast<char>('0' + n); };
    // Each case has its own folder, such as "1-dir", so the files named "target" do not collide.
    const auto fileOf = [&](int n, const std::string& file) {
        return pics / (std::to_string(n) + "-dir") / (file.ends_with("-") ? file + hexOf(n) : file);
    };
    int n = 0;
    for (const auto& c : cases) {
        if (c.foreign && !root)
            continue;
        // Only cases that run are counted, so the checking loop has to skip the same ones. Without
        // root the last case is number 5, not 6.
        const fs::path file = fileOf(++n, c.file);
        fs::create_directory(file.parent_path());
        const fs::path target = file.parent_path() / "target";
        writeFile(c.link ? target : file, "bytes");
        if (c.link)
            fs::create_symlink(target, file);
        if (c.tag)
            OutputTag::tag(file);
        if (c.foreign) {
            ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        }
        // The record holds the path, and its own name ends in the file's digits. With ownRecord
        // false it ends in 9, which no file here does.
        writeFile(session / ("temporary-" + hexOf(c.ownRecord ? n : 9)), file.native());
    }
    writeFile(session / "staged.webp", "x");

    TempStore::purge();

    n = 0;
    for (const auto& c : cases) {
        if (c.foreign && !root)
            continue;
        SCOPED_TRACE(c.what);
        const fs::path file = fileOf(++n, c.file);
        // symlink_status looks at the link itself, so a link whose target was deleted would still
        // count as present.
        EXPECT_EQ(fs::exists(fs::symlink_status(file)), !c.removed);
        if (c.link) {
            EXPECT_TRUE(fs::exists(file.parent_path() / "target"));
        }
    }
    EXPECT_FALSE(fs::exists(session));
}
