// SPDX-License-Identifier: MIT
#include "CountingAccess.h"
#include "QtPrinters.h"
#include "ScratchDir.h"
#include "Unwritable.h"
#include "session/AccessGrants.h"
#include "session/FolderPermissions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QUrl folderA = QUrl::fromLocalFile(QStringLiteral("/srv/a"));
const QUrl folderB = QUrl::fromLocalFile(QStringLiteral("/srv/b"));

TEST(AccessGrants, OpeningTwiceStartsOnceAndEndsWithTheObject)
{
    auto access = std::make_shared<CountingAccess>();
    {
        AccessGrants grants(access);
        EXPECT_TRUE(grants.open(folderA));
        EXPECT_TRUE(grants.open(folderA));
        EXPECT_TRUE(grants.open(folderB));
        // The second open of folderA is answered from the grant already held, so two folders are
        // held after three calls.
        EXPECT_EQ(access->starts.value(folderA), 1);
        EXPECT_EQ(access->held(), 2);
    }
    EXPECT_EQ(access->stops.value(folderA), 1);
    EXPECT_EQ(access->stops.value(folderB), 1);
    EXPECT_EQ(access->held(), 0);
}

TEST(AccessGrants, RefusedFolderIsNotKeptAndIsTriedAgain)
{
    auto access = std::make_shared<CountingAccess>();
    AccessGrants grants(access);
    access->refused.insert(folderA);
    EXPECT_FALSE(grants.open(folderA));
    EXPECT_FALSE(grants.isOpen(folderA));
    access->refused.clear();
    EXPECT_TRUE(grants.open(folderA));
    // The refused attempt isn't counted as a start; the 1 comes from the second try alone. It also
    // shows that the earlier refusal wasn't remembered.
    EXPECT_EQ(access->starts.value(folderA), 1);
    grants.closeAll();
    EXPECT_TRUE(grants.opened().isEmpty());
    EXPECT_EQ(access->held(), 0);
}

TEST(SystemAccess, StartsOnlyForWhatCanBeRead)
{
    dorvtest::ScratchDir dir;
    const auto file = dir / "image.png";
    dorvtest::writeFile(file, "x");
    // Exists but can't be read once its mode is 0, unlike "missing" below, which isn't there at
    // all: two separate grounds for a refusal.
    const auto closed = dir / "closed";
    std::filesystem::create_directory(closed);
    ::chmod(closed.c_str(), 0);

    auto access = SecurityScopedAccess::system();
    EXPECT_TRUE(access->startAccessing(QUrl::fromLocalFile(QString::fromStdString(dir.path()))));
    EXPECT_TRUE(access->startAccessing(QUrl::fromLocalFile(QString::fromStdString(file))));
    EXPECT_FALSE(access->startAccessing(QUrl::fromLocalFile(QString::fromStdString(dir / "missing"))));
    if (::geteuid() != 0) { // root reads everything
        EXPECT_FALSE(access->startAccessing(QUrl::fromLocalFile(QString::fromStdString(closed))));
    }
    ::chmod(closed.c_str(), 0700);
}

QUrl urlOf(const std::filesystem::path& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

TEST(FolderPermissions, RefusalIsTheFoldersOwn)
{
    dorvtest::ScratchDir dir;
    std::filesystem::create_directory(dir / "open");
    std::filesystem::create_directory(dir / "locked");
    EXPECT_FALSE(FolderPermissions::refuseWriting(urlOf(dir / "open")));
    // Not a refusal of writing: there is nothing to write into.
    EXPECT_FALSE(FolderPermissions::refuseWriting(urlOf(dir / "missing")));
    // A web address names no local folder, and that too counts as no refusal.
    EXPECT_FALSE(FolderPermissions::refuseWriting(QUrl(QStringLiteral("https://example.com/"))));

    dorvtest::Unwritable locked(dir / "locked");
    if (!locked.works)
        GTEST_SKIP() << "cannot make a folder refuse writing here";
    EXPECT_TRUE(FolderPermissions::refuseWriting(urlOf(dir / "locked")));
    // The same folder is asked again after its release, so an answer kept from the first call
    // would fail here.
    locked.release();
    EXPECT_FALSE(FolderPermissions::refuseWriting(urlOf(dir / "locked")));
}

// As another user: a folder of someone else's with mode 0755 refuses, one of
// that user's own does not.
TEST(FolderPermissions, AnotherUserIsRefusedByTheMode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    constexpr uid_t other = 65534;
    dorvtest::ScratchDir dir;
    const auto foreign = dir / "foreign";
    const auto own = dir / "own";
    std::filesystem::create_directory(foreign);
    std::filesystem::create_directory(own);
    ::chmod(dir.path().c_str(), 0711);
    ::chmod(foreign.c_str(), 0755);
    // Made by root, both folders start as root's. Only this one changes hands; "foreign" stays
    // root's, and its 0755 lets others enter and read but not write.
    ASSERT_EQ(::chown(own.c_str(), other, other), 0);
    const QUrl foreignURL = urlOf(foreign);
    const QUrl ownURL = urlOf(own);

    // 0: as expected; 1: not; 2: the folders cannot be reached at all.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child gives up root for good, so it must not return into the test runner. It reports
    // through its exit code and leaves with _exit, which skips the parent's exit handlers.
    if (child == 0) {
        // The group goes first: once the user id is dropped, the process may no longer change its
        // group.
        if (::setgid(other) != 0 || ::setuid(other) != 0)
            ::_exit(3);
        if (::access(dir.path().c_str(), X_OK) != 0)
            ::_exit(2);
        const bool expected = FolderPermissions::refuseWriting(foreignURL) && !FolderPermissions::refuseWriting(ownURL);
        ::_exit(expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "the temporary folder is not reachable by another user";
    // A child that couldn't switch user exits with 3 and so fails here instead of being skipped.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
