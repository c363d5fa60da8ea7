// SPDX-License-Identifier: MIT
#include "ContentViewTestSupport.h"

#include "FileClipboard.h"
#include "OpenFilesDialog.h"
#include "WindowPlacement.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSysInfo>

#include <fstream>

namespace {

using namespace dorvtest;
using ContentViewImport = ContentViewFixture;

// Drives the ways files reach the batch, by drop, paste, open panel and URLs handed over at
// launch, through a ContentView, and checks the open dialog and the window's placement. The import
// tests create the model with make() before the window, hand over URLs, then wait until
// importingCount is back at zero before they read the asset sets. Recent documents can be checked
// without that wait, since they are noted when the URLs arrive. Tables that share one model clear
// the batch between cases, so that nothing carries over.
QClipboard& clipboard()
{
    return *QGuiApplication::clipboard();
}

// Set by each drop() to the action Qt proposed, so a test can compare it with the action the
// window answered with, which is what drop() returns.
Qt::DropAction proposed = Qt::IgnoreAction;

// Sends a whole drag over the window: enter, then the drop.
Qt::DropAction drop(ContentView& window, const QMimeData& data, Qt::KeyboardModifiers modifiers,
                    Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction)
{
    QDragEnterEvent enter(QPoint(100, 100), offered, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(&window, &enter);
    // The helper expects the window to accept the drag, so data it should refuse needs an enter
    // event of its own, as in the URI list test.
    EXPECT_TRUE(window.isDropTargeted());
    QDropEvent dropped(QPointF(100, 100), offered, &data, Qt::LeftButton, modifiers);
    proposed = dropped.proposedAction();
    QApplication::sendEvent(&window, &dropped);
    EXPECT_FALSE(window.isDropTargeted());
    EXPECT_TRUE(dropped.isAccepted());
    return dropped.dropAction();
}

// Alt flips instant convert for a drop; overwrite turns a conversion into
// staging with the session's notice.
TEST_F(ContentViewImport, DropBehaviourFollowsAltAndInstantConvert)
{
    // A null notice means that the staged-only notice must not appear.
    struct Case {
        bool alt;
        bool instant;
        bool overwrite;
        bool converts;
        const char* notice;
    };
    const char* stagedOnly = "Instant Convert was staged only because Overwrite requires confirmation.";
    // Alt and instant convert cancel each other out: a drop asks for conversion when exactly one
    // of them is on. It then converts unless overwrite is set, in which case it is staged with the
    // notice. With all three on, Alt has turned instant convert off, so plain staging was asked
    // for and no notice is due.
    const Case cases[] = {
        {false, false, false, false, nullptr},  {true, false, false, true, nullptr},
        {false, true, false, true, nullptr},    {true, true, false, false, nullptr},
        {false, false, true, false, nullptr},   {true, false, true, false, stagedOnly},
        {false, true, true, false, stagedOnly}, {true, true, true, false, nullptr},
    };
    make();
    ContentView& window = makeWindow();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alt " << c.alt << " instant " << c.instant << " overwrite " << c.overwrite);
        batch().clear();
        // A notice left from an earlier case could be taken for this one's, as only the first is
        // looked at below.
        while (!batch().notices().isEmpty())
            vm->dismissLatestNotice();
        vm->setInstantConvert(c.instant);
        vm->setDestinationKind(c.overwrite ? DestinationChoice::overwrite : DestinationChoice::alongside);
        QMimeData data;
        // The counter gives every case its own file, drop0.png, drop1.png and so on, so none meets
        // an output written by an earlier case.
        data.setUrls({fileURL(image("drop" + std::to_string(n++) + ".png"))});
        EXPECT_EQ(drop(window, data, c.alt ? Qt::AltModifier : Qt::NoModifier), Qt::CopyAction);
        // The order matters: the import has to finish before its outputs can be staged, and a
        // conversion may still be writing once the run is complete.
        spinUntil([&] { return batch().activity().importingCount == 0; });
        completeRun();
        spinUntil([&] { return !batch().activity().isWriting; });
        ASSERT_EQ(batch().assetSets().size(), 1);
        EXPECT_EQ(batch().assetSets().at(0).outputs.at(0).isWritten(), c.converts);
        const bool stagedNotice = !batch().notices().isEmpty() && batch().notices().first().message == stagedOnly;
        EXPECT_EQ(stagedNotice, c.notice != nullptr);
    }
}

TEST_F(ContentViewImport, DropReadsTheURIListAsFileManagersSendIt)
{
    make();
    ContentView& window = makeWindow();
    const QUrl a = fileURL(image("a.png"));
    const QUrl c = fileURL(image("c.png"));
    const QByteArray machine = QSysInfo::machineHostName().toUtf8();
    QByteArray list = "# a comment the parser would take for a URL\r\n" + a.toEncoded() + "\r\n" +
                      "https://example.com/web.png\r\n" + "file://localhost" + c.toEncoded().mid(7) + "\r\n" +
                      "file://elsewhere.example/share/far.png\r\n" + "file:///photos/caf%E9.png\r\n";
    if (!machine.isEmpty())
        list += "file://" + machine + a.toEncoded().mid(7) + "\r\n";
    const RawMimeData data{{QStringLiteral("text/uri-list"), list}};

    // Order and duplicates are kept: the first file comes back a second time through the machine's
    // own name. The hosts that mean this machine are gone from the URLs, and the file on the other
    // host is left out.
    QList<QUrl> expected{a, QUrl(QStringLiteral("https://example.com/web.png")), c,
                         QUrl::fromEncoded("file:///photos/caf%E9.png")};
    // Without a host name that entry was never added to the list, so it isn't expected either.
    if (!machine.isEmpty())
        expected.append(a);
    EXPECT_EQ(FileClipboard::dropped(&data), expected);

    // Offered only a move, the window takes nothing.
    QDragEnterEvent moveOnly(QPoint(10, 10), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &moveOnly);
    EXPECT_FALSE(moveOnly.isAccepted());
    EXPECT_TRUE(vm->recentDocumentURLs().isEmpty());

    // A proposed move is answered as a copy.
    EXPECT_EQ(drop(window, data, Qt::ShiftModifier), Qt::CopyAction);
    // Shift is what makes Qt propose a move here, so the copy returned above was the window's own
    // choice.
    EXPECT_EQ(proposed, Qt::MoveAction);
    // The recent list is stricter than the drop: the web address is skipped and the repeated file
    // appears once.
    EXPECT_EQ(vm->recentDocumentURLs(), (QList<QUrl>{a, c, QUrl::fromEncoded("file:///photos/caf%E9.png")}));
    EXPECT_GE(batch().activity().importingCount, 1);
    spinUntil([&] { return batch().activity().importingCount == 0; });
    // The file named twice gives one asset set and the localhost one the second; the other entries
    // add none.
    EXPECT_EQ(batch().assetSets().size(), 2);

    // Nothing to deliver: not a target; a drop without URLs notes nothing.
    QMimeData text;
    // A path as plain text is not a URL list, so the window doesn't become a target.
    text.setText(QStringLiteral("/etc/passwd"));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_FALSE(window.isDropTargeted());
    vm->clearRecentDocuments();
    // The format alone is enough for the window to accept the drag, although the list holds no URL
    // to import.
    const RawMimeData comments{{QStringLiteral("text/uri-list"), "# nothing here\r\n"}};
    drop(window, comments, Qt::NoModifier);
    EXPECT_TRUE(vm->recentDocumentURLs().isEmpty());
    EXPECT_EQ(batch().activity().importingCount, 0);
}

TEST_F(ContentViewImport, PasteImportsTheClipboardsFilesInOneImport)
{
    make();
    ContentView& window = makeWindow();
    const QUrl a = fileURL(image("a.png"));
    const QUrl b = fileURL(image("b.png"));
    const QUrl c = fileURL(image("c.png"));
    struct Case {
        const char* name;
        // A function rather than an object, because the clipboard takes ownership of the data it
        // is given; each case makes its own when its turn comes.
        std::function<QMimeData*()> data;
        QList<QUrl> imported;
    };
    // In the GNOME format the first line is the verb, copy or cut, and the URLs follow; both verbs
    // import alike. A malformed URL is skipped by itself, so the files before and after it still
    // arrive.
    const Case cases[] = {
        {"uri list",
         [&] {
             return new RawMimeData{{QStringLiteral("text/uri-list"), a.toEncoded() + "\r\n" + b.toEncoded() + "\r\n"}};
         },
         {a, b}},
        {"gnome copy",
         [&] {
             auto* d = new QMimeData;
             d->setData(FileClipboard::gnomeCopiedFiles, "copy\n" + b.toEncoded());
             return d;
         },
         {b}},
        {"gnome cut",
         [&] {
             auto* d = new QMimeData;
             d->setData(FileClipboard::gnomeCopiedFiles, "cut\n" + c.toEncoded() + "\n" + a.toEncoded());
             return d;
         },
         {c, a}},
        {"text only",
         [&] {
             auto* d = new QMimeData;
             d->setText(a.toLocalFile());
             return d;
         },
         {}},
        {"bad middle of three",
         [&] {
             return new RawMimeData{{QStringLiteral("text/uri-list"),
                                     a.toEncoded() + "\r\nfile:///bad%zzname.png\r\n" + c.toEncoded() + "\r\n"}};
         },
         {a, c}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        batch().clear();
        vm->clearRecentDocuments();
        clipboard().setMimeData(k.data());
        // Created after clear(), so that only signals from the paste are counted.
        QSignalSpy imports(&batch(), &Batch::lastImportChanged);
        window.pasteFileURLs();
        EXPECT_EQ(vm->recentDocumentURLs(), k.imported);
        spinUntil([&] { return batch().activity().importingCount == 0; });
        settle();
        // However many files are pasted, they make one import; a paste without files makes none.
        EXPECT_EQ(imports.size(), k.imported.isEmpty() ? 0 : 1);
        // Compared as a set, so this doesn't depend on the order of the asset sets. The order of
        // the URLs was already checked through the recent documents.
        QSet<QUrl> listed;
        for (const AssetSet& set : batch().assetSets())
            listed.insert(set.source.url);
        EXPECT_EQ(listed, QSet<QUrl>(k.imported.cbegin(), k.imported.cend()));
    }
    // A cut is never a move.
    EXPECT_TRUE(std::filesystem::exists(c.toLocalFile().toStdString()));
}

TEST_F(ContentViewImport, OpenPanelTakesFilesAndFoldersTogether)
{
    make();
    ContentView& window = makeWindow();
    const QUrl file = fileURL(image("single.png"));
    image("folder/one.png");
    image("folder/two.png");
    const QUrl folder = fileURL(dir / "images" / "folder");

    // Cancelled: nothing.
    panelAnswer = QList<QUrl>{};
    // With an answer prepared, the panel has opened and closed again by the time this call
    // returns.
    vm->setFileImporterPresented(true);
    EXPECT_EQ(panelsOpened, 1);
    EXPECT_FALSE(vm->isFileImporterPresented());
    EXPECT_TRUE(vm->recentDocumentURLs().isEmpty());
    EXPECT_EQ(batch().activity().importingCount, 0);

    // The toolbar's and the empty state's buttons open it as the menu does.
    panelAnswer.reset();
    // With no answer prepared, the panel stays open until pendingPanel is called with the chosen
    // URLs.
    window.addFilesAction()->trigger();
    EXPECT_EQ(panelsOpened, 2);
    pendingPanel({file, folder});
    EXPECT_FALSE(vm->isFileImporterPresented());
    // The folder is noted as itself, not as the files found in it.
    EXPECT_EQ(vm->recentDocumentURLs(), (QList<QUrl>{file, folder}));
    spinUntil([&] { return batch().activity().importingCount == 0; });
    // One file chosen directly and two from the folder.
    EXPECT_EQ(batch().assetSets().size(), 3);
}

TEST_F(ContentViewImport, LaunchTaskImportsQueuedFilesOnceThenDirectly)
{
    make();
    const QUrl a = fileURL(image("a.png"));
    const QUrl b = fileURL(image("b.png"));
    const QUrl c = fileURL(image("c.png"));
    // No window exists yet, so the delegate has to keep both calls' files.
    delegate.openURLs({a});
    delegate.openURLs({b});
    makeWindow();
    // In place before the window is shown, since showing it starts the import being counted.
    QSignalSpy imports(&batch(), &Batch::lastImportChanged);
    showWindow();
    EXPECT_TRUE(delegate.pendingURLs().isEmpty());
    // An importingCount of zero is also what an import that hasn't begun looks like, so the wait
    // asks for the signal as well.
    spinUntil([&] { return batch().activity().importingCount == 0 && imports.size() == 1; });
    EXPECT_EQ(imports.size(), 1);
    EXPECT_EQ(batch().assetSets().size(), 2);

    // Later files go straight in.
    delegate.openURLs({c});
    EXPECT_TRUE(delegate.pendingURLs().isEmpty());
    spinUntil([&] { return batch().activity().importingCount == 0 && imports.size() == 2; });
    EXPECT_EQ(batch().assetSets().size(), 3);

    // Without the window the handler keeps the files for the next one.
    window.reset();
    delegate.openURLs({a});
    EXPECT_EQ(delegate.pendingURLs(), QList<QUrl>{a});
}

// Enter on a folder goes into it; Open takes it, and Enter takes files.
TEST(OpenFilesDialog, EnterOnAFolderEntersItAndOpenTakesIt)
{
    ScratchDir dir;
    std::filesystem::create_directory(dir / "shoot");
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // dialog looks for it. Its content doesn't matter, as nothing is decoded here.
    std::ofstream(dir / "shoot" / "a.png") << "x";
    const QString shoot = QString::fromStdString((dir / "shoot").string());
    const struct {
        const char* name;
        QString typed;
        bool byKey;
        std::optional<QString> chosen; // absent: still open
    } cases[] = {
        {"Enter on a typed folder", shoot, true, std::nullopt},
        {"Open with a typed folder", shoot, false, shoot},
        {"Enter on a typed file", shoot + QStringLiteral("/a.png"), true, shoot + QStringLiteral("/a.png")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenFilesDialog dialog(nullptr);
        dialog.setDirectory(QString::fromStdString(dir.path().string()));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // This is the object name of the line edit in Qt's own file dialog; a native dialog would
        // have no such child.
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(edit);
        edit->setFocus();
        edit->setText(c.typed);
        // Lets the dialog react to the typed text before it is confirmed.
        QApplication::processEvents();
        if (c.byKey) {
            QTest::keyClick(edit, Qt::Key_Return);
        } else {
            auto* box = dialog.findChild<QDialogButtonBox*>();
            ASSERT_TRUE(box);
            box->button(QDialogButtonBox::Open)->click();
        }
        QApplication::processEvents();
        if (!c.chosen) {
            EXPECT_TRUE(dialog.isVisible());
            // Both sides are made canonical, so a symbolic link on the way to the scratch folder
            // makes no difference.
            EXPECT_EQ(QFileInfo(dialog.directory().absolutePath()).canonicalFilePath(),
                      QFileInfo(shoot).canonicalFilePath());
            EXPECT_TRUE(dialog.chosen().isEmpty());
        } else {
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.chosen(), QList<QUrl>{QUrl::fromLocalFile(*c.chosen)});
        }
    }
}

// The window opens where it was closed, and back on a screen when the place
// it was closed at is no longer shown.
TEST_F(ContentViewImport, TheWindowReopensWhereItClosed)
{
    make();
    makeWindow();
    showWindow();
    const QRect screen = window->screen()->availableGeometry();
    // Small odd offsets and a size just above the minimum make it unlikely that a default
    // placement matches by chance.
    const QRect placed(screen.topLeft() + QPoint(7, 9),
                       QSize(ContentView::minimumWidth + 13, ContentView::minimumHeight + 11));
    window->setGeometry(placed);
    settle();
    // The first window is closed and destroyed before the second is made, so the geometry has to
    // come from what was stored.
    window->close();
    window.reset();
    makeWindow();
    showWindow();
    EXPECT_EQ(window->geometry(), placed);
}

TEST(WindowPlacement, TextAndScreens)
{
    const WindowPlacement placed{QRect(40, 30, 900, 600), true};
    EXPECT_EQ(WindowPlacement::fromText(placed.text()), placed);
    // The text is x, y, width and height, with an optional word for a maximized window; without it
    // the flag is false.
    EXPECT_EQ(WindowPlacement::fromText(QStringLiteral("40 30 900 600")),
              (WindowPlacement{QRect(40, 30, 900, 600), false}));
    // In turn: empty, too few numbers, not a number, no width, an unknown word, and something
    // after the word.
    for (const char* bad : {"", "1 2 3", "1 2 3 x", "1 2 0 5", "1 2 3 4 full", "1 2 3 4 maximized 5"})
        EXPECT_FALSE(WindowPlacement::fromText(QString::fromLatin1(bad))) << bad;

    // Side by side, the screens cover x from 0 up to 3200.
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    // A window stays put while enough of it can be seen. At x 1850 it has 70 pixels on the first
    // screen and the other 830 on the second, so it is kept. At x 3400 it lies past both, and at y
    // 1060 only 20 pixels remain above the bottom edge, so both go to the first screen's corner
    // with their size unchanged. Only a window larger than that screen is cut down, here from 2400
    // by 1400 to 1920 by 1080.
    const struct {
        const char* name;
        QRect geometry;
        QRect expected;
    } cases[] = {
        {"on the first screen", QRect(40, 30, 900, 600), QRect(40, 30, 900, 600)},
        {"on the second screen", QRect(2000, 100, 900, 600), QRect(2000, 100, 900, 600)},
        {"mostly off the right edge", QRect(1850, 100, 900, 600), QRect(1850, 100, 900, 600)},
        {"a screen that went", QRect(3400, 100, 900, 600), QRect(0, 0, 900, 600)},
        {"above every screen", QRect(40, -700, 900, 600), QRect(0, 0, 900, 600)},
        {"title under the bottom edge", QRect(40, 1060, 900, 600), QRect(0, 0, 900, 600)},
        {"larger than the screen it falls back to", QRect(-5000, 0, 2400, 1400), QRect(0, 0, 1920, 1080)},
    };
    for (const auto& c : cases)
        EXPECT_EQ((WindowPlacement{c.geometry, false}.onScreens(screens)), c.expected) << c.name;
}

} // namespace
