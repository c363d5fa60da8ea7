// SPDX-License-Identifier: MIT
#include "install/FilePath.h"
#include "persistence/BatchPersistence.h"
#include "persistence/DefaultsKeys.h"
#include "persistence/FolderBookmark.h"
#include "persistence/PlanJSON.h"
#include "persistence/UserDefaults.h"

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// loadPlan gets this plan as its answer for a store with nothing usable in it. The std::nullopt
// sets no active size limit, while the last argument, 2048, is the remembered one, which the
// migration test compares separately.
const OutputPlan fallback(OutputFormat::avif, 0.82, std::nullopt, "", OutputDestination::alongside(), 2048);

// Gives each test a temporary directory and a defaults store kept in a file inside it. Tests plant
// raw values with store(), run them through a BatchPersistence made by persistence(), and read the
// result back with stored() or storedGrants().
class BatchPersistenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs with a null
        // store.
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.conf"));
    }

    // A folder inside the test's own temporary directory.
    QUrl folder(const QString& name)
    {
        // mkpath also succeeds when the folder already exists. This is an EXPECT because ASSERT
        // macros return without a value and so can't be used in a function that returns a QUrl.
        EXPECT_TRUE(QDir(dir.path()).mkpath(name));
        return QUrl::fromLocalFile(dir.filePath(name));
    }

    // Writes past BatchPersistence, so a test can plant data that savePlan would not produce.
    void store(const char* key, const QByteArray& data) { defaults->setData(key, data); }
    std::optional<QByteArray> stored(const char* key) { return defaults->data(key); }
    QVariantList storedGrants()
    {
        // An empty optional becomes an empty list here, so this helper can't tell a list that is
        // absent from one that is stored empty.
        return defaults->array(DefaultsKeys::grantedFolderBookmarks).value_or(QVariantList());
    }

    // Builds a new object on each call over the same store. What one call saves and the next one
    // loads has therefore passed through the store and not through state kept in the object. The
    // store stays owned by the fixture.
    BatchPersistence persistence() { return BatchPersistence(defaults.get()); }

    QTemporaryDir dir;
    // Declared after dir, so it is destroyed first, while the directory holding its file still
    // exists.
    std::unique_ptr<UserDefaults> defaults;
};

TEST_F(BatchPersistenceTest, WithoutAStore)
{
    const BatchPersistence none;
    // No outputs and a slash in the suffix: comparing with the sanitized form shows that the
    // fallback is cleaned too, even when there is no store to read from.
    OutputPlan messy({}, "a/b", OutputDestination::alongside(), std::nullopt);
    EXPECT_EQ(none.loadPlan(messy), BatchPersistence::sanitized(messy));
    // Without a store, saving and remembering must do nothing and must not crash.
    none.savePlan(fallback);
    none.rememberGrantedFolder(folder("x"));
    EXPECT_TRUE(none.grantedFolders().isEmpty());
}

TEST_F(BatchPersistenceTest, NothingStoredGivesTheFallback)
{
    EXPECT_EQ(persistence().loadPlan(fallback), fallback);
    // Loading must not write the fallback back, or a default would later look like a plan the user
    // had saved.
    EXPECT_FALSE(stored(DefaultsKeys::outputPlan));
}

TEST_F(BatchPersistenceTest, SaveAndLoad)
{
    // Quality 1.4 and the trailing space in the suffix are deliberately out of form: they come
    // back as 1.0 and "-web".
    OutputPlan plan(PipelinePreset::builtIn()[1], 1.4, 20, "-web ", OutputDestination::alongside(), 2048);
    persistence().savePlan(plan);
    // A fresh store over the same file reads what was written.
    UserDefaults reopened(dir.filePath("defaults.conf"));
    const OutputPlan loaded = BatchPersistence(&reopened).loadPlan(fallback);
    EXPECT_EQ(loaded, BatchPersistence::sanitized(plan));
    EXPECT_EQ(loaded.outputs().front().quality, 1.0);
    EXPECT_EQ(loaded.filenameSuffix(), "-web");
    EXPECT_EQ(loaded.presetID(), "webp-with-fallback");
    // The destination is alongside, so saving creates no folder bookmark.
    EXPECT_FALSE(stored(DefaultsKeys::exportFolderBookmark));
}

