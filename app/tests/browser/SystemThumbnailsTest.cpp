// SPDX-License-Identifier: MIT
#include "SystemThumbnails.h"

#include "ScratchDir.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Checks how SystemThumbnails escapes file URIs and which entries of a thumbnail cache it accepts.
// The fixture builds a cache in a scratch folder, writes source files, and stores entries under
// the MD5 of the source's URI, with the URI, time and size as PNG text. A test takes a fresh
// entry, changes one property, writes it and reads it back at a given pixel size. An entry must be
// written after its source, because it is built from the file's time and size.
QString pathOf(const std::filesystem::path& path)
{
    return QString::fromStdString(path.native());
}

// Names are escaped as GLib escapes them, which QUrl does not do for
// ";", "[" and "]".
TEST(SystemThumbnails, FileURIsAreEscapedAsTheDesktopDoes)
{
    // Escaping works on UTF-8 bytes, so é becomes the two escapes %C3%A9. The fourth path lists
    // punctuation that must stay as it is, the fifth characters that must be escaped.
    const struct {
        QString path;
        QByteArray uri;
    } cases[] = {
        {QStringLiteral("/home/u/photo.jpg"), "file:///home/u/photo.jpg"},
        {QStringLiteral("/home/u/a;b[1].png"), "file:///home/u/a%3Bb%5B1%5D.png"},
        {QStringLiteral("/home/u/café au lait.png"), "file:///home/u/caf%C3%A9%20au%20lait.png"},
        {QStringLiteral("/x/!$&'()*+,-.:=@_~"), "file:///x/!$&'()*+,-.:=@_~"},
        {QStringLiteral("/x/#%?\"<>{}^`|\\"), "file:///x/%23%25%3F%22%3C%3E%7B%7D%5E%60%7C%5C"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemThumbnails::fileURI(c.path), c.uri) << c.path.toStdString();
}

class SystemThumbnailsRead : public ::testing::Test {
public:
    void SetUp() override
    {
        root = pathOf(dir / "thumbnails");
        // The folders must exist before an entry is written, since QImage::save does not create
        // them.
        for (const char* folder : {"normal", "large", "x-large", "xx-large"})
            QDir().mkpath(root + QLatin1Char('/') + QLatin1String(folder));
    }

    QString source(const std::string& name)
    {
        const QString path = pathOf(dir / name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // These 11 bytes are no picture, so an image that read() returns can only come from the
        // cache entry.
        file.write("image bytes");
        return path;
    }

    struct Entry {
        QByteArray uri;
        qint64 mtime = 0;
        // When unset, the entry is written without Thumb::Size, which must still count as fresh.
        std::optional<qint64> size;
        int side = 128;
    };

    // The fresh entry of `file`, changed by `edit`.
    Entry freshEntry(const QString& file) const
    {
        const QFileInfo info(file);
        return Entry{SystemThumbnails::fileURI(info.absoluteFilePath()), info.lastModified().toSecsSinceEpoch(),
                     info.size(), 128};
    }

    void write(const QString& folder, const QString& file, const Entry& entry, const char* format = "PNG") const
    {
        // The picture is 4:3, so a side of 128 gives 128 by 96.
        QImage image(entry.side, entry.side * 3 / 4, QImage::Format_ARGB32);
        image.fill(Qt::green);
        image.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(entry.uri));
        image.setText(QStringLiteral("Thumb::MTime"), QString::number(entry.mtime));
        if (entry.size)
            image.setText(QStringLiteral("Thumb::Size"), QString::number(*entry.size));
        // The name comes from the real file and not from entry.uri. An entry with a wrong URI is
        // thus still found by name and has to be turned down for its text.
        const QByteArray name = QCryptographicHash::hash(SystemThumbnails::fileURI(QFileInfo(file).absoluteFilePath()),
                                                         QCryptographicHash::Md5)
                                    .toHex();
        ASSERT_TRUE(image.save(root + QLatin1Char('/') + folder + QLatin1Char('/') + QString::fromLatin1(name) +
                                   QStringLiteral(".png"),
                               format));
    }

    dorvtest::ScratchDir dir;
    QString root;
};

TEST_F(SystemThumbnailsRead, OnlyFreshCoveringPNGsCount)
{
    const QString normal = QStringLiteral("normal");
    struct Case {
        const char* name;
        std::function<void(Entry&)> edit;
        const char* format;
        bool found;
    };
    const Case cases[] = {
        {"fresh", [](Entry&) {}, "PNG", true},
        {"no stated size", [](Entry& e) { e.size.reset(); }, "PNG", true},
        {"stale time", [](Entry& e) { e.mtime -= 10; }, "PNG", false},
        {"other size", [](Entry& e) { e.size = *e.size + 1; }, "PNG", false},
        {"wrong URI", [](Entry& e) { e.uri += "x"; }, "PNG", false},
        {"too small", [](Entry& e) { e.side = 64; }, "PNG", false},
        {"not PNG", [](Entry&) {}, "JPEG", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new name for each case keeps an entry from an earlier case out of the lookup. The
        // characters ; [ ] and é also make the hash depend on the escaping tested above.
        const QString file = source("photo " + std::to_string(n++) + ";[é].jpg");
        Entry entry = freshEntry(file);
        c.edit(entry);
        write(normal, file, entry, c.format);
        const QImage image = SystemThumbnails::read(root, file, 88);
        EXPECT_EQ(!image.isNull(), c.found);
        if (c.found) {
            // The 128 by 96 entry is scaled to a width of 88, and 88 × 96 / 128 gives the height
            // of 66.
            EXPECT_EQ(image.size(), QSize(88, 66));
        }
    }
}

// The smallest folder that covers the pixels asked: 88 from "normal", 300
// from "x-large" when "large" is too small, nothing for 1800.
TEST_F(SystemThumbnailsRead, SmallestCoveringSize)
{
    const QString file = source("photo.jpg");
    Entry entry = freshEntry(file);
    write(QStringLiteral("normal"), file, entry);
    // Only the side changes between writes, so URI, time and size stay valid and the size alone
    // decides which entry is used. Nothing is written to "large".
    entry.side = 512;
    write(QStringLiteral("x-large"), file, entry);
    entry.side = 1024;
    write(QStringLiteral("xx-large"), file, entry);

    EXPECT_EQ(SystemThumbnails::read(root, file, 88).width(), 88);
    // An entry exactly as large as asked covers the request; 128 here and 1024 below sit on that
    // limit.
    EXPECT_EQ(SystemThumbnails::read(root, file, 128).width(), 128);
    EXPECT_EQ(SystemThumbnails::read(root, file, 300).width(), 300);
    EXPECT_EQ(SystemThumbnails::read(root, file, 1024).width(), 1024);
    EXPECT_TRUE(SystemThumbnails::read(root, file, 1800).isNull());
    EXPECT_TRUE(SystemThumbnails::read(root, pathOf(dir / "missing.jpg"), 88).isNull());
}

} // namespace
