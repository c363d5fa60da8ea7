// SPDX-License-Identifier: MIT
#include "staging/TempStore.h"
#include "install/OutputTag.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;
using dorvtest::ScopedTmpDir;
using dorvtest::ScratchDir;
using dorvtest::writeFile;

namespace {

// Stands for a session that no running process holds. It has the upper-case form that session
// folders are given.
constexpr const char* sampleUUID = "0F8FAD5B-D9CB-469F-A165-70867728950E";

// Not every file system accepts attributes in the user namespace, so this tries it in the very
// folder the test will use. The probe file is removed again whatever the answer.
bool supportsUserAttributes(const fs::path& dir)
{
    const fs::path probe = dir / ".xattr-probe";
    writeFile(probe, "x");
    const bool ok = ::setxattr(probe.c_str(), "user.dorv.probe", "1", 1, 0) == 0;
    fs::remove(probe);
    return ok;
}

mode_t modeOf(const fs::path& p)
{
    // Zeroed first, so if lstat fails the mode reads as 0 and cannot pass for 0700. lstat looks at
    // a link itself, not at its target.
    struct stat st {};
    ::lstat(p.c_str(), &st);
    // Keeps the set-id and sticky bits along with the permissions, so an extra bit also breaks a
    // comparison with 0700.
    return st.st_mode & 07777;
}

} // namespace

TEST(OutputTag, TagIsOneByteAndAnyValueCounts)
{
    ScratchDir dir;
    if (!supportsUserAttributes(dir.path()))
        GTEST_SKIP() << "file system without user attributes";
    const fs::path file = dir / "photo.avif";
    writeFile(file, "bytes");
    EXPECT_FALSE(OutputTag::isTagged(file));

    OutputTag::tag(file);
    char value[8] = {};
    // The attribute name is spelled out here instead of taken from OutputTag, so renaming the
    // constant fails the test: files tagged under the old name would no longer be recognised. The
    // length of 1 shows that no terminating zero is stored.
    ASSERT_EQ(::getxattr(file.c_str(), "user.io.norrup.dorv.output", value, sizeof value), 1);
    EXPECT_EQ(value[0], '1');
    EXPECT_TRUE(OutputTag::isTagged(file));

    // Presence alone counts as tagged, even with an empty value. The lengths 3 and 0 give the
    // files the distinct names other3 and other0.
    for (std::string other : {std::string("yes"), std::string()}) {
        const fs::path f = dir / ("other" + std::to_string(other.size()));
        writeFile(f, "x");
        ASSERT_EQ(::setxattr(f.c_str(), OutputTag::attributeName, other.data(), other.size(), 0), 0);
        EXPECT_TRUE(OutputTag::isTagged(f)) << "value '" << other << "'";
    }
}

TEST(OutputTag, FailuresAreSilent)
{
    ScratchDir dir;
    const fs::path missing = dir / "missing.jpg";
    // Neither call may throw, and tagging must not create the file it cannot find. An empty path
    // is treated in the same way.
    OutputTag::tag(missing);
    EXPECT_FALSE(OutputTag::isTagged(missing));
    EXPECT_FALSE(fs::exists(missing));
    OutputTag::tag(fs::path());
    EXPECT_FALSE(OutputTag::isTagged(fs::path()));
}

