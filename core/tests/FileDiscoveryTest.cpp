// SPDX-License-Identifier: MIT
#include "ImageFixtures.h"
#include "QtPrinters.h"
#include "install/OutputTag.h"
#include "session/FileDiscovery.h"
#include "session/FileIdentity.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Checks which files FileDiscovery picks, in what order, and how FileIdentity tells them apart,
// against a real folder tree that SetUp builds anew for each Discovery test. The tree mixes plain
// images with hidden, tagged and linked ones, and keeps the link targets outside the searched
// root. Paths go in as file URLs and come back as names relative to that root, so expected lists
// stay short. naturalCompare is tested on its own, since it needs no files.
QUrl url(const fs::path& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path.native()));
}

QStringList names(const QList<QUrl>& urls, const fs::path& base)
{
    QStringList list;
    // lexically_relative works on the text alone, so a link keeps its own name here instead of
    // turning into its target. The order of the URLs is kept, which lets callers check sorting
    // too.
    for (const QUrl& u : urls)
        list.append(QString::fromStdString(fs::path(u.toLocalFile().toStdString()).lexically_relative(base).native()));
    return list;
}

// sign is the expected direction of comparing a with b: -1 when a comes first, 0 when they are
// equal, 1 when b comes first.
struct Order {
    const char* a;
    const char* b;
    int sign;
};

TEST(NaturalCompare, FileManagerOrder)
{
    // Digit runs compare by value, so a2 precedes a10 and a007 precedes a8. Case does not outweigh
    // that, as A2 before a10 shows, but it still separates names that are otherwise the same, such
    // as IMG and img.
    const Order cases[] = {
        {"a2", "a10", -1},  {"a10", "b", -1},    {"A2", "a10", -1}, {"img2.png", "img10.png", -1},
        {"x", "x", 0},      {"b", "a10", 1},     {"a", "a1", -1},   {"a007", "a8", -1},
        {"IMG", "img", -1}, {"a10b", "a10a", 1}, {"z9", "Z10", -1},
    };
    for (const Order& c : cases) {
        const int result = FileDiscovery::naturalCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        // Only the sign of the result matters, so it is folded to -1, 0 or 1: a result of 5 gives
        // 1 - 0 = 1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
}

class Discovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root is a subfolder, which leaves room beside it for files that can be reached only
        // through links.
        root = folder.path() / "drop";
        fs::create_directories(root / "sub");
        fs::create_directories(root / ".cache");
        fs::create_directories(root / "Photos.app" / "Contents");
        fs::create_directories(folder.path() / "elsewhere");
        for (const char* name : {"b.png", "a10.png", "a2.png", "sub/c.png", ".hidden.png", ".cache/d.png",
                                 "Photos.app/Contents/e.png", "tagged.png"})
            DorvTestFixtures::writePNGWithAlpha(root / name, 4, 4);
        DorvTestFixtures::writeText(root / "notes.txt", "not an image");
        DorvTestFixtures::writePNGWithAlpha(folder.path() / "elsewhere" / "f.png", 4, 4);
        fs::create_directory_symlink(folder.path() / "elsewhere", root / "linked-folder");
        fs::create_symlink(folder.path() / "elsewhere" / "f.png", root / "linked-file.png");
        // The file must already exist to be tagged, so this follows the loop that writes the
        // images.
        OutputTag::tag(root / "tagged.png");
    }

    DorvTestFixtures::TemporaryFolder folder;
    fs::path root;
};

// Inside a folder: hidden names and tagged files are skipped, folder links
// are not entered, file links are taken, and a folder named like a macOS
// package is an ordinary folder here.
TEST_F(Discovery, FolderRulesAndNaturalOrder)
{
    // Whether the tag took hold is asked first, because the expected list depends on it.
    const bool tagWorks = OutputTag::isTagged(root / "tagged.png");
    QStringList expected{"a2.png", "a10.png", "b.png", "linked-file.png", "Photos.app/Contents/e.png", "sub/c.png"};
    if (!tagWorks)
        expected.insert(5, "tagged.png");
    EXPECT_EQ(names(FileDiscovery::imageURLs({url(root)}), root), expected);
}

TEST_F(Discovery, GivenFilesAreTakenWhateverTheirNameOrTag)
{
    // Files named directly skip the hidden and tagged rules, but they must still exist and be
    // images, so notes.txt and missing.png drop out. The result is sorted, not left in the given
    // order.
    const QList<QUrl> given{url(root / "tagged.png"), url(root / ".hidden.png"), url(root / "notes.txt"),
                            url(root / "b.png"), url(root / "missing.png")};
    EXPECT_EQ(names(FileDiscovery::imageURLs(given), root), (QStringList{".hidden.png", "b.png", "tagged.png"}));
}

TEST_F(Discovery, EachFileOnceAndPathsStandardized)
{
    // a2.png arrives under two spellings, and c.png both through its folder and by name. Each may
    // appear once.
    const QList<QUrl> given{url(root / "sub" / ".." / "a2.png"), url(root / "a2.png"), url(root / "sub"),
                            url(root / "sub" / "c.png")};
    const QList<QUrl> found = FileDiscovery::imageURLs(given);
    // Whole URLs are compared, so a leftover ".." in a path would fail.
    EXPECT_EQ(found, (QList<QUrl>{url(root / "a2.png"), url(root / "sub" / "c.png")}));
}

TEST_F(Discovery, UnreadableFolderGivesNothing)
{
    // A missing folder gives an empty list instead of an error.
    EXPECT_TRUE(FileDiscovery::imagesInFolder(url(root / "no-such-folder")).isEmpty());
    EXPECT_FALSE(FileDiscovery::isImageFile(url(root / "notes.txt")));
    EXPECT_FALSE(FileDiscovery::isImageFile(url(root / "sub")));
    EXPECT_TRUE(FileDiscovery::isImageFile(url(root / "linked-file.png")));
}

TEST_F(Discovery, IdentityFollowsLinksAndFallsBackToThePath)
{
    const FileIdentity target = FileIdentity::of(url(folder.path() / "elsewhere" / "f.png"));
    // The link and its target share one identity, so the same file reached both ways can be
    // recognized as one.
    EXPECT_EQ(FileIdentity::of(url(root / "linked-file.png")), target);
    EXPECT_TRUE(std::holds_alternative<FileIdentity::Resource>(target.key));
    EXPECT_NE(FileIdentity::of(url(root / "b.png")), target);

    // With no file to look up, the identity falls back to the path text, which is cleaned first:
    // sub/../gone.png becomes gone.png under the root.
    const FileIdentity missing = FileIdentity::of(url(root / "sub" / ".." / "gone.png"));
    ASSERT_TRUE(std::holds_alternative<FileIdentity::Path>(missing.key));
    EXPECT_EQ(std::get<FileIdentity::Path>(missing.key).text, QString::fromStdString((root / "gone.png").native()));
}

} // namespace
