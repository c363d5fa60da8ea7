// SPDX-License-Identifier: MIT
#include "install/FilePath.h"
#include "install/NamingEngine.h"
#include "install/OutputTag.h"
#include "OtherFileSystem.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <sys/acl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;
using dorvtest::readFile;
using dorvtest::ScratchDir;
using dorvtest::scratchOnOtherFileSystem;
using dorvtest::writeFile;

namespace {

// Checks who may open a file that NamingEngine::install has put in place, by comparing real open()
// attempts on source and result. Both tests need root: they give a source file a group and a mode
// or ACL, write a staged file, install it, and probe access in forked children that take on other
// identities. Folders supplies the destination and the staging folder, so the work runs once
// within one file system and once across two. When there is no second file system, the staging
// path stays empty and those passes are skipped.
constexpr gid_t sourceGroup = 4242;
constexpr gid_t folderGroup = 4343;
constexpr uid_t nobody = 65534;
constexpr uid_t someoneElse = 65533;

struct Identity {
    const char* what;
    uid_t uid;
    std::vector<gid_t> groups;
};

// Three entries share uid 65533 and differ in their groups. Mode 0640 with group 4242 therefore
// lets just the third entry read, while an ACL entry naming user 65533 matches all three before
// any group is looked at.
const Identity identities[] = {
    {"nobody", nobody, {}},
    {"another user", someoneElse, {}},
    {"a member of the source's group", someoneElse, {sourceGroup}},
    {"a member of the folder's group", someoneElse, {folderGroup}},
};

struct Access {
    bool read = false;
    bool write = false;
};

// How `who` may open `file`, asked in a child that takes on that identity.
Access accessAs(const Identity& who, const fs::path& file)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    // The identity change happens in a child because setuid gives up root for good, and the test
    // still needs root afterwards.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // With no groups listed, the uid number doubles as primary gid, so nobody runs as
        // 65534:65534 and does not keep root's group.
        const gid_t gid = who.groups.empty() ? static_cast<gid_t>(who.uid) : who.groups.front();
        // The uid goes last: once setuid has dropped root, setgroups and setgid would be refused.
        // An empty list clears the supplementary groups inherited from root.
        if (::setgroups(who.groups.size(), who.groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(who.uid) != 0)
            ::_exit(2);
        char result[2];
        for (int i = 0; i < 2; ++i) {
            // Opening for real lets the kernel weigh mode, group and ACL together. Without O_TRUNC
            // the write probe leaves the content alone, and O_NONBLOCK keeps a FIFO from hanging
            // the child.
            const int fd = ::open(file.c_str(), (i == 0 ? O_RDONLY : O_WRONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            result[i] = fd >= 0 ? '1' : '0';
            if (fd >= 0)
                ::close(fd);
        }
        (void)!::write(fds[1], result, 2);
        ::_exit(0);
    }
    ::close(fds[1]);
    // The write end is closed in the parent, so a child that dies early gives end of file here,
    // not a hang. The question marks then stay and count as no access, and the expectation below
    // reports the failed probe.
    char result[2] = {'?', '?'};
    (void)!::read(fds[0], result, 2);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the probe could not become " << who.what;
    return {result[0] == '1', result[1] == '1'};
}

std::string aclText(const fs::path& file)
{
    acl_t acl = acl_get_file(file.c_str(), ACL_TYPE_ACCESS);
    if (acl == nullptr)
        return "(none)";
    // Numeric ids keep the text independent of the user names known on the machine, so two results
    // compare as strings.
    char* text = acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
    std::string result = text != nullptr ? text : "(unreadable)";
    acl_free(text);
    acl_free(acl);
    return result;
}

bool setACL(const fs::path& file, const char* text)
{
    acl_t acl = acl_from_text(text);
    const bool ok = acl != nullptr && acl_set_file(file.c_str(), ACL_TYPE_ACCESS, acl) == 0;
    if (acl != nullptr)
        acl_free(acl);
    return ok;
}

bool takesACLs(const fs::path& dir)
{
    const fs::path probe = dir / ".acl-probe";
    writeFile(probe, "x");
    // A named user cannot be expressed in mode bits, so this fails where extended ACLs are not
    // stored; u::, g:: and o:: alone would fold into a plain mode. The named entry also makes the
    // mask entry mandatory.
    const bool ok = setACL(probe, "u::rw-,u:65534:r--,g::---,m::r--,o::---");
    fs::remove(probe);
    return ok;
}

std::string attribute(const fs::path& file, const char* name)
{
    char value[256];
    const ssize_t n = ::getxattr(file.c_str(), name, value, sizeof value);
    // getxattr returns a length and adds no terminator. A value longer than 256 bytes makes it
    // fail, which gives the same "(none)" as a missing attribute.
    return n < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(n));
}

struct Stat {
    mode_t mode;
    gid_t group;
};

Stat statOf(const fs::path& file)
{
    struct stat st {};
    ::lstat(file.c_str(), &st);
    return {static_cast<mode_t>(st.st_mode & 07777), st.st_gid};
}

OutputDefinition definition(OutputFormat format)
{
    OutputDefinition d;
    d.id = QStringLiteral("single");
    d.format = format;
    return d;
}

OutputPlan plan(OutputFormat format, OutputDestination destination)
{
    return OutputPlan(format, 0.82, std::nullopt, QString(), std::move(destination));
}

// The folder the outputs go to, reachable by the probes, and the staging
// folder on the same file system or on another one.
struct Folders {
    ScratchDir pics;
    std::unique_ptr<ScratchDir> otherFileSystem;
    // Empty when a second file system was asked for and none was found; check this before building
    // paths from it.
    fs::path staging;

