// SPDX-License-Identifier: MIT
#include "persistence/BatchPersistence.h"

#include "persistence/DefaultsKeys.h"
#include "persistence/FolderBookmark.h"
#include "persistence/PlanJSON.h"
#include "persistence/UserDefaults.h"

#include "install/FilePath.h"

#include <cmath>
#include <filesystem>
#include <set>

namespace {

// Loads and saves the output plan and the granted folders in the user defaults. Loading tries the
// stored plan, then the encode settings, then the caller's fallback, and sanitizes whichever it
// uses; saving sanitizes as well. The export folder is also stored as a bookmark under its own
// key, and on load that bookmark decides the folder. Without a defaults object, loading returns
// the sanitized fallback and the other operations do nothing or return empty results.
const QString outputPlanKey = QLatin1String(DefaultsKeys::outputPlan);
const QString exportFolderKey = QLatin1String(DefaultsKeys::exportFolderBookmark);
const QString grantedFoldersKey = QLatin1String(DefaultsKeys::grantedFolderBookmarks);
const QString encodeSettingsKey = QLatin1String(DefaultsKeys::encodeSettings);

OutputDefinition defaultOutput()
{
    return {QStringLiteral("single"), OutputFormat::avif, 0.82, false, std::nullopt, OutputScale::full(), QString()};
}

// Symbolic links resolved and the path standardised, so that two routes to
// one folder compare equal.
std::filesystem::path comparisonKey(const QUrl& url)
{
    const std::filesystem::path path = FilePath::fromURL(url);
    std::error_code error;
    // This fails for a path that does not exist; the fallback then only tidies the text, without
    // following links.
    const std::filesystem::path canonical = std::filesystem::canonical(path, error);
    return error ? path.lexically_normal() : canonical;
}

// Bookmark data out of one stored list element; other values are skipped.
std::optional<QByteArray> bookmarkData(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QByteArray)
        return value.toByteArray();
    if (value.metaType().id() == QMetaType::QString)
        return value.toString().toUtf8();
    return std::nullopt;
}

} // namespace

BatchPersistence::BatchPersistence(UserDefaults* defaults) : defaults_(defaults) {}

OutputPlan BatchPersistence::loadPlan(const OutputPlan& fallback) const
{
    if (!defaults_)
        return sanitized(fallback);
    if (auto data = defaults_->data(outputPlanKey)) {
        // Data that does not decode falls through to the encode settings instead of ending the
        // load.
        if (auto plan = PlanJSON::decodePlan(*data))
            return resolveExportFolder(sanitized(*plan));
    }
    // Read at every start until a plan is saved: loading never writes.
    if (auto data = defaults_->data(encodeSettingsKey))
        return sanitized(migrated(EncodeSettings::load(data)));
    return sanitized(fallback);
}

void BatchPersistence::savePlan(const OutputPlan& plan) const
{
    if (!defaults_)
        return;
    const OutputPlan clean = sanitized(plan);
    // A plan that cannot be encoded leaves the stored plan and the stored bookmark as they were.
    if (auto data = PlanJSON::encodePlan(clean))
        defaults_->setData(outputPlanKey, *data);
    else
        return;
    if (auto folder = clean.destination().folderURL()) {
        if (auto bookmark = FolderBookmark::create(*folder))
            defaults_->setData(exportFolderKey, *bookmark);
    }
    defaults_->sync();
}

std::optional<QUrl> BatchPersistence::resolvedExportFolder() const
{
    if (!defaults_)
        return std::nullopt;
    const auto data = defaults_->data(exportFolderKey);
    if (!data)
        return std::nullopt;
    if (auto resolution = FolderBookmark::resolve(*data))
        return resolution->url;
    return std::nullopt;
}

OutputPlan BatchPersistence::resolveExportFolder(const OutputPlan& plan) const
{
    if (plan.destination().kind() != OutputDestination::Kind::folder)
        return plan;
    // The URL inside the plan is replaced by the one the bookmark resolves to. If there is none,
    // outputs go alongside the originals.
    OutputPlan resolved = plan;
    if (auto folder = resolvedExportFolder())
        resolved.setDestination(OutputDestination::folder(*folder));
    else
        resolved.setDestination(OutputDestination::alongside());
    return resolved;
}

OutputPlan BatchPersistence::migrated(const EncodeSettings& settings) const
{
    OutputDestination destination = OutputDestination::alongside();
    if (settings.destination == DestinationChoice::folder) {
        if (auto folder = resolvedExportFolder())
            destination = OutputDestination::folder(*folder);
    }
    const std::optional<qint64> limit = settings.resizeEnabled ? std::optional(settings.maxDimension) : std::nullopt;
    // With resizing off, the settings' own maximum is not carried over; the default is remembered.
    const qint64 remembered =
        settings.resizeEnabled ? settings.maxDimension : OutputPlan::defaultRememberedMaxDimension;

    const auto preset = settings.presetID ? PipelinePreset::builtInWithID(*settings.presetID) : std::nullopt;
    // A missing or unknown preset id gives a single output in the settings' format.
    OutputPlan plan = preset ? OutputPlan(*preset, settings.quality, limit, settings.suffix, destination)
                             : OutputPlan(settings.format, settings.quality, limit, settings.suffix, destination);
    plan.setRememberedMaxDimension(remembered);
    return plan;
}

