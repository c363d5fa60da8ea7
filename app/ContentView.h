// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QMainWindow>
#include <QUrl>

#include <functional>

class AppDelegate;
class BatchViewModel;
class FocusedValues;

// The main window: where files enter the session and where the menu
// commands find the window's view model. Its content area is a stand-in
// that names the plan until the browser is built.
class ContentView final : public QMainWindow {
    Q_OBJECT

public:
    // `openSettings` opens the Settings window or brings it forward.
    ContentView(BatchViewModel& viewModel, AppDelegate& delegate, FocusedValues& focused,
                std::function<void()> openSettings, QWidget* parent = nullptr);

    // Files the system asked the app to open: noted as recent documents,
    // then one import; an empty list does nothing.
    void importOpenedURLs(const QList<QUrl>& urls);
    // The launch task: the delegate's open-file handler becomes this
    // window's import, and the files queued so far arrive as one import.
    void installOpenURLHandler();
    // The window's Paste: the clipboard's files as one import.
    void pasteFileURLs();

protected:
    void showEvent(QShowEvent* event) override;

private:
    BatchViewModel& viewModel_;
    AppDelegate& delegate_;
    std::function<void()> openSettings_;
};
