// SPDX-License-Identifier: MIT
#include "persistence/PlanJSON.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace PlanJSON {
namespace {

// One message for both ways onlyCase can fail: no known key, or more than one.
const QString singleKeyMessage = QStringLiteral("Invalid number of keys found, expected one.");

std::unexpected<QString> failure(const QString& message)
{
    // The bare std::unexpected converts to a Decoded of whatever type the caller returns, so one
    // helper serves decoders of different types.
    return std::unexpected(message);
}

std::unexpected<QString> missing(const QString& key)
{
    return failure(QStringLiteral("No value associated with key \"") + key + QStringLiteral("\"."));
}

std::unexpected<QString> mismatch(const QString& key, const char* expected)
{
    return failure(QStringLiteral("Expected to decode ") + QLatin1String(expected) + QStringLiteral(" for key \"") +
                   key + QStringLiteral("\"."));
}

// Required fields: missing or null fails.
Decoded<QJsonValue> required(const QJsonObject& object, const QString& key)
{
    // value answers undefined for an absent key; folding null into the same case means a key
    // written as null reports as missing and not as a type error.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return missing(key);
    return value;
}

Decoded<QString> requiredString(const QJsonObject& object, const QString& key)
{
    auto value = required(object, key);
    if (!value)
        return std::unexpected(value.error());
    if (!value->isString())
        return mismatch(key, "a string");
    return value->toString();
}

Decoded<double> requiredNumber(const QJsonObject& object, const QString& key)
{
    auto value = required(object, key);
    if (!value)
        return std::unexpected(value.error());
    // Qt reports whole numbers as doubles here too, so 1 is accepted as well as 0.5. No range is
    // checked.
    if (!value->isDouble())
        return mismatch(key, "a number");
    return value->toDouble();
}

Decoded<QJsonObject> asObject(const QJsonValue& value, const char* what)
{
    if (!value.isObject())
        return failure(QStringLiteral("Expected to decode ") + QLatin1String(what) + QStringLiteral(" as an object."));
    return value.toObject();
}

// Keys of a tagged variant: exactly one of `cases` must be present.
Decoded<QString> onlyCase(const QJsonObject& object, std::initializer_list<const char*> cases)
{
    // Counts through the whole list instead of stopping at the first hit, since two known keys
    // must fail: {"full":{},"factor":{"_0":0.5}} counts 2. Keys outside the list are not looked
    // at, so {"full":{},"x":1} passes as "full".
    QString found;
    int count = 0;
    for (const char* name : cases) {
        if (object.contains(QLatin1String(name))) {
            found = QLatin1String(name);
            ++count;
        }
    }
    if (count != 1)
        return failure(singleKeyMessage);
    return found;
}

bool finite(const OutputScale& scale)
{
    return std::isfinite(scale.multiplier());
}

} // namespace

std::optional<qint64> integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // toInteger answers its default for a fraction or an out-of-range value.
    const qint64 a = value.toInteger(0);
    // Two different defaults expose a failed conversion: 2.5 gives 0 and then 1, so there is no
    // result, while a stored 0 gives 0 twice and is returned. One call alone could not tell a
    // stored 0 from a failure.
    const qint64 b = value.toInteger(1);
    if (a != b)
        return std::nullopt;
    return a;
}

QJsonValue encode(OutputFormat format)
{
    return format.rawValue();
}
QJsonValue encode(QualityPreset preset)
{
    return preset.rawValue();
}

QJsonObject encode(const OutputScale& scale)
{
    // Half size becomes {"factor":{"_0":0.5}} and full size {"full":{}}. The empty object has to
    // be there, because decodeScale insists on an object behind the key.
    if (auto factor = scale.factorValue())
        return {{QStringLiteral("factor"), QJsonObject{{QStringLiteral("_0"), *factor}}}};
    return {{QStringLiteral("full"), QJsonObject()}};
}

QJsonObject encode(const OutputDestination& destination)
{
    switch (destination.kind()) {
    case OutputDestination::Kind::alongside:
        return {{QStringLiteral("alongside"), QJsonObject()}};
    case OutputDestination::Kind::overwrite:
        return {{QStringLiteral("overwrite"), QJsonObject()}};
    case OutputDestination::Kind::folder:
        break;
    }
    // The dereference relies on a folder destination holding a URL. Full percent-encoding gives
    // text that the strict parse in decodeDestination can read back.
    const QString url = destination.folderURL()->toString(QUrl::FullyEncoded);
    return {{QStringLiteral("folder"), QJsonObject{{QStringLiteral("_0"), url}}}};
}

