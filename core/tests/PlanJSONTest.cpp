// SPDX-License-Identifier: MIT
#include "persistence/PlanJSON.h"

#include "QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Text that doesn't parse gives a null document and so an empty object, which makes broken output
// fail the key checks of the caller instead of stopping the run.
QJsonObject parsed(const QByteArray& data)
{
    return QJsonDocument::fromJson(data).object();
}

// Fixes the quality at 0.82 and autoOptimize at false. Tests that need other values set the fields
// afterwards or spell out the whole definition.
OutputDefinition def(const QString& id, OutputFormat format, std::optional<qint64> limit = std::nullopt,
                     OutputScale scale = OutputScale::full(), const QString& variant = "")
{
    return {id, format, 0.82, false, limit, scale, variant};
}

// Encodes each plan, decodes the bytes and compares with the starting plan. This catches a field
// that one side drops, but not a key that both sides rename alike; WrittenShape pins the names.
TEST(PlanJSON, RoundTrips)
{
    // The flag, quality and limit all differ from what def() gives. The flag has to be true here,
    // since a null one reads as false and a lost one could go unnoticed.
    OutputDefinition automatic = def("single", OutputFormat::png, 1600);
    automatic.autoOptimize = true;
    automatic.quality = 0.37;
    // No output here has a size limit, so 50000 can come back only through its own stored key; the
    // fallback when reading would be 2048.
    OutputPlan remembered({def("x", OutputFormat::gif)}, "", OutputDestination::alongside(), std::nullopt);
    remembered.setRememberedMaxDimension(50000);
    // Between them the plans use all three destinations, a folder path with a space, a suffix
    // outside ASCII, and plans with and without a preset.
    const OutputPlan plans[] = {
        OutputPlan(OutputFormat::avif, 0.82, std::nullopt, "", OutputDestination::alongside()),
        OutputPlan({automatic}, "-web", OutputDestination::overwrite(), std::nullopt),
        OutputPlan(PipelinePreset::retina(OutputFormat::webp), 0.7, 1200, "x",
                   OutputDestination::folder(QUrl::fromLocalFile("/home/ann/My Exports"))),
        OutputPlan(PipelinePreset::builtIn()[0], 0.95, std::nullopt, "é", OutputDestination::alongside()),
        remembered,
        // An unknown preset id is kept as stored.
        OutputPlan({def("a", OutputFormat::jpeg)}, "", OutputDestination::alongside(), QString("custom")),
    };
    for (const OutputPlan& plan : plans) {
        const auto data = PlanJSON::encodePlan(plan);
        // encodePlan returns an optional, which has to be checked before it is dereferenced below.
        ASSERT_TRUE(data);
        const auto decoded = PlanJSON::decodePlan(*data);
        ASSERT_TRUE(decoded) << decoded.error().toStdString();
        EXPECT_EQ(*decoded, plan) << data->toStdString();
    }
}

