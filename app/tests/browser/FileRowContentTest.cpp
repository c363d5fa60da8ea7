// SPDX-License-Identifier: MIT
#include "ByteCountText.h"
#include "FileRowContent.h"

#include "QtPrinters.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Checks the text, sizes and marks that FileRowContent derives from an AssetSet, and the byte
// counts that ByteCountText writes. Shared builders make outputs in a chosen state and wrap them
// in one source of 100000 bytes and 1200 by 800 pixels, so expected strings such as "100 KB" and
// "−60%" follow from these constants. Most tests loop over a table of cases, and the phase test
// compares a whole FileRowContent with one built by hand. The expected strings are English, so the
// fixture sets the default locale before each test.
const StagedOutputInfo staged40k{40000, 80, 60};
// Holds the same 40000 bytes as the staged constant, so a staged and a written output weigh the
// same in the sums expected below.
const WrittenOutputInfo written40k{QUrl::fromLocalFile(QStringLiteral("/p/a.avif")), 40000, 80, 60};

// Only the message varies between failures; the tests tell failures apart by it, and the other
// fields stay fixed.
OutputFailure failure(const QString& message)
{
    return OutputFailure{OutputFailure::Phase::staging, message, true, false, std::nullopt};
}

// Each call makes a new id, so two outputs of one format are still distinct outputs, although
// their definitions are equal. The state is taken by value and moved in.
Output output(OutputFormat format, OutputState state)
{
    return Output{
        QUuid::createUuid(),
        OutputDefinition{format.rawValue(), format, 0.82, false, std::nullopt, OutputScale::full(), QString()},
        QUrl::fromLocalFile(QStringLiteral("/p/a.") + format.fileExtension()), std::move(state)};
}

// The default of 100000 bytes makes percentages easy to check by hand: 40000 bytes of output is a
// saving of 60%. Changing the size or the 1200 by 800 pixels here changes the expected strings of
// the phase and accessibility checks.
AssetSet item(QList<Output> outputs, qint64 fileSize = 100000)
{
    AssetSet set;
    set.source = SourceImage{QUuid::createUuid(),
                             QUrl::fromLocalFile(QStringLiteral("/photos/IMG 0042.png")),
                             fileSize,
                             SourceKind::still,
                             1200,
                             800,
                             1};
    set.outputs = std::move(outputs);
    return set;
}