TEST_F(BatchPersistenceTest, ExportFolderRestoredFromItsBookmark)
{
    const QUrl exports = folder("Exports");
    // Saving a plan whose destination is a folder writes two keys: the plan itself and a bookmark
    // for the folder.
    persistence().savePlan(OutputPlan(OutputFormat::jpeg, 0.8, std::nullopt, "", OutputDestination::folder(exports)));
    ASSERT_TRUE(stored(DefaultsKeys::exportFolderBookmark));
    EXPECT_EQ(persistence().loadPlan(fallback).destination(), OutputDestination::folder(exports));

    // The bookmark, not the URL in the plan, says where the folder is.
    const QUrl other = folder("Other");
    // Only the bookmark is replaced. The stored plan still names Exports, yet the load below must
    // give Other. Dereferencing the result of create() relies on the folder existing, which
    // folder() sees to.
    store(DefaultsKeys::exportFolderBookmark, *FolderBookmark::create(other));
    EXPECT_EQ(persistence().loadPlan(fallback).destination(), OutputDestination::folder(other));

    // Saving another destination leaves the bookmark as it was.
    const auto bookmark = stored(DefaultsKeys::exportFolderBookmark);
    persistence().savePlan(fallback);
    EXPECT_EQ(stored(DefaultsKeys::exportFolderBookmark), bookmark);
}

TEST_F(BatchPersistenceTest, ExportFolderThatCannotBeResolvedBecomesAlongside)
{
    const QUrl exports = folder("Exports");
    const OutputPlan plan(OutputFormat::jpeg, 0.8, std::nullopt, "", OutputDestination::folder(exports));
    persistence().savePlan(plan);
    // With the folder gone its bookmark no longer resolves, so the load must give up the folder
    // destination and not return a path that isn't there.
    ASSERT_TRUE(QDir(exports.toLocalFile()).removeRecursively());
    EXPECT_EQ(persistence().loadPlan(fallback).destination(), OutputDestination::alongside());

    // No bookmark stored at all.
    UserDefaults fresh(dir.filePath("fresh.conf"));
    // Encoding the plan directly avoids savePlan, which would have stored a bookmark next to it.
    fresh.setData(DefaultsKeys::outputPlan, *PlanJSON::encodePlan(plan));
    EXPECT_EQ(BatchPersistence(&fresh).loadPlan(fallback).destination(), OutputDestination::alongside());
}

TEST_F(BatchPersistenceTest, StoredPlanIsSanitisedOnLoad)
{
    // Two outputs together with the overwrite destination: the load turns the destination into
    // alongside. The next case shows that overwrite survives when the plan ends up with one
    // output.
    store(DefaultsKeys::outputPlan,
          R"({"outputs":[{"id":"a","format":"png","quality":0.8,"scale":{"full":{}},"variantSuffix":""},
              {"id":"b","format":"gif","quality":0.8,"scale":{"full":{}},"variantSuffix":""}],
              "filenameSuffix":"x","destination":{"overwrite":{}}})");
    EXPECT_EQ(persistence().loadPlan(fallback).destination(), OutputDestination::alongside());

    store(
        DefaultsKeys::outputPlan,
        R"({"outputs":[],"filenameSuffix":"s","destination":{"overwrite":{}},"presetID":"retina.jpeg","rememberedMaxDimension":900})");
    const OutputPlan empty = persistence().loadPlan(fallback);
    // An empty output list is repaired to one output with the id "single", while the suffix,
    // destination, preset and remembered limit are kept as stored.
    EXPECT_EQ(empty.outputs().size(), 1);
    EXPECT_EQ(empty.outputs().front().id, "single");
    EXPECT_EQ(empty.filenameSuffix(), "s");
    EXPECT_EQ(empty.destination(), OutputDestination::overwrite());
    EXPECT_EQ(empty.presetID(), "retina.jpeg");
    EXPECT_EQ(empty.rememberedMaxDimension(), 900);
}