// Compares the JSON itself with literal keys and values, because plans already stored depend on
// these names.
TEST(PlanJSON, WrittenShape)
{
    const OutputPlan plan(PipelinePreset::retina(OutputFormat::jpeg), 0.5, std::nullopt, "s",
                          OutputDestination::folder(QUrl::fromLocalFile("/srv/out dir")));
    const QJsonObject object = parsed(*PlanJSON::encodePlan(plan));
    // QJsonObject returns its keys sorted, so the expected list is alphabetical and says nothing
    // about writing order.
    EXPECT_EQ(object.keys(),
              (QStringList{"destination", "filenameSuffix", "outputs", "presetID", "rememberedMaxDimension"}));
    EXPECT_EQ(object["presetID"].toString(), "retina.jpeg");
    // The plan was built without a limit, yet a remembered one is still written, with 2048 as its
    // value.
    EXPECT_EQ(object["rememberedMaxDimension"].toInteger(), 2048);
    // A destination is an object whose one key names the case. The folder's URL sits under "_0" in
    // encoded form, so the space in "out dir" becomes %20; cases without a value hold an empty
    // object.
    EXPECT_EQ(object["destination"].toObject(),
              (QJsonObject{{"folder", QJsonObject{{"_0", "file:///srv/out%20dir"}}}}));
    const QJsonArray outputs = object["outputs"].toArray();
    ASSERT_EQ(outputs.size(), 2);
    // The whole object is compared, so an extra key fails too: an output without a limit leaves
    // out maxDimension instead of writing null. The two 0.5 values are unrelated, one being the
    // plan's quality and the other the preset's scale for its first output.
    EXPECT_EQ(outputs[0].toObject(), (QJsonObject{{"id", "retina.jpeg.0"},
                                                  {"format", "jpeg"},
                                                  {"quality", 0.5},
                                                  {"autoOptimize", false},
                                                  {"scale", QJsonObject{{"factor", QJsonObject{{"_0", 0.5}}}}},
                                                  {"variantSuffix", ""}}));
    EXPECT_EQ(outputs[1].toObject()["scale"].toObject(), (QJsonObject{{"full", QJsonObject()}}));

    const OutputPlan single(OutputFormat::heic, 0.82, 640, "", OutputDestination::alongside());
    const QJsonObject singleObject = parsed(*PlanJSON::encodePlan(single));
    // A plan without a preset omits the key altogether.
    EXPECT_FALSE(singleObject.contains("presetID"));
    EXPECT_EQ(singleObject["destination"].toObject(), (QJsonObject{{"alongside", QJsonObject()}}));
    EXPECT_EQ(singleObject["outputs"].toArray()[0].toObject()["maxDimension"].toInteger(), 640);
    const OutputPlan over(OutputFormat::heic, 0.82, std::nullopt, "", OutputDestination::overwrite());
    EXPECT_EQ(parsed(*PlanJSON::encodePlan(over))["destination"].toObject(),
              (QJsonObject{{"overwrite", QJsonObject()}}));

    OutputPlan nan({def("a", OutputFormat::jpeg)}, "", OutputDestination::alongside(), std::nullopt);
    // Spelled out in full because def() can't take a quality.
    nan = OutputPlan({{"a", OutputFormat::jpeg, std::nan(""), false, std::nullopt, OutputScale::full(), ""}}, "",
                     OutputDestination::alongside(), std::nullopt);
    // JSON has no number for NaN, so the plan as a whole is refused and the caller gets nothing to
    // store.
    EXPECT_EQ(PlanJSON::encodePlan(nan), std::nullopt);
}

// One valid stored output with a placeholder for the part under test.
QByteArray planWith(const char* output, const char* destination = R"({"alongside":{}})", const char* extra = "")
{
    // The parts are pasted in as they are. An empty output gives an empty array, several outputs
    // must bring their own commas, and extra must start with one, as in ,"presetID":5.
    return QByteArray(R"({"outputs":[)") + output + R"(],"filenameSuffix":"","destination":)" + destination + extra +
           "}";
}

// Leaves out autoOptimize and maxDimension, which are optional. Cases that break another part use
// it so that the output can't be the reason for the failure.
constexpr char goodOutput[] = R"({"id":"single","format":"png","quality":0.8,"scale":{"full":{}},"variantSuffix":""})";

