// SPDX-License-Identifier: MIT
#include "StatusLine.h"

#include "QtPrinters.h"

#include <QLocale>

#include <gtest/gtest.h>

// Failures name what differs.
void PrintTo(const StatusLine& line, std::ostream* os)
{
    // Shows a missing part as none without quotes, so it differs from an empty text. PrintTo
    // stands outside the unnamed namespace below because GoogleTest finds it through the namespace
    // of StatusLine.
    const auto text = [](const std::optional<QString>& part) {
        return part ? '"' + part->toStdString() + '"' : std::string("none");
    };
    *os << "{progress " << text(line.progress) << ", totals ";
    if (line.totals)
        *os << '"' << line.totals->counts.toStdString() << " · " << line.totals->originalBytes.toStdString() << " → "
            << line.totals->outputBytes.toStdString() << " · " << line.totals->saving.toStdString() << '"';
    else
        *os << "none";
    *os << ", plan " << text(line.plan) << ", instant " << line.instant << ", retry " << line.retry << ", action "
        << int(line.mainAction) << '}';
}

namespace {

using MainAction = StatusLine::MainAction;
using Session = StatusLine::Session;

// Expected texts such as "1,200" and "2.3 MB" depend on the locale, so the tests fix the default
// one instead of taking the machine's.
class StatusLineTest : public ::testing::Test {
public:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

// The summary is passed through as it is; the line either shows this text or leaves it out.
const QString plan = QStringLiteral("JPEG · 82% · alongside originals");
// One staged file of 2.3 MB made 1 MB.
const BatchTotals oneFile{.sourceCount = 1, .outputCount = 1, .originalBytes = 2'345'678, .outputBytes = 999'999};
// Sizes use decimal units and are rounded: 999,999 bytes read "1 MB", not "1,000 KB". The saving
// is 1 − 999,999 / 2,345,678, about 0.574, so 57%. One source with one output is counted as "1
// file", without the arrow used when the counts differ.
const StatusLine::Totals oneFileShown{.counts = QStringLiteral("1 file"),
                                      .originalBytes = QStringLiteral("2.3 MB"),
                                      .outputBytes = QStringLiteral("1 MB"),
                                      .saving = QStringLiteral("saved 57%")};

// Where the session stands → what the bar shows.
TEST_F(StatusLineTest, FollowsTheSession)
{
    // Fields a case does not name keep their defaults on both sides, so an expected line also says
    // what must not show. Progress reads "Converting 0 of 2…" on its own and shortens to "1 of 2"
    // beside totals. The plan appears when there is neither progress nor totals, and the instant
    // mark appears with it: the staged and failed case has instant convert on but expects no mark.
    const struct {
        const char* name;
        Session session;
        StatusLine line;
    } cases[] = {
        {"empty", {.planSummary = plan}, {}},
        {"the first import: no line while the list is empty",
         {.activity = {.importingCount = 1}, .planSummary = plan},
         {.mainAction = MainAction::importing}},
        {"importing more",
         {.empty = false, .activity = {.importingCount = 2}, .finished = 2, .total = 2, .planSummary = plan},
         {.progress = QStringLiteral("Converting 2 of 2…"), .mainAction = MainAction::importing}},
        {"staging: neither plan nor instant",
         {.empty = false, .staging = true, .processing = true, .total = 2, .planSummary = plan, .instantConvert = true},
         {.progress = QStringLiteral("Converting 0 of 2…"), .mainAction = MainAction::cancelEncoding}},
        {"paused before anything staged",
         {.empty = false, .activity = {.isPaused = true}, .total = 2, .planSummary = plan},
         {.plan = plan, .mainAction = MainAction::resume}},
        {"idle with instant convert",
         {.empty = false, .planSummary = plan, .instantConvert = true},
         {.plan = plan, .instant = true}},
        {"one staged while another stages: the short progress before the totals",
         {.empty = false,
          .staging = true,
          .processing = true,
          .totals = oneFile,
          .finished = 1,
          .total = 2,
          .planSummary = plan},
         {.progress = QStringLiteral("1 of 2"), .totals = oneFileShown, .mainAction = MainAction::cancelEncoding}},
        {"staged and failed",
         {.empty = false,
          .canConvert = true,
          .canRetryFailed = true,
          .totals = oneFile,
          .finished = 2,
          .total = 2,
          .planSummary = plan,
          .instantConvert = true},
         {.totals = oneFileShown, .retry = true, .mainAction = MainAction::convert}},
        {"writing",
         {.empty = false,
          .activity = {.isWriting = true},
          .canConvert = true,
          .totals = oneFile,
          .finished = 2,
          .total = 2,
          .planSummary = plan},
         {.progress = QStringLiteral("2 of 2"), .totals = oneFileShown, .mainAction = MainAction::writing}},
        {"more files than images, in the locale's digits",
         {.empty = false,
          .processing = true,
          .totals = {.sourceCount = 1200, .outputCount = 2400, .originalBytes = 1000, .outputBytes = 250},
          .finished = 1200,
          .total = 1500,
          .planSummary = plan},
         {.progress = QStringLiteral("1,200 of 1,500"),
          .totals = StatusLine::Totals{.counts = QStringLiteral("1,200 images → 2,400 files"),
                                       .originalBytes = QStringLiteral("1 KB"),
                                       .outputBytes = QStringLiteral("250 bytes"),
                                       .saving = QStringLiteral("saved 75%")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the whole line at once; on a mismatch PrintTo above writes out both sides.
        EXPECT_EQ(StatusLine::of(c.session), c.line);
    }
}

// The first of these that holds is the one main action.
TEST_F(StatusLineTest, MainActionsRankStagingWritingImportingPausedConvert)
{
    // From the second row to the fifth, the flag that won the row above is dropped and the others
    // stay, so each step tests one place in the ranking. The first row sets all five and staging
    // wins. The last row shows that failed files alone give no main action; retry is a separate
    // part of the line.
    const struct {
        Session session;
        MainAction action;
    } cases[] = {
        {{.staging = true, .activity = {.importingCount = 1, .isWriting = true, .isPaused = true}, .canConvert = true},
         MainAction::cancelEncoding},
        {{.activity = {.importingCount = 1, .isWriting = true, .isPaused = true}, .canConvert = true},
         MainAction::writing},
        {{.activity = {.importingCount = 1, .isPaused = true}, .canConvert = true}, MainAction::importing},
        {{.activity = {.isPaused = true}, .canConvert = true}, MainAction::resume},
        {{.canConvert = true}, MainAction::convert},
        {{.canRetryFailed = true}, MainAction::none},
    };
    for (const auto& c : cases) {
        // MainAction is traced as its number, the same form PrintTo uses.
        SCOPED_TRACE(int(c.action));
        EXPECT_EQ(StatusLine::of(c.session).mainAction, c.action);
    }
}

} // namespace
