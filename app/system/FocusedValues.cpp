// SPDX-License-Identifier: MIT
#include "FocusedValues.h"

#include "BatchViewModel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWindow>

// Tracks which window counts as key and hands out the published view model only while its window
// is that one. Focus changes and publishing both end in `changed`, upon which readers ask again.
// The pointers are QPointers, so a destroyed window or view model reads as null.
FocusedValues::FocusedValues(QObject* parent) : QObject(parent)
{
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &FocusedValues::followActiveWindow);
    keyWindow_ = QApplication::activeWindow();
}

void FocusedValues::followActiveWindow()
{
    QWidget* active = QApplication::activeWindow();
    // With a popup open there may be no active window at all; either way the window remembered
    // before it stays.
    const bool popup = active ? active->windowType() == Qt::Popup : QApplication::activePopupWidget() != nullptr;
    if (!popup)
        keyWindow_ = active;
    Q_EMIT changed();
}

QWidget* FocusedValues::keyWindow() const
{
    QWidget* active = QApplication::activeWindow();
    if (active ? active->windowType() == Qt::Popup : QApplication::activePopupWidget() != nullptr)
        return keyWindow_.data();
    return active;
}

BatchViewModel* FocusedValues::browser() const
{
    // Without the null test, a destroyed browser window would equal a null key window.
    if (!browserWindow_ || keyWindow() != browserWindow_.data())
        return nullptr;
    return browser_.data();
}

void FocusedValues::publishBrowser(QWidget* window, BatchViewModel* browser)
{
    browserWindow_ = window;
    browser_ = browser;
    Q_EMIT changed();
}
