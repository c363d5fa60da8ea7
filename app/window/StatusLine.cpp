// SPDX-License-Identifier: MIT
#include "StatusLine.h"

#include "BatchViewModel.h"
#include "ByteCountText.h"

#include "session/Batch.h"

#include <QLocale>

namespace {

// Turns the state of the batch and the view model into the status bar's texts and its main action,
// in two steps. `Session::of` first copies what is needed into a plain value; `StatusLine::of`
// then derives everything from that value and the default locale, so its rules can be exercised
// with a hand-filled `Session`. Totals take precedence over the plan. The main action is chosen
// separately from the line, by its own order of checks.
QString counted(qint64 n, const QString& noun)
{
    return QLocale().toString(n) + QLatin1Char(' ') + noun + (n == 1 ? QString() : QStringLiteral("s"));
}

StatusLine::MainAction mainActionOf(const StatusLine::Session& session)
{
    using MainAction = StatusLine::MainAction;
    // The order of these checks is the priority, since several can hold at once: a session that is
    // staging and could also convert gets `cancelEncoding`.
    if (session.staging)
        return MainAction::cancelEncoding;
    if (session.activity.isWriting)
        return MainAction::writing;
    if (session.activity.importingCount >= 1)
        return MainAction::importing;
    if (session.activity.isPaused)
        return MainAction::resume;
    if (session.canConvert)
        return MainAction::convert;
    return MainAction::none;
}

} // namespace

StatusLine::Session StatusLine::Session::of(const BatchViewModel& viewModel)
{
    const Batch& batch = viewModel.batch();
    const auto [finished, total] = viewModel.stagingProgress();
    return Session{.empty = batch.assetSets().isEmpty(),
                   .staging = batch.isStaging(),
                   .processing = batch.isProcessing(),
                   .activity = batch.activity(),
                   .canConvert = batch.canConvert(),
                   .canRetryFailed = batch.canRetryFailed(),
                   .totals = batch.totals(),
                   .finished = finished,
                   .total = total,
                   .planSummary = batch.planSummary(),
                   .instantConvert = viewModel.instantConvert()};
}

StatusLine StatusLine::of(const Session& session)
{
    const BatchTotals& totals = session.totals;
    // Being paused does not count as busy by itself.
    const bool busy = session.processing || session.activity.isWriting || session.activity.importingCount >= 1;
    // One output is enough for the totals to replace both the plan and the long progress text.
    const bool showTotals = totals.outputCount >= 1;
    const bool showPlan = !showTotals && !session.empty && !busy;
    const QLocale locale;
    const QString finished = locale.toString(session.finished);
    const QString total = locale.toString(session.total);

    StatusLine line;
    if (showTotals) {
        // Sources are named only when they are fewer than the outputs: 1 source and 2 outputs give
        // "1 image → 2 files", while 3 and 3 give just "3 files".
        line.totals =
            Totals{.counts = totals.sourceCount < totals.outputCount
                                 ? counted(totals.sourceCount, QStringLiteral("image")) + QStringLiteral(" → ") +
                                       counted(totals.outputCount, QStringLiteral("file"))
                                 : counted(totals.outputCount, QStringLiteral("file")),
                   .originalBytes = ByteCountText::format(totals.originalBytes),
                   .outputBytes = ByteCountText::format(totals.outputBytes),
                   .saving = QStringLiteral("saved ") +
                             ByteCountText::savingPercent(totals.originalBytes, totals.outputBytes)};
        // The short form, since the totals follow it on the same line.
        if (busy)
            line.progress = QStringLiteral("%1 of %2").arg(finished, total);
    } else if (!session.empty && busy) {
        line.progress = QStringLiteral("Converting %1 of %2…").arg(finished, total);
    }
    if (showPlan) {
        line.plan = session.planSummary;
        line.instant = session.instantConvert;
    }
    // Independent of the main action, so Retry Failed can stand beside any of them.
    line.retry = session.canRetryFailed;
    line.mainAction = mainActionOf(session);
    return line;
}
