// SPDX-License-Identifier: MIT
#include "session/Batch.h"

#include "persistence/EncodeSettings.h"

#include <QTimer>

#include <algorithm>

namespace {

// Applies edits to the output plan and brings the batch in line with them. An edit changes the
// plan, notifies observers and saves it; if the outputs or preset then differ, unwritten outputs
// are rebuilt and staging is scheduled again, while suffix and destination edits just refresh
// planned URLs. Edits that arrive during writing are queued instead. A restartable timer lets a
// burst of edits end in a single staging run.
constexpr double fallbackQuality = 0.82;

const QString overwriteFellBackMessage =
    QStringLiteral("Multiple outputs can't overwrite one input. The destination was changed to Alongside.");
const QString overwriteUnavailableMessage =
    QStringLiteral("Overwrite is unavailable while the Output Plan creates multiple files.");

// A copy of `plan` with other outputs and preset id; everything else kept.
OutputPlan withOutputs(const OutputPlan& plan, QList<OutputDefinition> outputs, std::optional<QString> presetID)
{
    OutputPlan edited(std::move(outputs), plan.filenameSuffix(), plan.destination(), std::move(presetID),
                      plan.rememberedMaxDimension());
    // Set again after construction, so the copy ends with the source plan's value whatever the
    // constructor made of it.
    edited.setRememberedMaxDimension(plan.rememberedMaxDimension());
    return edited;
}

// The definition id is fixed, so moving from one single-output plan to another keeps it, and
// replan counts an output already written under that id as covered.
OutputDefinition singleOutput(OutputFormat format, double quality, bool autoOptimize, std::optional<qint64> limit)
{
    return OutputDefinition{QStringLiteral("single"), format,   quality, autoOptimize, limit,
                            OutputScale::full(),      QString()};
}

// Keeps a limit within 16 to 30000: 10 becomes 16 and 50000 becomes 30000.
qint64 clampedLimit(qint64 limit)
{
    return std::min<qint64>(30000, std::max<qint64>(16, limit));
}

// Suffix and destination affect where a file goes, not its content, so staged files survive them.
// Any other kind of change counts as an encoding change, including kinds added later.
bool isEncodingChange(const OutputPlan::Change& change)
{
    return !std::holds_alternative<OutputPlan::Change::SetFilenameSuffix>(change.value) &&
           !std::holds_alternative<OutputPlan::Change::SetDestination>(change.value);
}

} // namespace