QJsonObject encode(const OutputDefinition& definition)
{
    // The key names are shared with decodeDefinition: renaming one here alone would make the
    // reader fail on a required key, or fall back to the default for autoOptimize.
    QJsonObject object{
        {QStringLiteral("id"), definition.id},
        {QStringLiteral("format"), encode(definition.format)},
        {QStringLiteral("quality"), definition.quality},
        {QStringLiteral("autoOptimize"), definition.autoOptimize},
        {QStringLiteral("scale"), encode(definition.scale)},
        {QStringLiteral("variantSuffix"), definition.variantSuffix},
    };
    if (definition.maxDimension)
        object.insert(QStringLiteral("maxDimension"), *definition.maxDimension);
    return object;
}

QJsonObject encode(const OutputPlan& plan)
{
    QJsonArray outputs;
    // Array order is the plan's output order, and inferredPresetID depends on it when the plan is
    // read back.
    for (const OutputDefinition& definition : plan.outputs())
        outputs.append(encode(definition));
    QJsonObject object{
        {QStringLiteral("outputs"), outputs},
        {QStringLiteral("filenameSuffix"), plan.filenameSuffix()},
        {QStringLiteral("destination"), encode(plan.destination())},
        {QStringLiteral("rememberedMaxDimension"), plan.rememberedMaxDimension()},
    };
    // Without a preset the key is absent, which makes decodeOutputPlan try to infer one from the
    // output ids.
    if (plan.presetID())
        object.insert(QStringLiteral("presetID"), *plan.presetID());
    return object;
}

QJsonObject encode(const PresetOutput& output)
{
    return {
        {QStringLiteral("format"), encode(output.format)},
        {QStringLiteral("suffix"), output.suffix},
        {QStringLiteral("scale"), encode(output.scale)},
    };
}

QJsonObject encode(const PipelinePreset& preset)
{
    QJsonArray outputs;
    for (const PresetOutput& output : preset.outputs)
        outputs.append(encode(output));
    return {
        {QStringLiteral("id"), preset.id},
        {QStringLiteral("name"), preset.name},
        {QStringLiteral("detail"), preset.detail},
        {QStringLiteral("outputs"), outputs},
    };
}

std::optional<QByteArray> encodePlan(const OutputPlan& plan)
{
    // JSON has no form for NaN or infinity: such a plan is not written at all.
    for (const OutputDefinition& definition : plan.outputs()) {
        // Qt would write such a value as null, and decodeDefinition would then reject the output,
        // and with it the whole plan, for a missing number. The maximum dimensions are integers
        // and need no such check.
        if (!std::isfinite(definition.quality) || !finite(definition.scale))
            return std::nullopt;
    }
    return QJsonDocument(encode(plan)).toJson(QJsonDocument::Compact);
}

Decoded<OutputFormat> decodeFormat(const QJsonValue& value)
{
    // Undefined and null are not strings either, so a caller may pass a lookup result directly, as
    // EncodeSettings does.
    if (!value.isString())
        return failure(QStringLiteral("Expected to decode a format string."));
    if (auto format = OutputFormat::fromRawValue(value.toString()))
        return *format;
    return failure(QStringLiteral("Cannot initialize OutputFormat from invalid String value ") + value.toString());
}

Decoded<QualityPreset> decodeQualityPreset(const QJsonValue& value)
{
    if (!value.isString())
        return failure(QStringLiteral("Expected to decode a quality preset string."));
    if (auto preset = QualityPreset::fromRawValue(value.toString()))
        return *preset;
    return failure(QStringLiteral("Cannot initialize QualityPreset from invalid String value ") + value.toString());
}

Decoded<OutputScale> decodeScale(const QJsonValue& value)
{
    // Goes down in three steps: the outer object, its one known key, then the object behind that
    // key. {"factor":{"_0":0.5}} yields the key "factor", the payload {"_0":0.5} and at last the
    // number 0.5.
    auto object = asObject(value, "a scale");
    if (!object)
        return std::unexpected(object.error());
    auto which = onlyCase(*object, {"full", "factor"});
    if (!which)
        return std::unexpected(which.error());
    auto payload = asObject(object->value(*which), "a scale case");
    if (!payload)
        return std::unexpected(payload.error());
    // The payload must be an object even here, but its content is ignored.
    if (*which == QLatin1String("full"))
        return OutputScale::full();
    auto factor = requiredNumber(*payload, QStringLiteral("_0"));
    if (!factor)
        return std::unexpected(factor.error());
    // The number is passed on without a range check; BatchPersistence bounds scale factors when it
    // sanitises a plan.
    return OutputScale::factor(*factor);
}

