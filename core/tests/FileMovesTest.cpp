// SPDX-License-Identifier: MIT
#include "install/FileFingerprint.h"
#include "install/FileMoves.h"
#include "OtherFileSystem.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using dorvtest::readFile;
using dorvtest::ScratchDir;
using dorvtest::writeFile;

namespace {

// Checks how FileMoves moves, copies, replaces and removes files, and what FileFingerprint records
// about them, using real files in scratch directories. The FileMoves calls return an error that
// tests as false on success, so EXPECT_FALSE around a call means that it worked. After a refused
// move or copy the tests also read the files involved, since an error must not cost any data.
// Moves are tried both within one file system and across two, where a plain rename cannot work.
std::size_t entryCount(const fs::path& dir)
{
    // The iterator leaves out only the dot entries, so hidden files count as well, and it does not
    // enter subfolders.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

} // namespace

TEST(FileMoves, MoveNeverReplaces)
{
    ScratchDir dir;
    writeFile(dir / "staged", "new");
    writeFile(dir / "taken.jpg", "old");
    // A taken name is an error, and both files must keep their contents so that the caller can try
    // another name.
    EXPECT_EQ(FileMoves::moveNoReplace(dir / "staged", dir / "taken.jpg"), std::errc::file_exists);
    EXPECT_EQ(readFile(dir / "taken.jpg"), "old");
    EXPECT_EQ(readFile(dir / "staged"), "new");

    EXPECT_FALSE(FileMoves::moveNoReplace(dir / "staged", dir / "free.jpg"));
    EXPECT_EQ(readFile(dir / "free.jpg"), "new");
    EXPECT_FALSE(fs::exists(dir / "staged"));

    EXPECT_EQ(FileMoves::moveNoReplace(dir / "missing", dir / "x.jpg"), std::errc::no_such_file_or_directory);
    writeFile(dir / "s2", "x");
    // A missing target folder is not created, and it reports the same error as a missing source.
    EXPECT_EQ(FileMoves::moveNoReplace(dir / "s2", dir / "gone" / "x.jpg"), std::errc::no_such_file_or_directory);
}

TEST(FileMoves, NamesAreBytes)
{
    ScratchDir dir;
    // The bytes 0xff and 0xfe never occur in UTF-8, so a detour through a text type would alter
    // this name. The second escape ends at the letter o, which is not a hex digit.
    const fs::path odd = dir / std::string("ph\xff\xfeoto.jpg");
    writeFile(dir / "staged", "bytes");
    ASSERT_FALSE(FileMoves::moveNoReplace(dir / "staged", odd));
    EXPECT_EQ(readFile(odd), "bytes");
    EXPECT_TRUE(FileFingerprint::of(odd).has_value());
}

TEST(FileMoves, AcrossFileSystems)
{
    ScratchDir dir;
    auto other = dorvtest::scratchOnOtherFileSystem(dir.path());
    // Without a second file system the test is skipped, not failed, because there is nothing to
    // cross.
    if (!other)
        GTEST_SKIP() << "no second file system to move across";
    const std::string bytes(300000, 'q');
    writeFile(other->path() / "staged", bytes);
    writeFile(dir / "taken.png", "old");

    // The no-replace rule holds across file systems too, and the refused source stays where it
    // was.
    EXPECT_EQ(FileMoves::moveNoReplace(other->path() / "staged", dir / "taken.png"), std::errc::file_exists);
    EXPECT_EQ(readFile(dir / "taken.png"), "old");
    EXPECT_TRUE(fs::exists(other->path() / "staged"));

    // A rename cannot cross file systems, so the bytes have to be copied and the source removed
    // afterwards. The full comparison below would show a copy cut short.
    ASSERT_FALSE(FileMoves::moveNoReplace(other->path() / "staged", dir / "moved.png"));
    EXPECT_EQ(readFile(dir / "moved.png"), bytes);
    EXPECT_FALSE(fs::exists(other->path() / "staged"));

    writeFile(other->path() / "staged2", "replacement");
    ::chmod((dir / "taken.png").c_str(), 0640);
    // The target comes first here and the staged file second, the reverse of moveNoReplace.
    ASSERT_FALSE(FileMoves::replace(dir / "taken.png", other->path() / "staged2"));
    EXPECT_EQ(readFile(dir / "taken.png"), "replacement");
    EXPECT_FALSE(fs::exists(other->path() / "staged2"));
    struct stat st {};
    ::stat((dir / "taken.png").c_str(), &st);
    // The mask drops the file type bits and leaves the permissions. They must be those of the
    // replaced file, not those of the staged one.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Only taken.png and moved.png may remain.
    EXPECT_EQ(entryCount(dir.path()), 2u) << "a hidden copy was left behind";
}

TEST(FileMoves, FailedCopyLeavesNothing)
{
    ScratchDir dir;
    fs::create_directory(dir / "folder");
    // A folder cannot be copied as a file, and the failed attempt must not leave an empty out.gif
    // behind.
    EXPECT_TRUE(FileMoves::copyExclusive(dir / "folder", dir / "out.gif"));
    EXPECT_FALSE(fs::exists(dir / "out.gif"));

    writeFile(dir / "staged", "new");
    writeFile(dir / "out.gif", "old");
    EXPECT_EQ(FileMoves::copyExclusive(dir / "staged", dir / "out.gif"), std::errc::file_exists);
    EXPECT_EQ(readFile(dir / "out.gif"), "old");
}

TEST(FileMoves, ReplaceKeepsPermissions)
{
    ScratchDir dir;
    writeFile(dir / "photo.jpg", "old");
    ::chmod((dir / "photo.jpg").c_str(), 0604);
    writeFile(dir / "staged", "new");
    ASSERT_FALSE(FileMoves::replace(dir / "photo.jpg", dir / "staged"));
    EXPECT_EQ(readFile(dir / "photo.jpg"), "new");
    EXPECT_FALSE(fs::exists(dir / "staged"));
    struct stat st {};
    ::stat((dir / "photo.jpg").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0604u);

    EXPECT_FALSE(FileMoves::remove(dir / "photo.jpg"));
    // Removing a file that is already gone is reported as an error, not passed over.
    EXPECT_EQ(FileMoves::remove(dir / "photo.jpg"), std::errc::no_such_file_or_directory);
}

TEST(FileFingerprint, ReadsWithoutFollowingLinks)
{
    ScratchDir dir;
    writeFile(dir / "a.jpg", "12345");
    fs::create_symlink(dir / "a.jpg", dir / "link.jpg");
    const auto file = FileFingerprint::of(dir / "a.jpg");
    const auto link = FileFingerprint::of(dir / "link.jpg");
    ASSERT_TRUE(file && link);
    EXPECT_EQ(file->fileSize, 5);
    // Different inodes show that the link itself was measured and not the file it points to.
    EXPECT_NE(file->inode, link->inode);
    EXPECT_NE(*file, *link);

    // lstat is the reference because it does not follow links either.
    struct stat st {};
    ::lstat((dir / "a.jpg").c_str(), &st);
    EXPECT_EQ(file->device, static_cast<std::uint64_t>(st.st_dev));
    EXPECT_EQ(file->modifiedSeconds, st.st_mtim.tv_sec);
    EXPECT_EQ(file->modifiedNanoseconds, st.st_mtim.tv_nsec);
    EXPECT_EQ(FileFingerprint::of(dir / "a.jpg"), file);

    // The size goes from 5 to 6 bytes, so the fingerprints differ even if both writes get the same
    // timestamp.
    writeFile(dir / "a.jpg", "123456");
    EXPECT_NE(FileFingerprint::of(dir / "a.jpg"), file);
    EXPECT_FALSE(FileFingerprint::of(dir / "missing"));
    // An empty path gives no value, just as a missing file does.
    EXPECT_FALSE(FileFingerprint::of(fs::path()));
}
