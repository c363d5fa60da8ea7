// SPDX-License-Identifier: MIT
#pragma once

#include "model/OutputFormat.h"
#include "model/OutputScale.h"

#include <QUrl>
#include <QtGlobal>

#include <optional>

// One file an HTML snippet references; only the URL's last path component
// is used.
struct SnippetOutput {
    QUrl url; // planned or written
    OutputFormat format;
    OutputScale scale;
    std::optional<qint64> pixelWidth;
    std::optional<qint64> pixelHeight;

    bool operator==(const SnippetOutput&) const = default;
};
