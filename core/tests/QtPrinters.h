// SPDX-License-Identifier: MIT
#pragma once

// Readable gtest failure messages for the Qt value types of the core.

#include <QString>
#include <QUrl>
#include <QUuid>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QUrl& url, std::ostream* os)
{
    *os << url.toString().toStdString();
}
inline void PrintTo(const QUuid& id, std::ostream* os)
{
    *os << id.toString().toStdString();
}