    // Mode 0755 lets the probes pass through the folder. Without it every open would fail on the
    // path, before and after alike, and the comparisons would hold without testing the file.
    explicit Folders(bool acrossFileSystems)
    {
        ::chmod(pics.path().c_str(), 0755);
        if (acrossFileSystems) {
            otherFileSystem = scratchOnOtherFileSystem(pics.path());
            if (otherFileSystem)
                staging = otherFileSystem->path();
        } else {
            staging = pics / "staging";
            fs::create_directory(staging);
        }
    }
};

bool canSwitchUsers()
{
    return ::geteuid() == 0;
}

} // namespace

// Nobody reads or writes an output who could not read or write its source:
// the source's group and ACL go with it, also into a setgid folder of another
// group and across file systems, and its owner can always read and write it.
TEST(OutputAccess, NoOneGetsMoreThanTheSourceAllowed)
{
    if (!canSwitchUsers())
        GTEST_SKIP() << "needs root to own files of other groups and to probe as other users";
    struct Case {
        const char* what;
        mode_t mode;
        const char* acl; // the source's access ACL instead of `mode`
        bool setgidFolder;
    };
    // For 0000 the output must still have 0600 for its owner. In the ACL case everyone but user
    // 65534 may read, so an install that carried over just the mode bits, 0644, would let that
    // user in.
    const Case cases[] = {
        {"0600", 0600, nullptr, false},
        {"0640", 0640, nullptr, false},
        {"0000", 0000, nullptr, false},
        {"an ACL denying one user", 0644, "u::rw-,u:65534:---,g::r--,m::r--,o::r--", false},
        {"0640 in a setgid folder of another group", 0640, nullptr, true},
    };
    bool ranAcross = false;
    for (bool across : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (across ? ", staged on another file system" : ""));
            Folders folders(across);
            if (folders.staging.empty())
                continue;
            ranAcross = ranAcross || across;
            // Equal read access is demanded only if both folders take ACLs; the check that nobody
            // gains access runs regardless.
            const bool aclsEverywhere = takesACLs(folders.pics.path()) && takesACLs(folders.staging);
            if (c.acl != nullptr && !takesACLs(folders.pics.path()))
                continue;

            const fs::path pics = folders.pics.path();
            if (c.setgidFolder) {
                // New files in a setgid folder take its group. A member of 4343 cannot read a 0640
                // source of group 4242 but could read a 0640 output left in group 4343, so that
                // identity exposes a group that was not carried over.
                ASSERT_EQ(::chown(pics.c_str(), 0, folderGroup), 0);
                ASSERT_EQ(::chmod(pics.c_str(), 02775), 0);
            }
            const fs::path source = pics / "photo.png";
            writeFile(source, "source");
            ASSERT_EQ(::chown(source.c_str(), 0, sourceGroup), 0);
            if (c.acl != nullptr) {
                ASSERT_TRUE(setACL(source, c.acl));
            } else {
                ASSERT_EQ(::chmod(source.c_str(), c.mode), 0);
            }
            const fs::path staged = folders.staging / "staged";
            writeFile(staged, "encoded");

            const InstalledOutput out =
                NamingEngine::install(FilePath::toURL(staged), FilePath::toURL(source), definition(OutputFormat::webp),
                                      plan(OutputFormat::webp, OutputDestination::alongside()));
            const fs::path output = FilePath::fromURL(out.url);
            ASSERT_EQ(output, pics / "photo.webp");
            EXPECT_EQ(readFile(output), "encoded");
            EXPECT_EQ(statOf(output).mode & 0600, 0600u) << "the owner lost read or write";
            EXPECT_EQ(statOf(output).group, sourceGroup);
            for (const Identity& who : identities) {
                SCOPED_TRACE(who.what);
                const Access before = accessAs(who, source);
                const Access after = accessAs(who, output);
                // One-sided on purpose of the rule: access gained fails, access lost passes at
                // this point.
                EXPECT_FALSE(after.read && !before.read) << "reads an output of a source it cannot read";
                EXPECT_FALSE(after.write && !before.write) << "writes an output of a source it cannot write";
                // Carried, not merely closed: whoever read the source reads
                // the output (when both file systems take ACLs).
                if (aclsEverywhere) {
                    EXPECT_EQ(after.read, before.read);
                }
            }
        }
    }
    if (!ranAcross)
        GTEST_SKIP() << "no second file system to stage on";
}