TEST(TempStore, UUIDText)
{
    // Both letter cases pass, but only in the dashed form without braces. The refused rows each
    // break one rule, such as a G as the last digit or an underscore in place of the last dash.
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {sampleUUID, true},
        {"0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"{0F8FAD5B-D9CB-469F-A165-70867728950E}", false},
        {"0F8FAD5BD9CB469FA16570867728950E", false},
        {"0F8FAD5B-D9CB-469F-A165-70867728950", false},
        {"0F8FAD5B-D9CB-469F-A165-70867728950G", false},
        {"0F8FAD5B-D9CB-469F-A165_70867728950E", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TempStore::isUUIDText(c.text), c.ok) << c.text;
}

TEST(TempStore, SessionFoldersArePrivateAndDistinct)
{
    ScratchDir tmp;
    ScopedTmpDir env(tmp.path());
    const fs::path root = TempStore::root();
    // The user id in the name gives each user a separate root in a shared temporary folder.
    EXPECT_EQ(root, tmp / ("DorvStaging-" + std::to_string(::geteuid())));

    const fs::path a = TempStore::makeSessionDirectory();
    const fs::path b = TempStore::makeSessionDirectory();
    EXPECT_NE(a, b);
    for (const fs::path& p : {a, b}) {
        EXPECT_EQ(p.parent_path(), root);
        const std::string name = p.filename().string();
        EXPECT_TRUE(TempStore::isUUIDText(name)) << name;
        // isUUIDText accepts lower case too, so the upper-case form of the folder names needs its
        // own check.
        for (char c : name)
            EXPECT_FALSE(c >= 'a' && c <= 'f') << name;
        EXPECT_TRUE(fs::is_directory(p));
    }
    EXPECT_EQ(modeOf(root), 0700u);
}

TEST(TempStore, LooseRootOfOursIsTightened)
{
    ScratchDir tmp;
    ScopedTmpDir env(tmp.path());
    // The mode is set by a separate chmod because the umask would take bits away from a mode given
    // at creation.
    fs::create_directory(TempStore::root());
    ::chmod(TempStore::root().c_str(), 0777);
    // Called for its effect on the existing root; the folder it returns is not needed.
    TempStore::makeSessionDirectory();
    EXPECT_EQ(modeOf(TempStore::root()), 0700u);
}

// A root at the predictable name that is not this user's (a link, or a folder
// another user made first) is never used nor purged, and blocks nothing: the
// session folder goes into a private root of this user beside it, which later
// sessions reuse and whose dead sessions the purge removes. Look-alike roots
// of someone else are passed over too.
TEST(TempStore, RootThatIsNotOursIsPassedOver)
{
    // Giving a folder to another user takes root rights. Without them that case is skipped, while
    // the link case still runs.
    const bool root = ::geteuid() == 0;
    const struct {
        const char* what;
        bool needsRoot;
    } cases[] = {{"a link", false}, {"another user's", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root)
            continue;
        ScratchDir tmp;
        ScopedTmpDir env(tmp.path());
        // Asking for the root only yields its name and creates nothing, which leaves the name free
        // for the link or folder planted below.
        const fs::path predictable = TempStore::root();
        const fs::path elsewhere = tmp / "elsewhere";
        fs::create_directory(elsewhere);
        // Serves as a witness: a purge that followed one of the links would delete it.
        writeFile(elsewhere / "keep", "x");
        if (c.needsRoot) {
            fs::create_directory(predictable);
            ASSERT_EQ(::chown(predictable.c_str(), 65534, 65534), 0);
            // This folder has the right kind of name and the mode 0700, so its owner is the only
            // thing that tells it apart from a usable root.
            const fs::path lookAlike = predictable.string() + "-Ab3dEf";
            fs::create_directory(lookAlike);
            ::chmod(lookAlike.c_str(), 0700);
            ASSERT_EQ(::chown(lookAlike.c_str(), 65534, 65534), 0);
        } else {
            fs::create_directory_symlink(elsewhere, predictable);
        }
        // Planted in both cases: a link with a fitting name must be refused too, although it leads
        // to a folder of this user.
        fs::create_directory_symlink(elsewhere, predictable.string() + "-Zz9yX8");

        const fs::path a = TempStore::makeSessionDirectory();
        const fs::path privateRoot = a.parent_path();
        EXPECT_NE(privateRoot, predictable);
        EXPECT_EQ(privateRoot.parent_path(), tmp.path());
        EXPECT_TRUE(privateRoot.filename().string().starts_with(predictable.filename().string() + "-"));
        EXPECT_FALSE(fs::is_symlink(privateRoot));
        // lstat is needed because stat would follow a link and report the owner and mode of its
        // target.
        struct stat st {};
        ASSERT_EQ(::lstat(privateRoot.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(TempStore::refusal(a), std::nullopt);

        // The second call has to find the private root made by the first. Making a new one each
        // time would leave roots behind that pile up.
        const fs::path b = TempStore::makeSessionDirectory();
        EXPECT_EQ(b.parent_path(), privateRoot);
        EXPECT_NE(a, b);

        // Nobody holds this folder, whereas a and b are still held by this process. One purge must
        // tell them apart inside the private root.
        const fs::path stale = privateRoot / sampleUUID;
        fs::create_directory(stale);
        TempStore::purge();
        EXPECT_FALSE(fs::exists(stale));
        EXPECT_TRUE(fs::is_directory(a));
        EXPECT_TRUE(fs::is_directory(b));
        EXPECT_TRUE(fs::exists(elsewhere / "keep"));
        // In the link case the link itself must still be there. In the other case the name must
        // still be a real folder, and an empty one, so no session was put into it.
        EXPECT_EQ(fs::is_symlink(predictable), !c.needsRoot);
        if (c.needsRoot) {
            EXPECT_TRUE(fs::is_empty(predictable));
        }
    }
}

TEST(TempStore, PurgeWithNothingCreatesNothing)
{
    ScratchDir tmp;
    ScopedTmpDir env(tmp.path());
    writeFile(tmp / "unrelated.txt", "x");
    TempStore::purge();
    // Also confirms that a purge does not create the root just to look through it.
    EXPECT_FALSE(fs::exists(TempStore::root()));
    EXPECT_TRUE(fs::exists(tmp / "unrelated.txt"));
}

TEST(TempStore, PurgeRemovesEarlierSessionsOnly)
{
    ScratchDir tmp;
    ScopedTmpDir env(tmp.path());
    // Made first because it also creates the root, which the stale folder below needs as its
    // parent.
    const fs::path live = TempStore::makeSessionDirectory();
    writeFile(live / "staged.jpg", "x");

    const fs::path stale = TempStore::root() / sampleUUID;
    fs::create_directory(stale);
    writeFile(stale / "old.webp", "x");
    writeFile(TempStore::root() / "stray", "x");

    // Besides the root, the purge also clears entries directly in the temporary folder whose name
    // is this prefix and a UUID, be they folders with content or plain files.
    const std::string prefix = "DorvStaging-";
    fs::create_directory(tmp / (prefix + sampleUUID));
    writeFile(tmp / (prefix + sampleUUID) / "inner", "x");
    writeFile(tmp / (prefix + "0F8FAD5B-D9CB-469F-A165-70867728950F"), "x");
    // Two near misses that must stay: the right prefix without a UUID, and a UUID after a prefix
    // in lower case.
    writeFile(tmp / (prefix + "not-a-uuid"), "x");
    writeFile(tmp / ("dorvstaging-" + std::string(sampleUUID)), "x");
    const fs::path foreign = tmp / (prefix + "1F8FAD5B-D9CB-469F-A165-70867728950E");
    writeFile(foreign, "x");
    // By its name this entry would be removed, so only its owner protects it. Without root rights
    // the owner cannot be changed and the check at the end is left out.
    const bool canChown = ::geteuid() == 0 && ::chown(foreign.c_str(), 12345, 12345) == 0;

    TempStore::purge();

    EXPECT_TRUE(fs::exists(live / "staged.jpg"));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(TempStore::root() / "stray"));
    EXPECT_FALSE(fs::exists(tmp / (prefix + sampleUUID)));
    EXPECT_FALSE(fs::exists(tmp / (prefix + "0F8FAD5B-D9CB-469F-A165-70867728950F")));
    EXPECT_TRUE(fs::exists(tmp / (prefix + "not-a-uuid")));
    EXPECT_TRUE(fs::exists(tmp / ("dorvstaging-" + std::string(sampleUUID))));
    if (canChown) {
        EXPECT_TRUE(fs::exists(foreign)) << "another user's entry was removed";
    }
}

// A folder held by another running process survives a purge; once that
// process has ended, the next purge removes it.
TEST(TempStore, PurgeSparesAnotherRunningInstance)
{
    ScratchDir tmp;
    ScopedTmpDir env(tmp.path());
    // One pipe carries the path of the child's folder to the parent, the other tells the child
    // when it may end.
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string made;
        try {
            // Made after the fork, so the child alone holds this session. The parent's purge has
            // to notice a holder outside its own process.
            made = TempStore::makeSessionDirectory().string();
        } catch (...) {
            ::_exit(1);
        }
        // The newline marks the end of the path for the parent, which reads byte by byte.
        made += '\n';
        (void)!::write(toParent[1], made.data(), made.size());
        // The read blocks until the parent writes, which keeps the child alive during the first
        // purge. The child then leaves through _exit, so the destructor of its copy of the scratch
        // folder does not run.
        char c;
        (void)!::read(toChild[0], &c, 1);
        ::_exit(0);
    }
    std::string made;
    char c;
    while (::read(toParent[0], &c, 1) == 1 && c != '\n')
        made += c;
    ASSERT_FALSE(made.empty());

    TempStore::purge();
    EXPECT_TRUE(fs::is_directory(made));

    (void)!::write(toChild[1], "x", 1);
    // The child must have ended before the second purge, or its folder would rightly be spared
    // again.
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        ::close(fd);

    TempStore::purge();
    EXPECT_FALSE(fs::exists(made));
}
