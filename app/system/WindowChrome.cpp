// SPDX-License-Identifier: MIT
#include "WindowChrome.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTimer>
#include <QToolBar>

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

int WindowChrome::widthForTitle(const QString& title, const QFont& font)
{
    // Title bars draw in a bold face of about the application's size, with
    // the window's icon and buttons beside it.
    QFont bold(font);
    bold.setBold(true);
    constexpr int buttonsAndMargins = 160;
    return QFontMetrics(bold).horizontalAdvance(title) + buttonsAndMargins;
}

void WindowChrome::makeRoomForTitle(QMessageBox& box)
{
    // A message box fixes its own size from its layout, so the room is a
    // spacer across the layout's last row.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    grid->addItem(
        new QSpacerItem(widthForTitle(box.windowTitle(), box.font()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
        grid->rowCount(), 0, 1, grid->columnCount());
}