Decoded<OutputDestination> decodeDestination(const QJsonValue& value)
{
    auto object = asObject(value, "a destination");
    if (!object)
        return std::unexpected(object.error());
    auto which = onlyCase(*object, {"alongside", "folder", "overwrite"});
    if (!which)
        return std::unexpected(which.error());
    auto payload = asObject(object->value(*which), "a destination case");
    if (!payload)
        return std::unexpected(payload.error());
    if (*which == QLatin1String("alongside"))
        return OutputDestination::alongside();
    if (*which == QLatin1String("overwrite"))
        return OutputDestination::overwrite();
    auto text = requiredString(*payload, QStringLiteral("_0"));
    if (!text)
        return std::unexpected(text.error());
    // Strict parsing refuses malformed text instead of repairing it. Whether the URL names an
    // existing local folder is not tested here.
    const QUrl url(*text, QUrl::StrictMode);
    if (text->isEmpty() || !url.isValid())
        return failure(QStringLiteral("Invalid URL string."));
    return OutputDestination::folder(url);
}

Decoded<OutputDefinition> decodeDefinition(const QJsonValue& value)
{
    auto object = asObject(value, "an output");
    if (!object)
        return std::unexpected(object.error());
    OutputDefinition definition;

    auto id = requiredString(*object, QStringLiteral("id"));
    if (!id)
        return std::unexpected(id.error());
    definition.id = *id;

    auto formatValue = required(*object, QStringLiteral("format"));
    if (!formatValue)
        return std::unexpected(formatValue.error());
    auto format = decodeFormat(*formatValue);
    if (!format)
        return std::unexpected(format.error());
    definition.format = *format;

    auto quality = requiredNumber(*object, QStringLiteral("quality"));
    if (!quality)
        return std::unexpected(quality.error());
    definition.quality = *quality;

    // Optional, with the type still enforced: absent or null keeps the initial value of
    // OutputDefinition, while "yes" or 1 fails the whole output.
    const QJsonValue autoOptimize = object->value(QStringLiteral("autoOptimize"));
    if (!autoOptimize.isUndefined() && !autoOptimize.isNull()) {
        if (!autoOptimize.isBool())
            return mismatch(QStringLiteral("autoOptimize"), "a boolean");
        definition.autoOptimize = autoOptimize.toBool();
    }

    const QJsonValue maxDimension = object->value(QStringLiteral("maxDimension"));
    if (!maxDimension.isUndefined() && !maxDimension.isNull()) {
        // A fraction such as 1024.5 is refused and not rounded; zero and negative numbers pass, as
        // only integrality is tested.
        auto limit = integer(maxDimension);
        if (!limit)
            return mismatch(QStringLiteral("maxDimension"), "an integer");
        definition.maxDimension = *limit;
    }

    auto scaleValue = required(*object, QStringLiteral("scale"));
    if (!scaleValue)
        return std::unexpected(scaleValue.error());
    auto scale = decodeScale(*scaleValue);
    if (!scale)
        return std::unexpected(scale.error());
    definition.scale = *scale;

    auto variantSuffix = requiredString(*object, QStringLiteral("variantSuffix"));
    if (!variantSuffix)
        return std::unexpected(variantSuffix.error());
    definition.variantSuffix = *variantSuffix;
    return definition;
}

std::optional<QString> inferredPresetID(const QList<QString>& outputIDs)
{
    // An output id is expected to be the preset id, a dot and the zero-based position: a built-in
    // preset "p" with two outputs matches exactly "p.0", "p.1" in that order. The first match in
    // built-in order wins.
    for (const PipelinePreset& preset : PipelinePreset::builtIn()) {
        // Without the size test a plan holding only "p.0" would match a preset "p" that has two
        // outputs, since the loop below runs over the plan's ids.
        if (preset.outputs.size() != outputIDs.size())
            continue;
        bool equal = true;
        for (qsizetype k = 0; k < outputIDs.size() && equal; ++k)
            equal = outputIDs[k] == preset.id + QLatin1Char('.') + QString::number(k);
        if (equal)
            return preset.id;
    }
    return std::nullopt;
}

