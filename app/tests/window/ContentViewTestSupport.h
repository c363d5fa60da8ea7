// SPDX-License-Identifier: MIT
#pragma once

#include "AppTestSupport.h"

#include "AppDelegate.h"
#include "ContentView.h"
#include "FileManagerReveal.h"
#include "FocusedValues.h"
#include "ReduceMotion.h"
#include "StatusBarView.h"

#include <QToolBar>

#include <QApplication>
#include <QMimeData>
#include <QTest>

namespace dorvtest {

// Data as another program offers it: the bytes of each format as sent.
// (An in-process QMimeData rewrites a URI list into URLs and back.)
class RawMimeData final : public QMimeData {
public:
    RawMimeData(std::initializer_list<std::pair<QString, QByteArray>> entries)
    {
        for (const auto& [format, bytes] : entries)
            entries_.append({format, bytes});
    }
    QStringList formats() const override
    {
        QStringList names;
        for (const auto& entry : entries_)
            names.append(entry.first);
        return names;
    }
    bool hasFormat(const QString& format) const override { return formats().contains(format); }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override
    {
        for (const auto& entry : entries_) {
            if (entry.first == format)
                return entry.second;
        }
        return {};
    }

private:
    QList<std::pair<QString, QByteArray>> entries_;
};

// A main window over the fixture's view model: a real session driven by the
// fake runner, an open panel that answers as the test says, a notice time
// the test chooses and motion reduced unless asked otherwise.
class ContentViewFixture : public ViewModelFixture {
public:
    void TearDown() override
    {
        window.reset();
        ViewModelFixture::TearDown();
    }

    ContentView& makeWindow(OutputPlan plan = singlePlan(),
                            std::chrono::milliseconds noticeDuration = std::chrono::milliseconds(6000))
    {
        if (!vm)
            make(std::move(plan));
        ContentView::Environment environment;
        environment.reduceMotion = &reduceMotion;
        environment.noticeDuration = noticeDuration;
        environment.makeBrowser = makeBrowser;
        if (reveal)
            environment.reveal = reveal;
        environment.openPanel = [this](QWidget*, std::function<void(const QList<QUrl>&)> done) {
            ++panelsOpened;
            if (panelAnswer)
                done(*panelAnswer);
            else
                pendingPanel = std::move(done);
        };
        window = std::make_unique<ContentView>(
            *vm, delegate, focused, [this] { ++settingsOpened; }, std::move(environment));
        return *window;
    }

    // Shown, active and redrawn.
    ContentView& showWindow()
    {
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        settle();
        return *window;
    }

    // Lets queued redraws and launch tasks run.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
    }

    void press(int key, bool repeat = false)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::simulateEvent(target, true, key, Qt::NoModifier, QString(), repeat);
        QTest::simulateEvent(target, false, key, Qt::NoModifier, QString(), repeat);
        settle();
    }

    // Imports `names` and stages every output.
    void importAndStage(const QList<std::string>& names)
    {
        QList<QUrl> urls;
        for (const std::string& name : names)
            urls.append(fileURL(image(name)));
        importAndWait(urls);
        completeRun();
        settle();
    }

    ReduceMotion reduceMotion{true, nullptr};
    AppDelegate delegate;
    FocusedValues focused;
    std::unique_ptr<ContentView> window;
    int settingsOpened = 0;
    int panelsOpened = 0;
    std::optional<QList<QUrl>> panelAnswer;
    std::function<void(const QList<QUrl>&)> pendingPanel;
    // The browser slot's content; the window's file browser when empty.
    ContentView::SlotFactory makeBrowser;

    // The window's file manager; over the session bus when null.
    std::shared_ptr<FileManagerReveal> reveal;
};

} // namespace dorvtest