// Each entry breaks one thing in a plan that would otherwise read. Required keys may not be
// missing, format names must match exactly ("jpg" and "PNG" both fail), and a limit of 1.5 is
// refused, not rounded.
TEST(PlanJSON, UnreadableShapes)
{
    const struct {
        const char* label;
        QByteArray data;
        const char* message; // checked when given
    } cases[] = {
        {"not JSON", "{\"outputs\":", nullptr},
        {"an array", "[]", nullptr},
        {"outputs missing", R"({"filenameSuffix":"","destination":{"alongside":{}}})", nullptr},
        {"outputs not an array", R"({"outputs":{},"filenameSuffix":"","destination":{"alongside":{}}})", nullptr},
        {"suffix missing", R"({"outputs":[],"destination":{"alongside":{}}})", nullptr},
        {"suffix null", R"({"outputs":[],"filenameSuffix":null,"destination":{"alongside":{}}})", nullptr},
        {"destination missing", R"({"outputs":[],"filenameSuffix":""})", nullptr},
        {"two destinations", planWith(goodOutput, R"({"alongside":{},"overwrite":{}})"),
         "Invalid number of keys found, expected one."},
        {"no destination key", planWith(goodOutput, R"({"elsewhere":{}})"),
         "Invalid number of keys found, expected one."},
        {"destination payload not an object", planWith(goodOutput, R"({"alongside":true})"), nullptr},
        {"folder without url", planWith(goodOutput, R"({"folder":{}})"), nullptr},
        {"folder with empty url", planWith(goodOutput, R"({"folder":{"_0":""}})"), nullptr},
        {"folder url not text", planWith(goodOutput, R"({"folder":{"_0":3}})"), nullptr},
        {"unknown format",
         planWith(R"({"id":"a","format":"jpg","quality":0.8,"scale":{"full":{}},"variantSuffix":""})"), nullptr},
        {"format in capitals",
         planWith(R"({"id":"a","format":"PNG","quality":0.8,"scale":{"full":{}},"variantSuffix":""})"), nullptr},
        {"id missing", planWith(R"({"format":"png","quality":0.8,"scale":{"full":{}},"variantSuffix":""})"), nullptr},
        {"quality as text",
         planWith(R"({"id":"a","format":"png","quality":"0.8","scale":{"full":{}},"variantSuffix":""})"), nullptr},
        {"variant suffix missing", planWith(R"({"id":"a","format":"png","quality":0.8,"scale":{"full":{}}})"), nullptr},
        {"scale missing", planWith(R"({"id":"a","format":"png","quality":0.8,"variantSuffix":""})"), nullptr},
        {"two scales",
         planWith(
             R"({"id":"a","format":"png","quality":0.8,"scale":{"full":{},"factor":{"_0":1}},"variantSuffix":""})"),
         "Invalid number of keys found, expected one."},
        {"factor without value",
         planWith(R"({"id":"a","format":"png","quality":0.8,"scale":{"factor":{}},"variantSuffix":""})"), nullptr},
        {"fractional size limit",
         planWith(
             R"({"id":"a","format":"png","quality":0.8,"maxDimension":1.5,"scale":{"full":{}},"variantSuffix":""})"),
         nullptr},
        {"flag as text",
         planWith(
             R"({"id":"a","format":"png","quality":0.8,"autoOptimize":"yes","scale":{"full":{}},"variantSuffix":""})"),
         nullptr},
        {"preset id as number", planWith(goodOutput, R"({"alongside":{}})", R"(,"presetID":5)"), nullptr},
        {"remembered as text", planWith(goodOutput, R"({"alongside":{}})", R"(,"rememberedMaxDimension":"2048")"),
         nullptr},
    };
    for (const auto& c : cases) {
        const auto decoded = PlanJSON::decodePlan(c.data);
        EXPECT_FALSE(decoded) << c.label;
        // The error is read only after a failed decode. The key count covers known names only:
        // "elsewhere" alone counts as none and gives the same message as two destinations, while
        // LenientReading accepts an unknown key beside a known one.
        if (!decoded && c.message) {
            EXPECT_EQ(decoded.error(), c.message) << c.label;
        }
    }
}

TEST(PlanJSON, LenientReading)
{
    // Unknown keys, nulls for optional keys and integer numbers are accepted.
    const QByteArray data = R"({"extra":1,"outputs":[{"id":"a","format":"webp","quality":1,
        "autoOptimize":null,"maxDimension":null,"scale":{"factor":{"_0":0.5,"x":2},"other":{}},
        "variantSuffix":"@2x","unknown":[]}],"filenameSuffix":"s",
        "destination":{"folder":{"_0":"file:///srv/x"},"note":{}},"presetID":null,"rememberedMaxDimension":null})";
    const auto plan = PlanJSON::decodePlan(data);
    ASSERT_TRUE(plan) << plan.error().toStdString();
    // The integer 1 reads as quality 1.0, a null flag as false and a null limit as no limit. The
    // scale is still factor 0.5 despite the extra keys inside and beside it.
    EXPECT_EQ(plan->outputs(), (QList<OutputDefinition>{{"a", OutputFormat::webp, 1.0, false, std::nullopt,
                                                         OutputScale::factor(0.5), "@2x"}}));
    EXPECT_EQ(plan->destination(), OutputDestination::folder(QUrl("file:///srv/x")));
    EXPECT_EQ(plan->presetID(), std::nullopt);
    // A null remembered limit counts as missing, and as no output has a limit to take over, the
    // result is 2048.
    EXPECT_EQ(plan->rememberedMaxDimension(), 2048);
}