TEST_F(BatchPersistenceTest, MigrationOfOlderSettings)
{
    const QUrl old = folder("Old");
    // Each row holds older settings as raw bytes and the plan they must become. Out-of-range
    // numbers are clamped: maxDimension 5 becomes 16 and quality 3 becomes 1.0. A quality of the
    // wrong type gives 0.82, and the suffix " -s/ " is trimmed to "-s". A known preset decides the
    // outputs even though a format is given too, while an unknown one is dropped and the format
    // used. Overwrite isn't carried over.
    const struct {
        const char* label;
        QByteArray settings;
        bool withBookmark;
        OutputPlan expected;
    } cases[] = {
        {"resized webp, overwrite dropped",
         R"({"format":"webp","destination":"overwrite","maxDimension":5,"resizeEnabled":true})", false,
         OutputPlan(OutputFormat::webp, 0.82, 16, "", OutputDestination::alongside())},
        {"preset", R"({"format":"webp","maxDimension":5,"resizeEnabled":true,"presetID":"modern-with-fallback"})",
         false, OutputPlan(PipelinePreset::builtIn()[0], 0.82, 16, "", OutputDestination::alongside())},
        {"unknown preset", R"({"format":"gif","presetID":"retina.gif"})", false,
         OutputPlan(OutputFormat::gif, 0.82, std::nullopt, "", OutputDestination::alongside())},
        {"quality as text", R"({"format":"png","quality":"high","suffix":" -s/ "})", false,
         OutputPlan(OutputFormat::png, 0.82, std::nullopt, "-s", OutputDestination::alongside())},
        {"resize off keeps no limit", R"({"format":"heic","quality":3,"maxDimension":1200,"resizeEnabled":false})",
         false, OutputPlan(OutputFormat::heic, 1.0, std::nullopt, "", OutputDestination::alongside(), 2048)},
        {"folder with bookmark", R"({"destination":"folder"})", true,
         OutputPlan(OutputFormat::avif, 0.82, std::nullopt, "", OutputDestination::folder(old))},
        {"folder without bookmark", R"({"destination":"folder"})", false, fallback},
        {"not an object", R"([1,2])", false, fallback},
        {"not JSON", "garbage", false, fallback},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A separate file per row keeps a bookmark or setting of one case from leaking into the
        // next.
        UserDefaults store(dir.filePath(QString("migration-%1.conf").arg(index++)));
        store.setData(DefaultsKeys::encodeSettings, c.settings);
        if (c.withBookmark)
            store.setData(DefaultsKeys::exportFolderBookmark, *FolderBookmark::create(old));
        const OutputPlan plan = BatchPersistence(&store).loadPlan(fallback);
        EXPECT_EQ(plan, c.expected);
        // Checked on its own so that a wrong remembered limit is reported with both of its values.
        EXPECT_EQ(plan.rememberedMaxDimension(), c.expected.rememberedMaxDimension());
    }
}

TEST_F(BatchPersistenceTest, MigrationRepeatsUntilAPlanIsSaved)
{
    store(DefaultsKeys::encodeSettings, R"({"format":"jpeg"})");
    // Each pass stands for one start of the program. Migration gives a plan but doesn't store it,
    // so the second pass must migrate again from the same untouched settings.
    for (int start = 0; start < 2; ++start) {
        EXPECT_EQ(persistence().loadPlan(fallback).format(), OutputFormat::jpeg);
        EXPECT_FALSE(stored(DefaultsKeys::outputPlan));
        EXPECT_TRUE(stored(DefaultsKeys::encodeSettings));
    }
    // An unreadable plan still falls back to the older settings.
    store(DefaultsKeys::outputPlan, R"({"outputs":"no"})");
    EXPECT_EQ(persistence().loadPlan(fallback).format(), OutputFormat::jpeg);

    persistence().savePlan(OutputPlan(OutputFormat::gif, 0.5, std::nullopt, "", OutputDestination::alongside()));
    // A readable plan now takes precedence over the older settings, which still say jpeg.
    EXPECT_EQ(persistence().loadPlan(fallback).format(), OutputFormat::gif);
    EXPECT_TRUE(stored(DefaultsKeys::encodeSettings)); // never removed
}

