// SPDX-License-Identifier: MIT
#include "persistence/BatchPersistence.h"
#include "persistence/EncodeSettings.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Builds a WebP definition whose defaults lie inside the ranges that sanitizing accepts, so a case
// names just the field it puts out of range. A limit of nullopt means that the output has none.
OutputDefinition def(const QString& id, bool automatic = true, double quality = 0.8,
                     std::optional<qint64> limit = std::nullopt, OutputScale scale = OutputScale::full())
{
    return {id, OutputFormat::webp, quality, automatic, limit, scale, ""};
}

TEST(Sanitizer, Definitions)
{
    // Each row is sanitized as a whole list, because ids are judged against the ids before them. A
    // rejected id becomes "output." plus the zero-based position, and the definition also loses
    // its automatic flag. In the row with a, a, output.1, the second entry becomes output.1; the
    // third then finds its own id taken and becomes output.2.
    const struct {
        const char* label;
        QList<OutputDefinition> in;
        // Definitions are compared in full, so a row also shows that the other fields stay as they
        // were. Quality ends up in 0.1 to 1.0, with NaN going to the lower end, and a limit in 16
        // to 30000. A factor that is zero, negative or infinite turns into full scale, while a
        // finite positive one is clamped to 0.01 to 1.0 and stays a factor, even at 1.0.
        QList<OutputDefinition> out;
    } cases[] = {
        {"clean", {def("a"), def("b")}, {def("a"), def("b")}},
        {"duplicate id", {def("a"), def("a")}, {def("a"), def("output.1", false)}},
        {"empty id", {def("a"), def("")}, {def("a"), def("output.1", false)}},
        {"replaced id then taken",
         {def("a"), def("a"), def("output.1")},
         {def("a"), def("output.1", false), def("output.2", false)}},
        {"empty first id", {def(""), def("b")}, {def("output.0", false), def("b")}},
        {"quality high", {def("a", true, 1.7)}, {def("a", true, 1.0)}},
        {"quality low", {def("a", true, 0.05)}, {def("a", true, 0.1)}},
        {"quality not a number", {def("a", true, std::nan(""))}, {def("a", true, 0.1)}},
        {"limit low", {def("a", true, 0.8, 8)}, {def("a", true, 0.8, 16)}},
        {"limit high", {def("a", true, 0.8, 50000)}, {def("a", true, 0.8, 30000)}},
        {"limit negative", {def("a", true, 0.8, -3)}, {def("a", true, 0.8, 16)}},
        {"factor kept",
         {def("a", true, 0.8, {}, OutputScale::factor(0.5))},
         {def("a", true, 0.8, {}, OutputScale::factor(0.5))}},
        {"factor one kept",
         {def("a", true, 0.8, {}, OutputScale::factor(1.0))},
         {def("a", true, 0.8, {}, OutputScale::factor(1.0))}},
        {"factor zero", {def("a", true, 0.8, {}, OutputScale::factor(0))}, {def("a", true, 0.8)}},
        {"factor negative", {def("a", true, 0.8, {}, OutputScale::factor(-2))}, {def("a", true, 0.8)}},
        {"factor infinite",
         {def("a", true, 0.8, {}, OutputScale::factor(std::numeric_limits<double>::infinity()))},
         {def("a", true, 0.8)}},
        {"factor huge",
         {def("a", true, 0.8, {}, OutputScale::factor(1e9))},
         {def("a", true, 0.8, {}, OutputScale::factor(1.0))}},
        {"factor tiny",
         {def("a", true, 0.8, {}, OutputScale::factor(1e-9))},
         {def("a", true, 0.8, {}, OutputScale::factor(0.01))}},
    };
    for (const auto& c : cases) {
        const OutputPlan plan(c.in, "", OutputDestination::alongside(), std::nullopt);
        EXPECT_EQ(BatchPersistence::sanitized(plan).outputs(), c.out) << c.label;
    }
}

