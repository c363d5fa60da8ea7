// SPDX-License-Identifier: MIT
#include "CountingAccess.h"
#include "QtPrinters.h"
#include "ScratchDir.h"
#include "session/AccessGrants.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tests folder access in two ways: AccessGrants over a CountingAccess, whose start and stop counts
// per URL show whether a start is paired with one stop, and the system access over real files and
// folders with their permissions.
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
        EXPECT_EQ(access->starts.value(folderA), 1);
        // Three opens, two distinct folders: the repeated folderA adds no second hold.
        EXPECT_EQ(access->held(), 2);
    }
    // The inner scope has ended, and grants with it; closeAll wasn't called, so the destructor did
    // the stopping.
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
    // The refused attempt doesn't count as a start, so the second try brings the total to 1.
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
    const auto closed = dir / "closed";
    // Mode 0, set next, takes read permission from the owner too; 0700 is put back at the end of
    // the test.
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

} // namespace
