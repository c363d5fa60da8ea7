// SPDX-License-Identifier: MIT
#include "AppTestSupport.h"

#include "WidgetDialogs.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace {

using namespace dorvtest;
using Quit = ViewModelFixture;

// Checks when quitting has to ask and what each answer leads to, first as a decision over session
// states with fake dialogs, then on the real message boxes. In the first part a case arranges a
// session, shouldTerminate decides, and Asks says which alert had to come up. The real alerts
// block their caller until they are closed, so whenModal must be called before one is opened; its
// timer then fires while the alert is up and presses the key or button.
enum class Asks { nothing, discard, writing };

TEST_F(Quit, DecisionOverSessionStates)
{
    struct Case {
        const char* name;
        std::function<void(Quit&)> arrange;
        Asks asks;
    };
    // Leaves the named images staged: imported, encoded, but not written. Cases that need a later
    // state start from here.
    auto stagedImport = [](Quit& t, std::initializer_list<const char*> names) {
        QList<QUrl> urls;
        for (const char* name : names)
            urls.append(fileURL(t.image(name)));
        t.importAndWait(urls);
        t.completeRun();
    };
    // The rule behind the table: work that would be lost asks for a discard, a write in progress
    // refuses to quit, and a list that is empty, fully written or only rejected has nothing to
    // lose.
    const Case cases[] = {
        {"empty list", [](Quit&) {}, Asks::nothing},
        {"importing", [](Quit& t) { t.batch().importURLs({fileURL(t.image("a.png"))}, ImportBehavior::stageOnly); },
         Asks::discard},
        {"pending", [](Quit& t) { t.importAndWait({fileURL(t.image("a.png"))}); }, Asks::discard},
        {"staged", [&](Quit& t) { stagedImport(t, {"a.png"}); }, Asks::discard},
        {"staged while paused",
         [](Quit& t) {
             // Two images, so that completing one job leaves one item staged and the other still
             // waiting when encoding is cancelled.
             t.importAndWait({fileURL(t.image("a.png")), fileURL(t.image("b.png"))});
             t.completeJob(t.runner->runs.last().jobs.at(0));
             spinUntil([&] {
                 // Searches the whole list, because the first job need not belong to the first
                 // item.
                 for (const AssetSet& set : t.batch().assetSets())
                     if (set.outputs.at(0).isStaged())
                         return true;
                 return false;
             });
             t.batch().cancelEncoding();
             // Proves the state the case is about: paused, with nothing being processed. The
             // question must then come from the staged item alone.
             ASSERT_TRUE(t.batch().activity().isPaused);
             ASSERT_FALSE(t.batch().isProcessing());
         },
         Asks::discard},
        {"failed",
         [](Quit& t) {
             t.importAndWait({fileURL(t.image("a.png"))});
             FakeRunner::Run& run = t.runner->runs.last();
             const EncodeJob& job = run.jobs.at(0);
             // The failure is reported first and the stream closed after it; the wait below ends
             // once the session has taken in both and no longer counts as staging.
             run.sender.yield(
                 BatchEvent::outputFailed(job.id, job.specs.at(0).id, DorvError::encodeFailed(OutputFormat::jpeg)));
             run.sender.finish();
             spinUntil([&] { return !t.batch().isStaging(); });
         },
         Asks::discard},
        {"writing",
         [&](Quit& t) {
             stagedImport(t, {"a.png"});
             // Deliberately not followed by a wait, as the quit request has to arrive while the
             // write is still going on.
             t.batch().convertStaged();
             ASSERT_TRUE(t.batch().activity().isWriting);
         },
         Asks::writing},
        {"all written",
         [&](Quit& t) {
             stagedImport(t, {"a.png", "b.png"});
             t.convertAndWait();
         },
         Asks::nothing},
        {"only rejected",
         [](Quit& t) {
             t.addRejected("bad.png");
             ASSERT_EQ(t.batch().assetSets().size(), 1);
         },
         Asks::nothing},
    };
    for (const Case& c : cases) {
        // Both answers are tried for each state, which also shows that the answer has no effect
        // where no discard question is asked.
        for (bool discard : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (discard ? ", Quit and Discard" : ", Keep Dorv Open"));
            *dialogs = FakeDialogs();
            // Set after the dialogs have been reset for this round, since the reset also puts the
            // alert counters back to zero.
            dialogs->quitAndDiscard = discard;
            BatchViewModel& model = make(singlePlan(OutputFormat::jpeg));
            c.arrange(*this);
            const bool result = model.shouldTerminate();
            EXPECT_EQ(dialogs->discardAlerts, c.asks == Asks::discard ? 1 : 0);
            EXPECT_EQ(dialogs->writingAlerts, c.asks == Asks::writing ? 1 : 0);
            // Staged items with discard give true and without it false. During a write the result
            // is false for both answers, as that alert offers no way to quit.
            const bool expected = c.asks == Asks::nothing || (c.asks == Asks::discard && discard);
            EXPECT_EQ(result, expected);
            // Some cases leave an import or a write running. It has to end before the view model
            // is destroyed and the image folder removed, or it would work on files that are
            // vanishing.
            spinUntil([&] { return !batch().activity().isWriting && batch().activity().importingCount == 0; });
            vm.reset();
            // The next round creates images under the same names and should start from an empty
            // folder.
            std::filesystem::remove_all(dir / "images");
        }
    }
}