TEST(EncodeSettings, LenientAndStrictForms)
{
    // Missing data and an empty object both give the defaults: load() has no failure result,
    // unlike decode() further down.
    EXPECT_EQ(EncodeSettings::load(std::nullopt), EncodeSettings::defaults());
    EXPECT_EQ(EncodeSettings::load(QByteArray("{}")), EncodeSettings::defaults());
    // Each field is judged by itself, so one bad value doesn't discard the rest. "jpg" isn't a
    // known format and gives avif, 0.01 rises to 0.1, the number 1 isn't accepted as true, 99999
    // falls to 30000, the number 7 isn't a suffix, and "Folder" fails on its capital letter.
    const EncodeSettings loaded = EncodeSettings::load(QByteArray(
        R"({"format":"jpg","quality":0.01,"resizeEnabled":1,"maxDimension":99999,"suffix":7,
            "destination":"Folder","presetID":"webp-with-fallback"})"));
    EXPECT_EQ(loaded.format, OutputFormat::avif);
    EXPECT_EQ(loaded.quality, 0.1);
    EXPECT_FALSE(loaded.resizeEnabled);
    EXPECT_EQ(loaded.maxDimension, 30000);
    EXPECT_EQ(loaded.suffix, "");
    EXPECT_EQ(loaded.destination, DestinationChoice::alongside);
    EXPECT_EQ(loaded.presetID, "webp-with-fallback");

    EncodeSettings settings;
    settings.format = OutputFormat::webp;
    settings.destination = DestinationChoice::folder;
    settings.suffix = "-x";
    // The round trip must keep an absent preset absent as well as keep a present one.
    for (std::optional<QString> preset : {std::optional<QString>(), std::optional<QString>("retina.webp")}) {
        settings.presetID = preset;
        const auto data = settings.encodedData();
        ASSERT_TRUE(data);
        EXPECT_EQ(EncodeSettings::decode(*data), settings);
    }
    // The strict form refuses data that load() would fill up with defaults.
    EXPECT_FALSE(EncodeSettings::decode(R"({"format":"webp"})"));

    EXPECT_EQ(DestinationChoice(DestinationChoice::alongside).title(), "Alongside originals");
    EXPECT_EQ(DestinationChoice(DestinationChoice::folder).title(), "Chosen folder");
    EXPECT_EQ(DestinationChoice(DestinationChoice::overwrite).title(), "Overwrite originals");
    EXPECT_EQ(DestinationChoice::fromRawValue("overwrite"), DestinationChoice::overwrite);
}

TEST_F(BatchPersistenceTest, BookmarkResolution)
{
    const QUrl present = folder("Present");
    const auto bookmark = FolderBookmark::create(present);
    ASSERT_TRUE(bookmark);
    const auto resolved = FolderBookmark::resolve(*bookmark);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->url, present);
    EXPECT_FALSE(resolved->isStale);

    // Another folder now sits at the path: resolves, but stale.
    const QUrl replacement = folder("Replacement");
    // The replacement was made while the first folder still existed, so the two can't share an
    // inode. Creating it after the removal could reuse the number and make the old bookmark look
    // fresh.
    ASSERT_TRUE(QDir(present.toLocalFile()).removeRecursively());
    ASSERT_TRUE(QDir().rename(replacement.toLocalFile(), present.toLocalFile()));
    const auto stale = FolderBookmark::resolve(*bookmark);
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->url, present);
    EXPECT_TRUE(stale->isStale);

    // Gone: does not resolve; a moved folder is not followed.
    ASSERT_TRUE(QDir().rename(present.toLocalFile(), dir.filePath("Moved")));
    EXPECT_FALSE(FolderBookmark::resolve(*bookmark));

    // A name that is not UTF-8 keeps its bytes.
    const std::filesystem::path odd = std::filesystem::path(dir.path().toStdString()) / "caf\xe9";
    // The byte 0xE9 alone isn't valid UTF-8, so a bookmark that passed the name through text
    // decoding would lose it.
    ASSERT_TRUE(std::filesystem::create_directory(odd));
    const auto oddBookmark = FolderBookmark::create(FilePath::toURL(odd));
    ASSERT_TRUE(oddBookmark);
    EXPECT_EQ(FilePath::fromURL(FolderBookmark::resolve(*oddBookmark)->url), odd);

    // create() gives nothing for a missing folder or for a URL that isn't a local file, and
    // resolve() gives nothing for malformed bytes or a relative URL.
    EXPECT_FALSE(FolderBookmark::create(QUrl::fromLocalFile(dir.filePath("missing"))));
    EXPECT_FALSE(FolderBookmark::create(QUrl("https://example.com/x")));
    EXPECT_FALSE(FolderBookmark::resolve("not a bookmark"));
    EXPECT_FALSE(FolderBookmark::resolve(R"({"url":"relative","device":"1","inode":"2"})"));
}