// Without a stored value the remembered limit comes from the output's own limit, here 1600, and
// otherwise is 2048, also for a plan with no outputs.
TEST(PlanJSON, RememberedLimitWhenMissing)
{
    const struct {
        const char* outputs;
        qint64 remembered;
    } cases[] = {
        {R"({"id":"a","format":"png","quality":0.8,"maxDimension":1600,"scale":{"full":{}},"variantSuffix":""})", 1600},
        {goodOutput, 2048},
        {"", 2048},
    };
    for (const auto& c : cases) {
        const auto plan = PlanJSON::decodePlan(planWith(c.outputs));
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->rememberedMaxDimension(), c.remembered) << c.outputs;
    }
}

// The ids must match a preset's full list in order: swapped or incomplete lists infer nothing, and
// neither does the retina.png pair, though retina.webp is recognised.
TEST(PlanJSON, PresetIDInferredFromOutputIDs)
{
    const struct {
        QList<QString> ids;
        std::optional<QString> preset;
    } cases[] = {
        {{"webp-with-fallback.0", "webp-with-fallback.1"}, QString("webp-with-fallback")},
        {{"webp-with-fallback.1", "webp-with-fallback.0"}, std::nullopt},
        {{"webp-with-fallback.0"}, std::nullopt},
        {{"modern-with-fallback.0", "modern-with-fallback.1", "modern-with-fallback.2"},
         QString("modern-with-fallback")},
        {{"retina.webp.0", "retina.webp.1"}, QString("retina.webp")},
        {{"retina.png.0", "retina.png.1"}, std::nullopt},
        {{"single"}, std::nullopt},
        {{}, std::nullopt},
    };
    // Only the ids change between cases; format, quality and scale stay the same, so the ids alone
    // decide the result.
    for (const auto& c : cases) {
        QByteArray outputs;
        for (const QString& id : c.ids) {
            if (!outputs.isEmpty())
                outputs += ",";
            outputs += R"({"id":")" + id.toUtf8() +
                       R"(","format":"webp","quality":0.8,"scale":{"full":{}},"variantSuffix":""})";
        }
        const auto plan = PlanJSON::decodePlan(planWith(outputs.constData()));
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->presetID(), c.preset) << c.ids.join(' ').toStdString();
    }
    // A stored preset id wins over inference.
    const auto plan = PlanJSON::decodePlan(planWith(goodOutput, R"({"alongside":{}})", R"(,"presetID":"retina.jpeg")"));
    // The only output has the id "single", from which nothing is inferred, so this value can come
    // only from the stored key. It is kept even though the output doesn't belong to that preset.
    EXPECT_EQ(plan->presetID(), "retina.jpeg");
}

TEST(PlanJSON, PresetsAndQualityPresets)
{
    for (const PipelinePreset& preset : PipelinePreset::builtIn()) {
        const auto decoded = PlanJSON::decodePipelinePreset(PlanJSON::encode(preset));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, preset);
    }
    // Starts from a valid preset and removes one key, so the missing detail is the only possible
    // cause of the failure.
    QJsonObject missingDetail = PlanJSON::encode(PipelinePreset::single(OutputFormat::gif));
    missingDetail.remove("detail");
    EXPECT_FALSE(PlanJSON::decodePipelinePreset(missingDetail));
    // Runs over allCases(), so a preset added there is covered as well. A failed decode returns an
    // empty optional, which equals no preset and fails the comparison.
    for (QualityPreset preset : QualityPreset::allCases())
        EXPECT_EQ(PlanJSON::decodeQualityPreset(PlanJSON::encode(preset)), preset);
    // Text that names no quality preset gives an empty result, not a default.
    EXPECT_FALSE(PlanJSON::decodeQualityPreset(QJsonValue("Web")));
}

} // namespace
