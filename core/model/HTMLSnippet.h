// SPDX-License-Identifier: MIT
#pragma once

#include "model/OutputFormat.h"
#include "model/SnippetOutput.h"

#include <QList>
#include <QString>

#include <map>
#include <optional>

// The HTML that references an item's files: one img element when all files
// share a format, else a picture element with one source per further
// format. Pure; reads file names only.
namespace HTMLSnippet {

// None for an empty list, else the markup (no final line feed).
std::optional<QString> make(const QList<SnippetOutput>& outputs, const QString& alternativeText);

// Each present format's outputs, in input order.
std::map<OutputFormat, QList<SnippetOutput>> groupByFormat(const QList<SnippetOutput>& outputs);

// A srcset of one format's outputs (non-empty), smallest scale first with
// pixel-density descriptors; a single output gives its bare file name.
QString srcset(const QList<SnippetOutput>& outputs);

// One img element (no closing slash) for one format's outputs (non-empty).
QString imgTag(const QList<SnippetOutput>& outputs, const QString& alternativeText);

// "&", "<", ">", '"' and "'" as entities, in that order.
QString htmlEscaped(const QString& text);

} // namespace HTMLSnippet