TEST_F(BatchPersistenceTest, GrantedFolders)
{
    const QUrl a = folder("A");
    const QUrl b = folder("B");
    const QUrl gone = folder("Gone");
    const QString link = dir.filePath("LinkToA");
    ASSERT_TRUE(QFile::link(a.toLocalFile(), link));

    // Must be taken before the folder is removed, since no bookmark can be created for a missing
    // folder.
    const QByteArray goneBookmark = *FolderBookmark::create(gone);
    ASSERT_TRUE(QDir(gone.toLocalFile()).removeRecursively());
    // Five entries, of which two should remain: the link leads to A, which is already listed, 42
    // isn't a bookmark, and the removed folder doesn't resolve.
    defaults->setArray(DefaultsKeys::grantedFolderBookmarks,
                       {*FolderBookmark::create(a), goneBookmark, 42,
                        *FolderBookmark::create(QUrl::fromLocalFile(link)), *FolderBookmark::create(b)});
    // Reading the list also rewrites it in the store, which the next check relies on.
    EXPECT_EQ(persistence().grantedFolders(), (QList<QUrl>{a, b}));
    // The unresolvable, the foreign value and the duplicate through the link are gone for good.
    EXPECT_EQ(storedGrants(), (QVariantList{*FolderBookmark::create(a), *FolderBookmark::create(b)}));

    // Remembering a granted folder, also through a link, adds nothing.
    persistence().rememberGrantedFolder(a);
    persistence().rememberGrantedFolder(QUrl::fromLocalFile(link));
    EXPECT_EQ(storedGrants().size(), 2);
    const QUrl c = folder("C");
    persistence().rememberGrantedFolder(c);
    // The second call must find the folder already there: the list grows from two to three, not to
    // four.
    persistence().rememberGrantedFolder(c);
    EXPECT_EQ(persistence().grantedFolders(), (QList<QUrl>{a, b, c}));

    // A stale bookmark is refreshed in the stored list.
    const QByteArray oldB = *FolderBookmark::create(b);
    const QUrl newB = folder("NewB");
    ASSERT_TRUE(QDir(b.toLocalFile()).removeRecursively());
    ASSERT_TRUE(QDir().rename(newB.toLocalFile(), b.toLocalFile()));
    // A stale bookmark still resolves, so B keeps its place in the list. The same call replaces
    // its stored bytes.
    EXPECT_EQ(persistence().grantedFolders(), (QList<QUrl>{a, b, c}));
    const QVariantList refreshed = storedGrants();
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(refreshed.size(), 3);
    EXPECT_NE(refreshed[1].toByteArray(), oldB);
    EXPECT_FALSE(FolderBookmark::resolve(refreshed[1].toByteArray())->isStale);
}

TEST_F(BatchPersistenceTest, GrantedFoldersOfAForeignValue)
{
    // Text that is neither a list nor a bookmark reads as no folders, and it must not keep a later
    // grant from being stored.
    defaults->setValue(DefaultsKeys::grantedFolderBookmarks, QStringLiteral("not a list"));
    EXPECT_TRUE(persistence().grantedFolders().isEmpty());
    const QUrl a = folder("A");
    persistence().rememberGrantedFolder(a);
    EXPECT_EQ(persistence().grantedFolders(), (QList<QUrl>{a}));
}

TEST_F(BatchPersistenceTest, GrantedFoldersKeepALoneBookmark)
{
    // A single bookmark stored in place of the list (as bytes or as text, as a
    // hand-edited file holds it) is read as a list of one, not wiped out.
    const QUrl a = folder("A");
    const QByteArray bookmark = *FolderBookmark::create(a);
    for (const QVariant& lone : {QVariant(bookmark), QVariant(QString::fromUtf8(bookmark))}) {
        defaults->setValue(DefaultsKeys::grantedFolderBookmarks, lone);
        EXPECT_EQ(persistence().grantedFolders(), (QList<QUrl>{a})) << lone.typeName();
        // Either form is written back as a proper list holding the bookmark.
        EXPECT_EQ(storedGrants(), (QVariantList{bookmark})) << lone.typeName();
    }
    const QUrl b = folder("B");
    // The lone form is planted again and no read comes in between, so rememberGrantedFolder itself
    // must keep A when it adds B.
    defaults->setValue(DefaultsKeys::grantedFolderBookmarks, bookmark);
    persistence().rememberGrantedFolder(b);
    EXPECT_EQ(persistence().grantedFolders(), (QList<QUrl>{a, b}));
}

} // namespace