// `seen` collects ids across calls, so outputs must be passed in list order: the first one with an
// id keeps it.
OutputDefinition BatchPersistence::sanitizedDefinition(const OutputDefinition& definition, qsizetype index,
                                                       QSet<QString>& seen)
{
    OutputDefinition clean = definition;
    if (!clean.id.isEmpty() && !seen.contains(clean.id)) {
        seen.insert(clean.id);
    } else {
        // Two outputs with id "a" become "a" and "output.1", and the renamed one loses automatic
        // quality.
        clean.id = QStringLiteral("output.") + QString::number(index);
        seen.insert(clean.id);
        clean.autoOptimize = false;
    }
    if (clean.maxDimension)
        clean.maxDimension = EncodeSettings::maxDimensionRange.clamped(*clean.maxDimension);
    clean.quality = EncodeSettings::qualityRange.clamped(clean.quality);
    if (auto factor = clean.scale.factorValue()) {
        // The finite test is needed for NaN, for which the comparison with 0 is false. Such
        // factors become full size; usable ones are clamped.
        if (!std::isfinite(*factor) || *factor <= 0)
            clean.scale = OutputScale::full();
        else
            clean.scale = OutputScale::factor(scaleFactorRange.clamped(*factor));
    }
    return clean;
}

OutputPlan BatchPersistence::sanitized(const OutputPlan& plan)
{
    QList<OutputDefinition> outputs = plan.outputs();
    // Guarantees that a sanitized plan has a first output for the plan's queries to read.
    if (outputs.isEmpty())
        outputs.append(defaultOutput());
    QSet<QString> seen;
    for (qsizetype i = 0; i < outputs.size(); ++i)
        outputs[i] = sanitizedDefinition(outputs[i], i, seen);

    OutputDestination destination = plan.destination();
    // Several outputs of one image cannot each replace the same original.
    if (outputs.size() > 1 && destination.kind() == OutputDestination::Kind::overwrite)
        destination = OutputDestination::alongside();

    OutputPlan clean(std::move(outputs), EncodeSettings::sanitizeSuffix(plan.filenameSuffix()), destination,
                     plan.presetID());
    // The constructor has just taken the first output's limit or the default; this puts back the
    // value the plan itself remembered.
    clean.setRememberedMaxDimension(plan.rememberedMaxDimension());
    return clean;
}

// Reading also tidies the store: the list is rewritten without unusable entries and without
// repeated folders, keeping the first of each in stored order.
QList<QUrl> BatchPersistence::grantedFolders() const
{
    if (!defaults_)
        return {};
    // A lone bookmark stored in place of the list counts as a list of one, so
    // the rewrite below never wipes it; an element that is not bookmark data
    // is skipped.
    QVariantList stored;
    if (auto list = defaults_->array(grantedFoldersKey))
        stored = *list;
    else if (auto lone = defaults_->data(grantedFoldersKey))
        stored.append(*lone);
    QList<QUrl> folders;
    QVariantList kept;
    std::set<std::filesystem::path> seen;
    for (const QVariant& element : stored) {
        const auto data = bookmarkData(element);
        if (!data)
            continue;
        const auto resolution = FolderBookmark::resolve(*data);
        // A bookmark that does not resolve is left out of `kept`, so the rewrite removes it from
        // the store.
        if (!resolution)
            continue;
        const std::filesystem::path key = comparisonKey(resolution->url);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        folders.append(resolution->url);
        std::optional<QByteArray> fresh;
        if (resolution->isStale)
            fresh = FolderBookmark::create(resolution->url);
        // A stale bookmark is replaced by a fresh one; if none can be made, the old data stays so
        // that the folder is not dropped.
        kept.append(fresh.value_or(*data));
    }
    defaults_->setArray(grantedFoldersKey, kept);
    defaults_->sync();
    return folders;
}

void BatchPersistence::rememberGrantedFolder(const QUrl& folder) const
{
    if (!defaults_)
        return;
    const std::filesystem::path key = comparisonKey(folder);
    // This call also rewrites the store and turns a lone bookmark into a list, so the array must
    // be read after it, or that lone entry would be overwritten.
    for (const QUrl& granted : grantedFolders()) {
        if (comparisonKey(granted) == key)
            return;
    }
    const auto bookmark = FolderBookmark::create(folder);
    if (!bookmark)
        return;
    QVariantList stored = defaults_->array(grantedFoldersKey).value_or(QVariantList());
    for (const QVariant& element : stored) {
        // Compares the bookmark bytes, where the check above compared resolved paths. An element
        // that is not bookmark data never matches.
        if (bookmarkData(element) == *bookmark)
            return;
    }
    stored.append(*bookmark);
    defaults_->setArray(grantedFoldersKey, stored);
    defaults_->sync();
}
