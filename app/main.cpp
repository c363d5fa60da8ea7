// SPDX-License-Identifier: MIT
#include "DorvApp.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dorv"));
    QApplication::setApplicationDisplayName(QStringLiteral("Dorv"));

    // The view model lives inside the application object's lifetime.
    DorvApp app;
    app.mainWindow().show();
    return QApplication::exec();
}
