// SPDX-License-Identifier: MIT
#include "FlushLayouts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// One template makes both kinds of box layout, so the margins and spacing are handled alike.
// Without a parent, the caller must place the layout in another one or delete it.
template <typename Layout> Layout* flush(QWidget* parent, int spacing)
{
    auto* layout = new Layout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

QHBoxLayout* flushRow(QWidget* parent, int spacing)
{
    return flush<QHBoxLayout>(parent, spacing);
}

QVBoxLayout* flushColumn(QWidget* parent, int spacing)
{
    return flush<QVBoxLayout>(parent, spacing);
}