class FileRowContentTest : public ::testing::Test {
public:
    // The default locale is global to the process. Setting it before each test also undoes the
    // switch to Arabic that SavingsText makes at its end.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

// The cases fit a saving in percent rounded down, towards growth. From 1000 to 996 saves 0.4% and
// shows −0%, from 1000 to 1004 saves −0.4% and shows +1%, and 100000 to 1 stays at −99%, so −100%
// appears only for an output of zero bytes. An original of zero bytes gives −0% whatever the
// output.
TEST_F(FileRowContentTest, SavingsText)
{
    const struct {
        qint64 original, output;
        const char* text;
    } cases[] = {
        {100000, 40000, "−60%"}, {100000, 120000, "+20%"},
        {100000, 100000, "−0%"}, {0, 500, "−0%"},
        {0, 0, "−0%"},           {3, 2, "−33%"},
        {1000, 1995, "+100%"},   {1000, 0, "−100%"},
        {1000, 1004, "+1%"},     {2'600'000, 11'000, "−99%"},
        {100'000, 1, "−99%"},    {1000, 996, "−0%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileRowContent::savingsText(c.original, c.output), QString::fromUtf8(c.text))
            << c.original << " " << c.output;
    // This has to come after the loop, whose strings hold English digits. The expected digits are
    // taken from the default locale, while the minus sign U+2212 and the percent sign stay as they
    // are.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    EXPECT_EQ(FileRowContent::savingsText(100000, 40000), QString(QChar(0x2212)) + QLocale().toString(60) + "%");
}

// Numbers carry no group separator, so 12000 is not written 12,000. The frame count is added from
// two frames up, and one missing side drops the whole text, even with five frames.
TEST_F(FileRowContentTest, DimensionsText)
{
    const struct {
        std::optional<qint64> width, height;
        qint64 frames;
        std::optional<QString> text;
    } cases[] = {
        {1200, 800, 1, QStringLiteral("1200 × 800")},
        {1200, 800, 24, QStringLiteral("1200 × 800 · 24 frames")},
        {12000, 8000, 2, QStringLiteral("12000 × 8000 · 2 frames")},
        {std::nullopt, 800, 1, std::nullopt},
        {1200, std::nullopt, 5, std::nullopt},
    };
    for (const auto& c : cases) {
        // The kind is animated in each case, including those with one frame, which shows that the
        // count and not the kind decides whether frames are mentioned.
        const SourceImage source{QUuid::createUuid(), {}, 0, SourceKind::animated, c.width, c.height, c.frames};
        EXPECT_EQ(FileRowContent::dimensionsText(source), c.text);
    }
}

// A format is listed once its output has bytes: staged, writing, written, waiting for removal of
// the original, or failed with staged bytes kept. Pending, staging and failed without bytes add
// nothing. Formats keep output order and are not merged, so WebP can appear twice.
TEST_F(FileRowContentTest, OutputFormatsAndFirstFailure)
{
    const struct {
        const char* name;
        QList<Output> outputs;
        QString formats;
        std::optional<QString> failure;
    } cases[] = {
        {"none", {}, QString(), std::nullopt},
        {"pending only", {output(OutputFormat::avif, OutputState::pending())}, QString(), std::nullopt},
        {"two produced",
         {output(OutputFormat::avif, OutputState::staged(staged40k)),
          output(OutputFormat::webp, OutputState::written(written40k)),
          output(OutputFormat::jpeg, OutputState::staging())},
         QStringLiteral("AVIF · WebP"),
         std::nullopt},
        {"a shared format twice",
         {output(OutputFormat::webp, OutputState::staged(staged40k)),
          output(OutputFormat::webp, OutputState::writing(staged40k))},
         QStringLiteral("WebP · WebP"),
         std::nullopt},
        {"failures in output order",
         {output(OutputFormat::avif, OutputState::staged(staged40k)),
          output(OutputFormat::png, OutputState::needsOriginalRemoval(written40k, failure(QStringLiteral("first")))),
          output(OutputFormat::jpeg, OutputState::failed(failure(QStringLiteral("second")), staged40k))},
         QStringLiteral("AVIF · PNG · JPEG"),
         QStringLiteral("first")},
        {"failed without staged bytes",
         {output(OutputFormat::gif, OutputState::failed(failure(QStringLiteral("no frames"))))},
         QString(),
         QStringLiteral("no frames")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AssetSet set = item(c.outputs);
        EXPECT_EQ(FileRowContent::outputFormats(set), c.formats);
        EXPECT_EQ(FileRowContent::firstFailureMessage(set), c.failure);
    }
}

// Units step by 1000. KB is rounded to a whole number, MB shows up to one decimal and GB up to
// two, with trailing zeros dropped. Rounding can carry into the next unit: 999499 gives 999 KB,
// but 999999 gives 1 MB and not 1000 KB.
TEST_F(FileRowContentTest, FileByteCounts)
{
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "Zero KB"},         {1, "1 byte"},    {999, "999 bytes"},  {1000, "1 KB"},    {48213, "48 KB"},
        {999499, "999 KB"},     {999999, "1 MB"}, {1234567, "1.2 MB"}, {1000000, "1 MB"}, {12345678901, "12.35 GB"},
        {1500000000, "1.5 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ByteCountText::format(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

// What a row shows in each phase.
TEST_F(FileRowContentTest, ContentByPhase)
{
    using Trailing = FileRowContent::Trailing;
    struct Case {
        const char* name;
        AssetSet item;
        std::optional<qint64> estimate;
        // Changes a default expectation that already holds the photo symbol, the file name and the
        // dimensions, so a case states only what differs from a plain row.
        std::function<void(FileRowContent&)> expect;
    };
    // Has no outputs, like the case "failed without outputs" below; the rejection is what makes
    // its row differ from that one.
    AssetSet rejected = item({});
    rejected.rejection = ImportFailure::unsupported;
    rejected.source.kind = SourceKind::unsupported;
    AssetSet unsized = item({output(OutputFormat::avif, OutputState::pending())});
    unsized.source.pixelWidth.reset();
    const Case cases[] = {
        {"pending without an estimate", item({output(OutputFormat::avif, OutputState::pending())}), std::nullopt,
         [](FileRowContent& c) {
             c.trailing = Trailing::estimate;
             c.sizes = {QStringLiteral("100 KB"), std::nullopt, std::nullopt, true, false};
         }},
        {"pending with an estimate", item({output(OutputFormat::avif, OutputState::pending())}), 40000,
         [](FileRowContent& c) {
             c.trailing = Trailing::estimate;
             c.sizes = {QStringLiteral("100 KB"), QStringLiteral("~40 KB"), QStringLiteral("−60%"), true, false};
         }},
        {"staging",
         item({output(OutputFormat::avif, OutputState::staging()), output(OutputFormat::webp, OutputState::pending())}),
         120000,
         [](FileRowContent& c) {
             c.trailing = Trailing::estimate;
             // The estimate of 120000 stands for the row as a whole, though it has two outputs:
             // 120000 against 100000 gives +20%. The last flag is true in this case alone, the one
             // before it in the rows that show an estimate.
             c.sizes = {QStringLiteral("100 KB"), QStringLiteral("~120 KB"), QStringLiteral("+20%"), true, true};
             c.spinner = true;
         }},
        {"staged, one output", item({output(OutputFormat::avif, OutputState::staged(staged40k))}), 1,
         [](FileRowContent& c) {
             c.trailing = Trailing::outputs;
             // An estimate of 1 is passed in, yet 40 KB is expected: once there are real bytes,
             // the estimate no longer counts.
             c.sizes = {QStringLiteral("100 KB"), QStringLiteral("40 KB"), QStringLiteral("−60%"), false, false};
         }},
        {"two outputs, one written, one failed",
         item({output(OutputFormat::avif, OutputState::written(written40k)),
               output(OutputFormat::webp, OutputState::staged(staged40k)),
               output(OutputFormat::jpeg, OutputState::failed(failure(QStringLiteral("Disk full."))))}),
         1,
         [](FileRowContent& c) {
             c.trailing = Trailing::outputs;
             // The written and the staged output add up to 80000 bytes, a saving of 20%. The
             // failed one adds no bytes and is not in the badge count, but it still sets the
             // failure mark.
             c.sizes = {QStringLiteral("100 KB"), QStringLiteral("80 KB"), QStringLiteral("−20%"), false, false};
             c.badgeCount = 2;
             c.badgeHelp = QStringLiteral("AVIF · WebP");
             c.badgeAccessibilityLabel = QStringLiteral("2 outputs: AVIF · WebP");
             c.failureMarkHelp = QStringLiteral("Disk full.");
             c.failureMarkAccessibilityLabel = QStringLiteral("1 output failed");
             c.writtenMark = true;
         }},
        {"failed",
         item({output(OutputFormat::avif, OutputState::failed(failure(QStringLiteral("<b>Couldn't</b> read."))))}),
         40000,
         [](FileRowContent& c) {
             c.trailing = Trailing::failure;
             // The tags must come through unchanged, since the message is passed on as plain
             // characters. The estimate of 40000 leaves no sizes in a row whose only output
             // failed.
             c.failureText = QStringLiteral("<b>Couldn't</b> read.");
         }},
        {"failed without outputs", item({}), std::nullopt,
         [](FileRowContent& c) {
             c.trailing = Trailing::failure;
             // With no output there is no failure message to take, so a general text fills the
             // row.
             c.failureText = QStringLiteral("Conversion failed.");
         }},
        {"rejected", rejected, std::nullopt,
         [](FileRowContent& c) {
             c.symbolName = QStringLiteral("questionmark.square.dashed");
             c.trailing = Trailing::rejected;
             c.failureText = QStringLiteral("Not a supported image");
         }},
        {"no pixel size", unsized, std::nullopt,
         [](FileRowContent& c) {
             c.dimensions.reset();
             c.sizes = {QStringLiteral("100 KB"), std::nullopt, std::nullopt, true, false};
         }},
        {"zero bytes", item({output(OutputFormat::avif, OutputState::staged(staged40k))}, 0), 1,
         [](FileRowContent& c) {
             c.trailing = Trailing::outputs;
             // The original of zero bytes must not lead to a division by zero; the saving reads
             // −0% while the output keeps its size.
             c.sizes = {QStringLiteral("Zero KB"), QStringLiteral("40 KB"), QStringLiteral("−0%"), false, false};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileRowContent expected;
        expected.symbolName = QStringLiteral("photo");
        expected.fileName = QStringLiteral("IMG 0042.png");
        expected.dimensions = QStringLiteral("1200 × 800");
        // Runs after the defaults are set, because some cases override them: the rejected one
        // replaces the symbol and the unsized one clears the dimensions.
        c.expect(expected);
        const FileRowContent content = FileRowContent::of(c.item, c.estimate);
        // The single comparisons name the field that differs when a case fails. The last one, of
        // the whole value, also covers the symbol, file name and dimensions, which are not
        // compared singly.
        EXPECT_EQ(content.trailing, expected.trailing);
        EXPECT_EQ(content.sizes, expected.sizes);
        EXPECT_EQ(content.spinner, expected.spinner);
        EXPECT_EQ(content.failureText, expected.failureText);
        EXPECT_EQ(content.badgeCount, expected.badgeCount);
        EXPECT_EQ(content.badgeHelp, expected.badgeHelp);
        EXPECT_EQ(content.badgeAccessibilityLabel, expected.badgeAccessibilityLabel);
        EXPECT_EQ(content.failureMarkHelp, expected.failureMarkHelp);
        EXPECT_EQ(content.failureMarkAccessibilityLabel, expected.failureMarkAccessibilityLabel);
        EXPECT_EQ(content.writtenMark, expected.writtenMark);
        EXPECT_EQ(content, expected);
    }
}

TEST_F(FileRowContentTest, KindSymbolsAndFailureCounts)
{
    EXPECT_EQ(FileRowContent::kindSymbol(SourceKind::still), "photo");
    EXPECT_EQ(FileRowContent::kindSymbol(SourceKind::raw), "camera.aperture");
    EXPECT_EQ(FileRowContent::kindSymbol(SourceKind::psd), "square.3.layers.3d");
    EXPECT_EQ(FileRowContent::kindSymbol(SourceKind::animated), "film");
    EXPECT_EQ(FileRowContent::kindSymbol(SourceKind::unsupported), "questionmark.square.dashed");
    const AssetSet three = item({output(OutputFormat::avif, OutputState::staged(staged40k)),
                                 output(OutputFormat::webp, OutputState::failed(failure(QStringLiteral("a")))),
                                 output(OutputFormat::png, OutputState::failed(failure(QStringLiteral("b")))),
                                 output(OutputFormat::jpeg, OutputState::failed(failure(QStringLiteral("c"))))});
    // One output has bytes and three failed. A single produced output gets no badge, so the count
    // is 0 and not 1, and the failure label takes the plural.
    const FileRowContent content = FileRowContent::of(three, 1);
    EXPECT_EQ(content.failureMarkAccessibilityLabel, "3 outputs failed");
    EXPECT_EQ(content.badgeCount, 0);
    EXPECT_EQ(content.accessibleText(), "IMG 0042.png, 1200 × 800");
    // The description joins failures, sizes and saving in that order; the name and dimensions are
    // left to the accessible text.
    EXPECT_EQ(content.accessibleDescription(), "3 outputs failed, 100 KB to 40 KB, −60%");
}

} // namespace
