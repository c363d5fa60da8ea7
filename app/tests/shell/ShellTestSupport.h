// SPDX-License-Identifier: MIT
#pragma once

#include "AppTestSupport.h"

#include "AppDelegate.h"
#include "ContentView.h"
#include "DorvApp.h"
#include "DorvCommands.h"
#include "FileManagerReveal.h"
#include "FocusedValues.h"
#include "ReduceMotion.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QTest>

namespace dorvtest {

// The whole app over a view model of the fixture: a real session driven by
// the fake runner, dialogs that answer as the test says, no session bus
// (reveals fall back to opening folders) and an event loop end that is
// only counted.
class ShellFixture : public ViewModelFixture {
public:
    void TearDown() override
    {
        app.reset();
        ViewModelFixture::TearDown();
    }

    // A view model whose session asks `registry` about automatic quality.
    BatchViewModel& makeWithRegistry(OutputPlan plan, EncoderRegistry registry)
    {
        vm = std::make_unique<BatchViewModel>(
            defaults.get(),
            [this, plan, registry](const OutputPlan&, const EncoderRegistry&) {
                return std::make_unique<Batch>(plan, runner, registry, dir / "staging",
                                               BatchPersistence(defaults.get()), std::chrono::milliseconds(0), access);
            },
            RecentDocuments(defaults.get()), dialogs, [this] { return modifiers; });
        return *vm;
    }

    DorvApp& makeApp(OutputPlan plan = singlePlan())
    {
        if (!vm)
            make(std::move(plan));
        DorvApp::Environment environment;
        environment.terminate = [this] { ++terminations; };
        environment.reveal =
            std::make_shared<FileManagerReveal>(QDBusConnection(QStringLiteral("dorv-test-no-bus")), nullptr);
        app = std::make_unique<DorvApp>(*vm, std::make_unique<ReduceMotion>(false, nullptr), std::move(environment));
        return *app;
    }

    // Shows `window` and waits until it is the key window.
    static bool makeKey(QWidget& window)
    {
        window.show();
        window.raise();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window) &&
               spinUntil([&] { return QApplication::activeWindow() == &window; });
    }

    bool showMain() { return makeKey(app->mainWindow()); }

    QAction& command(const char* title) const
    {
        QAction* action = app->commands().action(QString::fromUtf8(title));
        if (!action)
            ADD_FAILURE() << "no command " << title;
        return *action;
    }

    std::unique_ptr<DorvApp> app;
    int terminations = 0;
};

} // namespace dorvtest