// Replacing an original keeps who may open it and its user attributes, on
// one file system and across two; the output tag is on the replacement only
// when the original had it.
TEST(OutputAccess, OverwriteKeepsTheOriginalsACLAndAttributes)
{
    if (!canSwitchUsers())
        GTEST_SKIP() << "needs root to own files of other groups and to probe as other users";
    // Named users are matched before groups: 65534 gets nothing although others may read, and
    // 65533 gets read and write whatever groups the probe has. A mask of r-- would cut that entry
    // down to read.
    const char* acl = "u::rw-,u:65534:---,u:65533:rw-,g::r--,m::rw-,o::r--";
    bool ranAcross = false;
    for (bool across : {false, true}) {
        for (bool tagged : {false, true}) {
            SCOPED_TRACE(testing::Message() << (across ? "across file systems" : "one file system")
                                            << (tagged ? ", tagged original" : ""));
            Folders folders(across);
            if (folders.staging.empty())
                continue;
            ranAcross = ranAcross || across;
            const fs::path original = folders.pics / "photo.jpg";
            writeFile(original, "original");
            ASSERT_EQ(::chown(original.c_str(), 0, sourceGroup), 0);
            if (!takesACLs(folders.pics.path()))
                GTEST_SKIP() << "file system without ACLs";
            ASSERT_TRUE(setACL(original, acl));
            ASSERT_EQ(::setxattr(original.c_str(), "user.comment", "kept", 4, 0), 0);
            ASSERT_EQ(::setxattr(original.c_str(), "user.xdg.origin.url", "https://example.org/p", 21, 0), 0);
            if (tagged)
                OutputTag::tag(original);
            const std::string aclBefore = aclText(original);
            std::map<std::string, Access> before;
            // Probed before the install, because afterwards the same path holds the replacement.
            for (const Identity& who : identities)
                before[who.what] = accessAs(who, original);

            const fs::path staged = folders.staging / "staged";
            writeFile(staged, "encoded");
            const InstalledOutput out = NamingEngine::install(FilePath::toURL(staged), FilePath::toURL(original),
                                                              definition(OutputFormat::jpeg),
                                                              plan(OutputFormat::jpeg, OutputDestination::overwrite()));
            ASSERT_EQ(FilePath::fromURL(out.url), original);
            EXPECT_EQ(readFile(original), "encoded");
            EXPECT_FALSE(fs::exists(staged));
            EXPECT_EQ(aclText(original), aclBefore);
            EXPECT_EQ(statOf(original).group, sourceGroup);
            EXPECT_EQ(attribute(original, "user.comment"), "kept");
            EXPECT_EQ(attribute(original, "user.xdg.origin.url"), "https://example.org/p");
            EXPECT_EQ(OutputTag::isTagged(original), tagged);
            for (const Identity& who : identities) {
                SCOPED_TRACE(who.what);
                const Access after = accessAs(who, original);
                EXPECT_EQ(after.read, before[who.what].read);
                EXPECT_EQ(after.write, before[who.what].write);
            }
            // On one file system the staging folder lies inside pics, so photo.jpg and the emptied
            // folder make 2; across two, photo.jpg alone makes 1. A leftover temporary or backup
            // file would raise the count.
            EXPECT_EQ(std::distance(fs::directory_iterator(folders.pics.path()), fs::directory_iterator()),
                      across ? 1 : 2)
                << "something was left beside the original";
        }
    }
    if (!ranAcross)
        GTEST_SKIP() << "no second file system to stage on";
}