TEST(Sanitizer, PlanLevelRules)
{
    // No outputs: only the outputs are replaced.
    OutputPlan empty({}, "  -x ", OutputDestination::overwrite(), QString("modern-with-fallback"));
    empty.setRememberedMaxDimension(50000);
    const OutputPlan cleanEmpty = BatchPersistence::sanitized(empty);
    // An empty list is replaced by one fixed AVIF definition, not left empty, so code after the
    // sanitizer finds at least one output here.
    EXPECT_EQ(cleanEmpty.outputs(), (QList<OutputDefinition>{{"single", OutputFormat::avif, 0.82, false, std::nullopt,
                                                              OutputScale::full(), ""}}));
    EXPECT_EQ(cleanEmpty.filenameSuffix(), "-x");
    // Overwrite survives although the plan came in with no outputs: what counts is the list after
    // the replacement, which holds exactly one.
    EXPECT_EQ(cleanEmpty.destination(), OutputDestination::overwrite());
    EXPECT_EQ(cleanEmpty.presetID(), "modern-with-fallback");
    EXPECT_EQ(cleanEmpty.rememberedMaxDimension(), 50000); // not clamped

    // Overwrite needs exactly one output.
    const OutputPlan several({def("a"), def("b")}, "", OutputDestination::overwrite(), std::nullopt);
    // Two outputs cannot both take the place of one source, so the destination falls back to
    // alongside.
    EXPECT_EQ(BatchPersistence::sanitized(several).destination(), OutputDestination::alongside());
    const OutputPlan one({def("a")}, "", OutputDestination::overwrite(), std::nullopt);
    EXPECT_EQ(BatchPersistence::sanitized(one).destination(), OutputDestination::overwrite());

    // The remembered limit survives although the first output's limit is clamped.
    OutputPlan limited({def("a", true, 0.8, 50000)}, "", OutputDestination::alongside(), std::nullopt);
    // 777 differs from both the raw limit 50000 and the clamped 30000, so a remembered value taken
    // from the output would show up.
    limited.setRememberedMaxDimension(777);
    const OutputPlan cleanLimited = BatchPersistence::sanitized(limited);
    EXPECT_EQ(cleanLimited.outputs().front().maxDimension, 30000);
    EXPECT_EQ(cleanLimited.rememberedMaxDimension(), 777);

    // Sanitising is idempotent.
    EXPECT_EQ(BatchPersistence::sanitized(cleanLimited), cleanLimited);
}

TEST(SanitizeSuffix, Rule)
{
    // Ten characters over the cap of 40, so the expected value is the first 40.
    const QString fifty = QString(50, QLatin1Char('a'));
    const struct {
        // A QString and not a C string, since some inputs contain a NUL, at which a C string would
        // end.
        QString in;
        // Dot pairs are dropped from left to right without a second look: three dots leave one and
        // four leave none. Two dots that meet only because the slash between them went are kept,
        // as in the "./." row.
        QString out;
    } cases[] = {
        {" -web/../x: ", "-webx"},
        {fifty, QString(40, QLatin1Char('a'))},
        {"./.", ".."},
        {"...", "."},
        {"....", ""},
        {"a\nb\rc\u2028d\u2029e\u0085f\u000Bg\u000Ch", "abcdefgh"},
        {"a\r\nb", "ab"},
        {QString("a") + QChar(u'\0') + "b", "ab"},
        {"\t\u00A0 web \u2003", "web"},
        {"-web@2x", "-web@2x"},
        // A separator carrying combining marks is still a separator.
        {"a/\u0301b", "ab"},
        {"a:\u0308\u0301b", "ab"},
        // NUL stands alone, so a following mark is a character of its own.
        {QString("a") + QChar(u'\0') + "\u0301b", "a\u0301b"},
        // Forty user-perceived characters, not forty code units.
        {QString(45, QLatin1Char('e')).replace("e", "e\u0301"), QString(40, QLatin1Char('e')).replace("e", "e\u0301")},
        {QString::fromUtf8("🇩🇪🇫🇷"), QString::fromUtf8("🇩🇪🇫🇷")},
    };
    for (const auto& c : cases) {
        const QString clean = EncodeSettings::sanitizeSuffix(c.in);
        EXPECT_EQ(clean, c.out) << c.in.toStdString();
        // Looks at code points, not user-perceived characters, so a slash or colon hidden under a
        // combining mark would still be found.
        for (char32_t scalar : clean.toUcs4()) {
            EXPECT_NE(scalar, U'/');
            EXPECT_NE(scalar, U':');
            EXPECT_NE(scalar, U'\0');
        }
    }
}

} // namespace