// A second quit request while the alert is open is refused at once.
TEST_F(Quit, SecondRequestWhileAskingIsRefused)
{
    BatchViewModel& model = make();
    importAndWait({fileURL(image("a.png"))});
    dialogs->quitAndDiscard = true;
    // Empty until the nested request has returned, so the comparison with false below also fails
    // if the hook never ran.
    std::optional<bool> nested;
    dialogs->duringAlert = [&] {
        if (!nested)
            nested = model.shouldTerminate();
    };
    EXPECT_TRUE(model.shouldTerminate());
    EXPECT_EQ(nested, false);
    // The nested request was refused without a second alert.
    EXPECT_EQ(dialogs->discardAlerts, 1);
}

// Acts on the modal window as soon as it is up; gives up after 10 s by
// closing it, so a broken alert fails instead of hanging.
void whenModal(std::function<void(QWidget*)> act)
{
    auto* poll = new QTimer;
    // Shared, because the timer's callback outlives this function and needs the clock on later
    // ticks.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(poll, &QTimer::timeout, [poll, started, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal) {
            // Stopped before act runs: act may process events, and another tick would then act on
            // the same window twice. The timer is released with deleteLater because this code runs
            // inside its own signal.
            poll->stop();
            poll->deleteLater();
            act(modal);
        } else if (started->elapsed() > 10000) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no modal window came up";
        }
    });
    // Ticks only while an event loop runs, which is the one the blocking alert starts.
    poll->start(10);
}

// Finds a button by its exact text among all descendants of the window, or returns null. A text
// with an added accelerator does not match.
QAbstractButton* button(QWidget* window, const QString& title)
{
    for (QAbstractButton* candidate : window->findChildren<QAbstractButton*>()) {
        if (candidate->text() == title)
            return candidate;
    }
    return nullptr;
}

TEST(QuitAlerts, ReturnAndEscapeKeepTheAppOpen)
{
    WidgetDialogs dialogs;
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QString message;
        // Capturing locals by reference works because confirmDiscard does not return until the
        // callback has closed the window.
        whenModal([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                message = box->text() + " | " + box->informativeText();
                EXPECT_TRUE(button(box, WidgetDialogs::keepOpenTitle));
                EXPECT_TRUE(button(box, WidgetDialogs::quitAndDiscardTitle));
            }
            // Sent even if the window is not a message box, so that it can still close; the
            // message then stays empty and the comparison below reports it.
            QTest::keyClick(modal, key);
        });
        EXPECT_FALSE(dialogs.confirmDiscard()) << key;
        EXPECT_EQ(message, "Discard this staged session? | The list and staged previews are temporary and won't "
                           "reopen next time. Files already converted stay on disk.");
    }

    // The counterpart to the loop above: only an explicit click on the discard button gives true.
    whenModal([](QWidget* modal) {
        QAbstractButton* quit = button(modal, WidgetDialogs::quitAndDiscardTitle);
        ASSERT_TRUE(quit);
        QTest::mouseClick(quit, Qt::LeftButton);
    });
    EXPECT_TRUE(dialogs.confirmDiscard());

    // The writing alert has one button and closes on Escape.
    whenModal([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), "Dorv is writing files");
        EXPECT_EQ(box->informativeText(), "Let the current conversion finish before quitting.");
        EXPECT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->buttons().at(0)->text(), "Keep Dorv Open");
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    // Gives no answer to check; that it returns at all shows that Escape closed the alert.
    dialogs.showWritingAlert();
}

// Desktops that add keyboard accelerators rewrite button texts ("&Quit and
// Discard"); the answer is the button, not what it reads.
TEST(QuitAlerts, QuitAndDiscardHoldsWithAnAcceleratorInItsText)
{
    WidgetDialogs dialogs;
    whenModal([](QWidget* modal) {
        // Looked up under the plain title first, since the lookup would no longer find it once the
        // text is changed.
        QAbstractButton* quit = button(modal, WidgetDialogs::quitAndDiscardTitle);
        ASSERT_TRUE(quit);
        quit->setText(QStringLiteral("&Quit and Discard"));
        QTest::mouseClick(quit, Qt::LeftButton);
    });
    // An answer derived from comparing the clicked button's text with the title would come out
    // false here.
    EXPECT_TRUE(dialogs.confirmDiscard());
}

TEST(QuitAlerts, AccessChooser)
{
    // The dialog is built but not run, so it can be inspected directly without whenModal.
    const auto chooser = WidgetDialogs::makeAccessDialog(QUrl::fromLocalFile(QDir::tempPath()));
    EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
    // The message is looked up among the dialog's child widgets, which calls for Qt's own dialog
    // and not the desktop's.
    EXPECT_TRUE(chooser->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(chooser->labelText(QFileDialog::Accept), "Grant Access");
    // Compared in canonical form because the temporary folder may be reached through a symbolic
    // link and so be spelled in two ways.
    EXPECT_EQ(QDir(chooser->directory()).canonicalPath(), QDir(QDir::tempPath()).canonicalPath());
    bool hasMessage = false;
    for (QLabel* label : chooser->findChildren<QLabel*>()) {
        if (label->text() == "Dorv needs your permission to save converted files into this folder.") {
            hasMessage = true;
            // Plain text keeps Qt from guessing whether the message is markup.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    EXPECT_TRUE(hasMessage);
}

} // namespace
