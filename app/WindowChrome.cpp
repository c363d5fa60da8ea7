// SPDX-License-Identifier: MIT
#include "WindowChrome.h"

#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <QToolBar>

// Locks the toolbars of the main window around this zero-size widget through configure(), which
// runs from a queued timer after construction and again on each parent change.
WindowChrome::WindowChrome(QWidget* parent) : QWidget(parent)
{
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    QTimer::singleShot(0, this, [this] { configure(this); });
}

void WindowChrome::configure(QWidget* view)
{
    if (!view || view->isWindow())
        return;
    auto* window = qobject_cast<QMainWindow*>(view->window());
    if (!window)
        return;
    // Direct children only: a toolbar nested deeper in the window's content keeps its own
    // settings.
    for (QToolBar* toolBar : window->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
        toolBar->setMovable(false);
        toolBar->setFloatable(false);
        // The main window's menu would offer to hide the toolbar.
        toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    }
}

bool WindowChrome::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        configure(this);
    return QWidget::event(event);
}
