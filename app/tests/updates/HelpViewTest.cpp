// SPDX-License-Identifier: MIT
#include "FeedServer.h"
#include "HelpView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace dorvtest {
namespace {

// Tests a help view of three tabs: its diagnostics text, the button that copies it, the
// accessibility of its labels and its mail link. The views are built from environment(), whose
// fixed diagnostics and address let the expected strings be written out in full; one test reads
// the running machine instead and checks only what holds anywhere. The text format is pinned by a
// table of cases given to the static formatter, and the copy test then follows the same text from
// label to clipboard. The clipboard is shared by the whole process, so that test fills it first.
constexpr quint64 gib = quint64(1) << 30;

// The view gets a callable, not the values; it captures d by copy because the parameter is gone
// once this function returns.
HelpView::Environment environment(HelpView::Diagnostics d = {QStringLiteral("0.0.12"), QStringLiteral("42"),
                                                             QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
                                                             QStringLiteral("x86_64"), 16 * gib})
{
    return HelpView::Environment{[d] { return d; }, QStringLiteral("help@dorv.invalid")};
}

struct DiagnosticsCase {
    const char* name;
    HelpView::Diagnostics diagnostics;
    const char* text;
};

// gtest finds this by the argument's type, so it must stay in the namespace of DiagnosticsCase;
// otherwise a failure prints the raw bytes of the case.
void PrintTo(const DiagnosticsCase& c, std::ostream* os)
{
    *os << c.name;
}

// Memory is cut down to whole units, not rounded: 17.9 gives 17 and one byte less than gib gives
// 0. A missing version or build reads "unknown", but a missing system name leaves its line empty.
// 6144 * gib does not fit in 32 bits even when counted in KB (6442450944).
const DiagnosticsCase diagnosticsCases[] = {
    {"full",
     {QStringLiteral("0.0.12"), QStringLiteral("42"), QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
      QStringLiteral("x86_64"), 16 * gib},
     "Dorv 0.0.12 (42)\nDebian GNU/Linux 12 (bookworm)\nx86_64, 16 GB memory"},
    {"noBuild",
     {QStringLiteral("0.0.12"), QString(), QStringLiteral("Fedora Linux 40"), QStringLiteral("arm64"),
      quint64(17.9 * double(gib))},
     "Dorv 0.0.12 (unknown)\nFedora Linux 40\narm64, 17 GB memory"},
    {"nothingKnown",
     {QString(), QString(), QString(), QStringLiteral("riscv64"), gib - 1},
     "Dorv unknown (unknown)\n\nriscv64, 0 GB memory"},
    {"beyond32Bits",
     {QStringLiteral("1.2"), QStringLiteral("7"), QStringLiteral("Linux"), QStringLiteral("x86_64"), 6144 * gib},
     "Dorv 1.2 (7)\nLinux\nx86_64, 6144 GB memory"},
};

class DiagnosticsText : public ::testing::TestWithParam<DiagnosticsCase> {};

TEST_P(DiagnosticsText, IsThreeLines)
{
    const QString text = HelpView::diagnosticsText(GetParam().diagnostics);
    EXPECT_EQ(text, QString::fromUtf8(GetParam().text));
    // Counting the breaks catches a dropped middle line, which must stay even when the system name
    // is empty.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 2);
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
}

INSTANTIATE_TEST_SUITE_P(Machines, DiagnosticsText, ::testing::ValuesIn(diagnosticsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HelpView, TheMachinesDiagnosticsNameItsArchitecture)
{
    const HelpView::Diagnostics d = HelpView::Diagnostics::current();
    EXPECT_FALSE(d.version.isEmpty());
    // This is the architecture the program was built for, which can differ from that of the
    // machine running it.
    EXPECT_EQ(d.architecture, QSysInfo::buildCpuArchitecture());
    EXPECT_GT(d.memoryBytes, 0u);
}

// The clipboard holds the diagnostics alone, and the button keeps saying
// so through presses and tab switches, until the view is made again.
TEST(HelpView, CopyReplacesTheClipboardAndStaysCopied)
{
    // Three formats are put in, so a copy that only changed the text would leave the URLs and the
    // custom data behind and fail the formats check.
    auto* old = new QMimeData;
    old->setText(QStringLiteral("earlier"));
    old->setUrls({QUrl::fromLocalFile(QStringLiteral("/photos/a.png"))});
    old->setData(QStringLiteral("application/x-dorv-test"), "bytes");
    // The clipboard takes ownership of old.
    QGuiApplication::clipboard()->setMimeData(old);

    {
        HelpView view(environment());
        EXPECT_EQ(view.currentIndex(), 0);
        EXPECT_EQ(view.copyButton()->text(), HelpView::copyTitle);
        EXPECT_EQ(view.diagnosticsLabel()->text(), view.diagnosticsText());
        view.copyButton()->click();

        // Fetched after the click, since copying puts a new data object in the clipboard.
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->text(),
                  QStringLiteral("Dorv 0.0.12 (42)\nDebian GNU/Linux 12 (bookworm)\nx86_64, 16 GB memory"));
        EXPECT_EQ(data->text(), view.diagnosticsLabel()->text());
        EXPECT_EQ(data->formats(), QStringList{QStringLiteral("text/plain")});
        EXPECT_TRUE(view.copiedDiagnostics());
        EXPECT_EQ(view.copyButton()->text(), HelpView::copiedTitle);

        view.copyButton()->click();
        // From tab 0, this order selects each tab and also returns to the first one.
        for (int tab : {1, 0, 2})
            view.setCurrentIndex(tab);
        EXPECT_EQ(view.copyButton()->text(), HelpView::copiedTitle);
    }
    // The clipboard still holds the text here, so the copied state must belong to the view and not
    // be read back from the clipboard.
    HelpView reopened(environment());
    EXPECT_FALSE(reopened.copiedDiagnostics());
    EXPECT_EQ(reopened.copyButton()->text(), HelpView::copyTitle);
}

// Every page: titles are headings; bodies are plain text the user can
// select with the mouse and the keyboard.
TEST(HelpView, TitlesAreHeadingsAndBodiesAreSelectable)
{
    HelpView view(environment());
    // Stops the test on a wrong count: the loop uses tab as an index into two tables of three
    // entries.
    ASSERT_EQ(view.count(), 3);
    const QStringList tabs{QStringLiteral("Using Dorv"), QStringLiteral("Privacy"), QStringLiteral("Support")};
    const int sections[] = {6, 3, 3};
    for (int tab = 0; tab < view.count(); ++tab) {
        EXPECT_EQ(view.tabText(tab), tabs[tab]);
        EXPECT_FALSE(view.tabIcon(tab).isNull());
        auto* scroll = qobject_cast<QScrollArea*>(view.widget(tab));
        ASSERT_NE(scroll, nullptr);
        int headings = 0;
        for (QLabel* label : scroll->widget()->findChildren<QLabel*>()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
            ASSERT_NE(accessible, nullptr);
            if (accessible->role() == QAccessible::Heading) {
                ++headings;
                EXPECT_EQ(accessible->text(QAccessible::Name), label->text());
                continue;
            }
            EXPECT_TRUE(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse))
                << label->text().toStdString();
            EXPECT_TRUE(label->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard))
                << label->text().toStdString();
        }
        EXPECT_EQ(headings, sections[tab]) << tabs[tab].toStdString();
    }
}

TEST(HelpView, MailLinkOpensTheSupportAddress)
{
    // Made before the view, so that an address opened while the view is being built would be
    // recorded too.
    OpenedURLs opened(QStringLiteral("mailto"));
    HelpView view(environment());
    EXPECT_EQ(view.emailLink()->text(), HelpView::emailLinkTitle);
    EXPECT_TRUE(opened.urls.isEmpty());
    view.emailLink()->click();
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl(QStringLiteral("mailto:help@dorv.invalid"))});
}

} // namespace
} // namespace dorvtest