void Batch::apply(const OutputPlan::Change& change)
{
    if (activity_.isWriting) {
        pendingPlanChanges_.append(change);
        return;
    }
    setOverwriteRequest(std::nullopt);

    // Must be a copy: the lambdas below assign outputPlan_, while the carried-over values and the
    // final comparison need the plan as it was.
    const OutputPlan before = outputPlan_;
    const QList<OutputDefinition>& outputs = before.outputs();
    const std::optional<OutputDefinition> first =
        outputs.isEmpty() ? std::nullopt : std::optional<OutputDefinition>(outputs.first());
    const double firstQuality = first ? first->quality : fallbackQuality;
    const bool firstAuto = first ? first->autoOptimize : false;
    const std::optional<qint64> firstLimit = first ? first->maxDimension : std::nullopt;

    // Each edit changes the plan in place and notifies, whatever it changed.
    auto replace = [this](OutputPlan plan) {
        outputPlan_ = std::move(plan);
        Q_EMIT outputPlanChanged();
    };
    // One notification per output for the edits that touch every output.
    auto editEach = [this](auto edit) {
        // Each step publishes a plan with one more output edited: with three outputs, observers
        // see three plans, and only the last has all the edits. A plan without outputs sends
        // nothing.
        QList<OutputDefinition> edited = outputPlan_.outputs();
        for (OutputDefinition& definition : edited) {
            edit(definition);
            outputPlan_ = withOutputs(outputPlan_, edited, outputPlan_.presetID());
            Q_EMIT outputPlanChanged();
        }
    };
    bool checkFallBack = false;

    const auto& value = change.value;
    if (const auto* c = std::get_if<OutputPlan::Change::ReplaceOutputs>(&value)) {
        // An empty replacement leaves before the plan is touched or saved.
        if (c->outputs.isEmpty())
            return;
        replace(withOutputs(before, c->outputs, before.presetID()));
        checkFallBack = true;
    } else if (const auto* c = std::get_if<OutputPlan::Change::SetPreset>(&value)) {
        if (c->preset) {
            // Quality and size limit come from the plan's first output. Automatic quality is not
            // an argument of definitions(), so it is copied over separately.
            QList<OutputDefinition> made = OutputPlan::definitions(*c->preset, firstQuality, firstLimit);
            for (OutputDefinition& definition : made)
                definition.autoOptimize = firstAuto;
            replace(withOutputs(before, std::move(made), c->preset->id));
        } else {
            // The first output's values carry over, automatic quality too.
            const OutputFormat format = first ? first->format : OutputFormat(OutputFormat::avif);
            replace(withOutputs(before, {singleOutput(format, firstQuality, firstAuto, firstLimit)}, std::nullopt));
        }
        checkFallBack = true;
    } else if (const auto* c = std::get_if<OutputPlan::Change::SetFormat>(&value)) {
        // Choosing a format leaves a preset: its outputs collapse into one that has the new format
        // and the first output's other values. Without a preset, every output changes format in
        // place.
        if (before.presetID())
            replace(withOutputs(before, {singleOutput(c->format, firstQuality, firstAuto, firstLimit)}, std::nullopt));
        else
            editEach([&](OutputDefinition& d) { d.format = c->format; });
    } else if (const auto* c = std::get_if<OutputPlan::Change::SetQuality>(&value)) {
        // Quality stays within 0.1 to 1.0, so 0.05 is stored as 0.1.
        const double quality = std::min(1.0, std::max(0.1, c->quality));
        editEach([&](OutputDefinition& d) { d.quality = quality; });
    } else if (const auto* c = std::get_if<OutputPlan::Change::SetAutoOptimize>(&value)) {
        editEach([&](OutputDefinition& d) { d.autoOptimize = c->autoOptimize; });
    } else if (const auto* c = std::get_if<OutputPlan::Change::SetMaxDimension>(&value)) {
        if (c->maxDimension) {
            const qint64 limit = clampedLimit(*c->maxDimension);
            editEach([&](OutputDefinition& d) { d.maxDimension = limit; });
            // Remembered so that resizing can be switched off and on again: set 2000, disable,
            // enable, and the outputs are back at 2000. Clearing the limit leaves the remembered
            // size alone.
            outputPlan_.setRememberedMaxDimension(limit);
            Q_EMIT outputPlanChanged();
        } else {
            editEach([](OutputDefinition& d) { d.maxDimension.reset(); });
        }
    } else if (const auto* c = std::get_if<OutputPlan::Change::SetResizeEnabled>(&value)) {
        // The remembered size may come from the settings as stored, outside
        // the range; the outputs get it clamped, as the stored plan has it.
        const std::optional<qint64> limit =
            c->enabled ? std::optional<qint64>(clampedLimit(before.rememberedMaxDimension())) : std::nullopt;
        editEach([&](OutputDefinition& d) { d.maxDimension = limit; });
    } else if (const auto* c = std::get_if<OutputPlan::Change::SetFilenameSuffix>(&value)) {
        OutputPlan edited(before.outputs(), EncodeSettings::sanitizeSuffix(c->suffix), before.destination(),
                          before.presetID(), before.rememberedMaxDimension());
        edited.setRememberedMaxDimension(before.rememberedMaxDimension());
        replace(std::move(edited));
    } else if (const auto* c = std::get_if<OutputPlan::Change::SetDestination>(&value)) {
        // Refused before anything is changed or saved, so the previous destination stays in force.
        if (c->destination.kind() == OutputDestination::Kind::overwrite && outputs.size() >= 2) {
            postNotice(BatchNotice::Kind::overwriteUnavailable, overwriteUnavailableMessage);
            return;
        }
        outputPlan_.setDestination(c->destination);
        Q_EMIT outputPlanChanged();
    }

    // Only replaced outputs and preset changes can bring several outputs under an existing
    // overwrite destination, so only they ask for this check. It runs before the save, so the
    // stored plan has the corrected destination.
    if (checkFallBack && outputPlan_.outputs().size() >= 2 &&
        outputPlan_.destination().kind() == OutputDestination::Kind::overwrite) {
        outputPlan_.setDestination(OutputDestination::alongside());
        Q_EMIT outputPlanChanged();
        postNotice(BatchNotice::Kind::outputPlanFellBackFromOverwrite, overwriteFellBackMessage);
    }

    persistence_.savePlan(outputPlan_);

    // Re-choosing the current format or quality must not throw away what is
    // already staged.
    const bool encodingUnchanged =
        outputPlan_.outputs() == before.outputs() && outputPlan_.presetID() == before.presetID();
    if (isEncodingChange(change) && !encodingUnchanged) {
        replan();
        scheduleRestage();
    } else if (!isEncodingChange(change)) {
        updatePlannedURLs();
        refreshSnippets();
    }
}

