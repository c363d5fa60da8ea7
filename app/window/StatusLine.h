// SPDX-License-Identifier: MIT
#pragma once

#include "model/BatchActivity.h"
#include "model/BatchTotals.h"

#include <QString>

#include <optional>

class BatchViewModel;

// What the status bar shows, a pure function of where the session stands:
// one line (the staging progress, the totals of what was staged and
// written, or the plan) and the actions under it. `StatusBarView` lays it
// out and animates its changes.
struct StatusLine {
    // The one main action or word, the first whose condition holds.
    enum class MainAction { none, cancelEncoding, writing, importing, resume, convert };

    // What the bar reads of the session and the view model.
    struct Session {
        bool empty = true;
        bool staging = false;    // Batch::isStaging
        bool processing = false; // Batch::isProcessing
        BatchActivity activity = {};
        bool canConvert = false;
        bool canRetryFailed = false;
        BatchTotals totals = {};
        // BatchViewModel::stagingProgress
        qsizetype finished = 0;
        qsizetype total = 0;
        QString planSummary = {};
        bool instantConvert = false;

        static Session of(const BatchViewModel& viewModel);
    };

    struct Totals {
        QString counts; // "3 files", "1 image → 2 files"
        QString originalBytes;
        QString outputBytes;
        QString saving; // "saved 75%"
        bool operator==(const Totals&) const = default;
    };

    // "Converting 1 of 3…" as the whole line, or "1 of 3" ahead of the
    // totals while the session is busy. The spinner turns beside it.
    std::optional<QString> progress = std::nullopt;
    std::optional<Totals> totals = std::nullopt;
    std::optional<QString> plan = std::nullopt;
    bool instant = false; // after the plan
    bool retry = false;
    MainAction mainAction = MainAction::none;

    static StatusLine of(const Session& session);

    bool showsLine() const { return progress || totals || plan; }
    // The long form of the progress: the two forms are different texts,
    // not one number changing.
    bool showsProgressAlone() const { return progress && !totals; }
    bool operator==(const StatusLine&) const = default;
};
