// SPDX-License-Identifier: MIT
#include "DorvApp.h"

#include "BatchViewModel.h"
#include "DesignTokens.h"
#include "ReduceMotion.h"

#include "session/Batch.h"

#include <QLabel>
#include <QMainWindow>

// Owns the view model, the reduce-motion object and the main window, and builds the window as soon
// as the other two are stored. The window's label shows the batch's plan and is refreshed by the
// batch's signal.
DorvApp::DorvApp() : DorvApp(std::make_unique<BatchViewModel>(), std::make_unique<ReduceMotion>()) {}

DorvApp::DorvApp(std::unique_ptr<BatchViewModel> viewModel, std::unique_ptr<ReduceMotion> reduceMotion)
    : reduceMotion_(std::move(reduceMotion)), viewModel_(std::move(viewModel))
{
    // Reads the view model at once, so it must be stored by now and must not be null.
    makeMainWindow();
}

// Defined here because unique_ptr needs the complete types to delete them, and the header only
// declares them.
DorvApp::~DorvApp() = default;

void DorvApp::makeMainWindow()
{
    mainWindow_ = std::make_unique<QMainWindow>();
    mainWindow_->setWindowTitle(QStringLiteral("Dorv"));
    mainWindow_->resize(900, 600);

    // Stands in for the window's content until the browser is built: the
    // plan the session would apply.
    auto* placeholder = new QLabel;
    placeholder->setTextFormat(Qt::PlainText);
    placeholder->setAlignment(Qt::AlignCenter);
    QPalette palette = placeholder->palette();
    palette.setColor(QPalette::WindowText, DesignTokens::secondaryColor(palette));
    placeholder->setPalette(palette);
    Batch& batch = viewModel_->batch();
    placeholder->setText(batch.planSummary());
    QObject::connect(&batch, &Batch::outputPlanChanged, placeholder,
                     [placeholder, &batch] { placeholder->setText(batch.planSummary()); });
    // The window takes ownership of the label, which was made without a parent.
    mainWindow_->setCentralWidget(placeholder);
}