Decoded<OutputPlan> decodeOutputPlan(const QJsonValue& value)
{
    auto object = asObject(value, "a plan");
    if (!object)
        return std::unexpected(object.error());

    auto outputsValue = required(*object, QStringLiteral("outputs"));
    if (!outputsValue)
        return std::unexpected(outputsValue.error());
    if (!outputsValue->isArray())
        return mismatch(QStringLiteral("outputs"), "an array");
    QList<OutputDefinition> outputs;
    QList<QString> ids;
    for (const QJsonValue& item : outputsValue->toArray()) {
        auto definition = decodeDefinition(item);
        if (!definition)
            return std::unexpected(definition.error());
        // The id is copied before the definition is moved away in the next statement; swapping the
        // two would read a moved-from string.
        ids.append(definition->id);
        outputs.append(std::move(*definition));
    }

    auto suffix = requiredString(*object, QStringLiteral("filenameSuffix"));
    if (!suffix)
        return std::unexpected(suffix.error());

    auto destinationValue = required(*object, QStringLiteral("destination"));
    if (!destinationValue)
        return std::unexpected(destinationValue.error());
    auto destination = decodeDestination(*destinationValue);
    if (!destination)
        return std::unexpected(destination.error());

    std::optional<QString> presetID;
    const QJsonValue presetValue = object->value(QStringLiteral("presetID"));
    // Only an absent or null preset is inferred. A stored string is kept as it is, even when no
    // built-in preset has that id, and another type is an error.
    if (presetValue.isUndefined() || presetValue.isNull()) {
        presetID = inferredPresetID(ids);
    } else if (presetValue.isString()) {
        presetID = presetValue.toString();
    } else {
        return mismatch(QStringLiteral("presetID"), "a string");
    }

    // Kept apart from the plan until it is built, so that a wrong type fails early and absence
    // stays distinct from a stored 0.
    std::optional<qint64> remembered;
    const QJsonValue rememberedValue = object->value(QStringLiteral("rememberedMaxDimension"));
    if (!rememberedValue.isUndefined() && !rememberedValue.isNull()) {
        remembered = integer(rememberedValue);
        if (!remembered)
            return mismatch(QStringLiteral("rememberedMaxDimension"), "an integer");
    }

    // Without a stored value the memberwise rule applies: the first
    // output's limit, else the default.
    OutputPlan plan(std::move(outputs), *suffix, *destination, presetID);
    // Comes after construction because the constructor has already chosen a value, which the
    // stored one must replace.
    if (remembered)
        plan.setRememberedMaxDimension(*remembered);
    return plan;
}

Decoded<OutputPlan> decodePlan(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Separates text that is no JSON, including empty data, from valid JSON of another shape such
    // as an array, which the next test reports.
    if (error.error != QJsonParseError::NoError)
        return failure(QStringLiteral("The given data was not valid JSON: ") + error.errorString());
    if (!document.isObject())
        return failure(QStringLiteral("Expected to decode a plan as an object."));
    return decodeOutputPlan(document.object());
}

Decoded<PresetOutput> decodePresetOutput(const QJsonValue& value)
{
    auto object = asObject(value, "a preset output");
    if (!object)
        return std::unexpected(object.error());
    // Unlike in decodeDefinition no key is optional here, so a failure in any of the three rejects
    // the output.
    auto formatValue = required(*object, QStringLiteral("format"));
    if (!formatValue)
        return std::unexpected(formatValue.error());
    auto format = decodeFormat(*formatValue);
    if (!format)
        return std::unexpected(format.error());
    auto suffix = requiredString(*object, QStringLiteral("suffix"));
    if (!suffix)
        return std::unexpected(suffix.error());
    auto scaleValue = required(*object, QStringLiteral("scale"));
    if (!scaleValue)
        return std::unexpected(scaleValue.error());
    auto scale = decodeScale(*scaleValue);
    if (!scale)
        return std::unexpected(scale.error());
    return PresetOutput{*format, *suffix, *scale};
}

Decoded<PipelinePreset> decodePipelinePreset(const QJsonValue& value)
{
    auto object = asObject(value, "a preset");
    if (!object)
        return std::unexpected(object.error());
    PipelinePreset preset;
    // Each pair ties a JSON key to the address of the member it fills. The pairs are copied by the
    // loop, but the pointers still reach preset.
    for (auto [key, field] :
         {std::pair{"id", &preset.id}, std::pair{"name", &preset.name}, std::pair{"detail", &preset.detail}}) {
        auto text = requiredString(*object, QLatin1String(key));
        if (!text)
            return std::unexpected(text.error());
        *field = *text;
    }
    auto outputsValue = required(*object, QStringLiteral("outputs"));
    if (!outputsValue)
        return std::unexpected(outputsValue.error());
    if (!outputsValue->isArray())
        return mismatch(QStringLiteral("outputs"), "an array");
    // An empty array is accepted and gives a preset without outputs; a single bad output fails the
    // preset.
    for (const QJsonValue& item : outputsValue->toArray()) {
        auto output = decodePresetOutput(item);
        if (!output)
            return std::unexpected(output.error());
        preset.outputs.append(*output);
    }
    return preset;
}

} // namespace PlanJSON
