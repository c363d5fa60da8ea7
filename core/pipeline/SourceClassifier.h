// SPDX-License-Identifier: MIT
#pragma once

#include "model/SourceImage.h"
#include "pipeline/PixelBudget.h"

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
// Headers are read without the rest of the file, except for the types whose
// headers need it whole (GIF, WebP, PSD, BMP, ICO, TGA, PAM), which are read only within
// `budget` (this machine's unless given): a file beyond it inspects with no
// pixel size and fails from the budget when it is decoded. An animation of
// more frames than can be read is `animated` with all its frames counted and
// no pixel size; decoding it fails with tooManyFrames.
SourceImage inspect(const QUrl& url);
SourceImage inspect(const QUrl& url, const PixelBudget& budget);

// The kind of a file of type `typeIdentifier` holding `count` images; a
// type the platform knows but cannot read is `unsupported`.
SourceKind classify(const std::optional<QString>& typeIdentifier, qint64 count);

// GIF, WebP, PNG, HEIC and HEIF sequence types.
const QSet<QString>& animatableTypes();

} // namespace SourceClassifier