// Rebuilds the outputs of each asset for the current plan. Written outputs stay, the rest lose
// their staged files and make way for new ones. With A written and B staged, A is kept, B's staged
// file is deleted, and B's definition gets a new output.
void Batch::replan()
{
    // Cancelled first, so that no event of the old run arrives for outputs that are dropped below.
    if (runTask_)
        cancelRun();
    for (qsizetype i = 0; i < assetSets_.size(); ++i) {
        AssetSet& set = assetSets_[i];
        if (set.rejection)
            continue;
        QList<Output> kept;
        QSet<QString> keptIDs;
        for (const Output& output : set.outputs) {
            if (output.isWritten()) {
                kept.append(output);
                keptIDs.insert(output.definition.id);
            } else {
                deleteStagedFile(output.id);
            }
        }
        kept.append(outputsForMissingDefinitions(set.source, keptIDs));
        editAssetSet(i, [&](AssetSet& edited) { edited.outputs = std::move(kept); });
    }
    refreshSnippets();
}

void Batch::scheduleRestage()
{
    // Stopped before the other checks, so a countdown from an earlier edit doesn't outlive this
    // one.
    if (planTask_)
        planTask_->stop();
    if (activity_.isPaused)
        return;
    // Without a debounce, staging starts within this call instead of through the timer.
    if (planDebounce_.count() == 0) {
        startStaging();
        return;
    }
    if (!planTask_) {
        planTask_ = new QTimer(this);
        planTask_->setSingleShot(true);
        // Never early: a coarse timer may fire up to 5% before its time.
        planTask_->setTimerType(Qt::PreciseTimer);
        connect(planTask_, &QTimer::timeout, this, [this] { startStaging(); });
    }
    // Starting the same timer again restarts the countdown: with a 500 ms debounce, edits at 0 and
    // 200 ms lead to one start at 700 ms.
    planTask_->start(planDebounce_);
}

void Batch::updatePlannedURLs()
{
    for (qsizetype i = 0; i < assetSets_.size(); ++i) {
        if (assetSets_[i].outputs.isEmpty())
            continue;
        editAssetSet(i, [this](AssetSet& set) {
            for (Output& output : set.outputs) {
                // A written output keeps the URL it had, since its file already exists under the
                // old name or destination.
                if (!output.isWritten())
                    output.plannedURL = plannedURL(set.source, output.id, output.definition);
            }
        });
    }
}
