// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

class BatchViewModel;
class QMainWindow;
class ReduceMotion;

// The application: the one view model for the life of the process and the
// main window. Made after the QApplication and destroyed before it.
class DorvApp {
public:
    DorvApp();
    // Over a view model made elsewhere (tests, screenshots).
    explicit DorvApp(std::unique_ptr<BatchViewModel> viewModel, std::unique_ptr<ReduceMotion> reduceMotion);
    ~DorvApp();

    BatchViewModel& viewModel() const { return *viewModel_; }
    const ReduceMotion& reduceMotion() const { return *reduceMotion_; }
    QMainWindow& mainWindow() const { return *mainWindow_; }

private:
    void makeMainWindow();

    std::unique_ptr<ReduceMotion> reduceMotion_;
    std::unique_ptr<BatchViewModel> viewModel_;
    // Destroyed before the view model it shows.
    std::unique_ptr<QMainWindow> mainWindow_;
};
