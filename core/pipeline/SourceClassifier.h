// SPDX-License-Identifier: MIT
#pragma once

#include "model/SourceImage.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

// Inspects and classifies source files. Stateless apart from the set of
// animatable types, built once on first use.
namespace SourceClassifier {

// The file's byte size, kind, first image's pixel size and frame count
// under a new id. Never fails: what cannot be learnt becomes kind
// `unsupported`, size 0 or an absent pixel size.
SourceImage inspect(const QUrl& url);

// The kind of a file of type `typeIdentifier` holding `count` images.
SourceKind classify(const std::optional<QString>& typeIdentifier, qint64 count);

// GIF, WebP, PNG, HEIC and HEIF sequence types.
const QSet<QString>& animatableTypes();

} // namespace SourceClassifier
