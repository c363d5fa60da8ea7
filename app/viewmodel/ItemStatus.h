// SPDX-License-Identifier: MIT
#pragma once

#include "model/AssetSet.h"
#include "model/Output.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The short texts that describe an item and its outputs to the user, derived
// afresh from the outputs' states on every call.

// "Queued", "Encoding", "Ready", "Writing", "Converted", "Cleanup failed" or
// "Failed".
QString statusText(const Output& output);

// "Unsupported image" for a rejected item; else "<count> <word>" parts in the
// fixed word order, lower case, joined with ", "; empty without outputs.
QString statusSummary(const AssetSet& item);

// The summary, then ". " and the failure messages when there are any.
QString statusDescription(const AssetSet& item);

// Outputs that failed, or were written but could not remove their original.
QList<Output> failedOutputs(const AssetSet& item);

// The messages of the failed outputs joined with "; "; none without one.
std::optional<QString> failureMessages(const AssetSet& item);

// Outputs with a real encoded result: staged, writing, written (also when
// the original still awaits removal), or failed with the staged bytes kept.
QList<Output> producedOutputs(const AssetSet& item);

// The written files, in plan order.
QList<QUrl> writtenURLs(const AssetSet& item);
