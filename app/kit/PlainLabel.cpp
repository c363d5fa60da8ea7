// SPDX-License-Identifier: MIT
#include "PlainLabel.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>

// Makes labels whose text format is fixed to plain text, where QLabel would otherwise guess at
// markup. The styled overload builds on the plain one.
QLabel* plainLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color)
{
    QLabel* label = plainLabel(text);
    label->setFont(font);
    // Changing a copy of the label's palette leaves its other colours alone.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}
