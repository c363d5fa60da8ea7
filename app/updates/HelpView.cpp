// SPDX-License-Identifier: MIT
#include "HelpView.h"

#include "AccessibleFactory.h"
#include "BuildSettings.h"
#include "FlushLayouts.h"
#include "PlainLabel.h"
#include "SymbolIcon.h"
#include "Symbols.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QSysInfo>
#include <QVBoxLayout>

#include <unistd.h>

// Builds the help window as three tabs of scrolling pages, each a column of titled text blocks.
// makeWindowContent() wraps a view in padding, and the view's constructor builds the pages from
// the environment it has just stored, which supplies the support address and the diagnostics.
// section() makes the titled blocks, page() stacks them, and the tab widget ends up owning the
// pages. supportPage() also keeps plain pointers to its label and buttons, which copyDiagnostics()
// relies on to update the page.
const QString HelpView::windowTitle = QStringLiteral("Dorv Help");
const QString HelpView::copyTitle = QStringLiteral("Copy Diagnostics");
const QString HelpView::copiedTitle = QStringLiteral("Diagnostics Copied");
const QString HelpView::emailLinkTitle = QStringLiteral("Email Dorv Support");

// A section title; announced as a heading. Its own class name lets the
// accessible factory claim it before the label's standard interface does.
class HelpHeading final : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;
};

namespace {

// Reports the Heading role where a label's own interface would report static text, so a screen
// reader can tell section titles from the text below them.
class HeadingAccessible final : public QAccessibleWidget {
public:
    explicit HeadingAccessible(HelpHeading* heading) : QAccessibleWidget(heading, QAccessible::Heading) {}

    QString text(QAccessible::Text t) const override
    {
        // The name is read from the label on each query, so a later setText() is picked up.
        // Description, help and the other kinds keep the base class's answers.
        if (t == QAccessible::Name)
            return static_cast<const QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

// Qt passes in the object's class name and then those of its base classes, the most derived first,
// and takes the first interface that is not null. Returning null leaves the object to the other
// factories. The name compared here comes from Q_OBJECT in HelpHeading: renaming that class means
// changing the literal too, or headings fall back to being plain labels.
QAccessibleInterface* headingFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("HelpHeading"))
        return new HeadingAccessible(static_cast<HelpHeading*>(object));
    return nullptr;
}

// The label has no parent yet; it belongs to the caller until a layout takes it.
QLabel* selectableText(const QString& text)
{
    QLabel* label = plainLabel(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setCursor(Qt::IBeamCursor);
    return label;
}

// A vertical scroll page of blocks, spaced 18 and padded 22.
QScrollArea* page(const QList<QWidget*>& blocks)
{
    // Ownership passes upwards: adding a block to the layout makes it a child of content,
    // setWidget() makes content a child of the scroll area, and addTab() later takes the scroll
    // area itself.
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(18);
    // Text takes the full width; buttons keep their own, at the leading edge.
    for (QWidget* block : blocks)
        layout->addWidget(block, 0, qobject_cast<QPushButton*>(block) ? Qt::AlignLeft : Qt::Alignment());
    // Takes up the spare height, so a short page keeps its blocks together at the top.
    layout->addStretch();
    auto* scroll = new QScrollArea;
    // Together with the hidden horizontal bar this ties the content to the viewport's width:
    // wrapped text reflows when the window narrows, and only the height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFrameShape(QFrame::NoFrame);
    // Called after the layout is installed on content, as QScrollArea requires for the content to
    // be laid out and visible.
    scroll->setWidget(content);
    return scroll;
}

// Keeps a build without a version readable: an empty version with build 42 prints as "Dorv unknown
// (42)" instead of leaving a gap.
QString orUnknown(const QString& value)
{
    return value.isEmpty() ? QStringLiteral("unknown") : value;
}

} // namespace

HelpView::Diagnostics HelpView::Diagnostics::current()
{
    // sysconf() returns -1 when it has no answer, so both values must be positive before they are
    // used; otherwise the memory is reported as 0. The casts come before the multiplication so
    // that it runs in 64 bits even where long has 32: 4194304 pages of 4096 bytes make 17179869184
    // bytes.
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const quint64 memory = pages > 0 && pageSize > 0 ? quint64(pages) * quint64(pageSize) : 0;
    // The values are matched to the fields by position. Four of them are strings, so a swapped
    // pair would still compile.
    return Diagnostics{QString::fromLatin1(BuildSettings::version), QString::fromLatin1(BuildSettings::buildNumber),
                       QSysInfo::prettyProductName(), QSysInfo::buildCpuArchitecture(), memory};
}

HelpView::Environment HelpView::Environment::current()
{
    // Stores the function's address and not its result, so the machine is queried when a text is
    // built, not here.
    return Environment{&Diagnostics::current, QString::fromLatin1(BuildSettings::supportEmail)};
}

std::unique_ptr<QWidget> HelpView::makeWindowContent(Environment environment)
{
    auto content = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(content.get());
    // The style's left margin serves for all four sides, which keeps the padding even.
    const int padding = content->style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    layout->setContentsMargins(padding, padding, padding, padding);
    // The layout makes the view a child of content, so the returned pointer owns the whole tree.
    layout->addWidget(new HelpView(std::move(environment)));
    return content;
}

HelpView::HelpView(QWidget* parent) : HelpView(Environment::current(), parent) {}

HelpView::HelpView(Environment environment, QWidget* parent) : QTabWidget(parent), environment_(std::move(environment))
{
    // Comes before the pages are built, so no heading can be queried while Qt would still give it
    // the ordinary label interface.
    installAccessibleFactoryOnce<headingFactory>();
    setMinimumSize(560, 500);
    // Read once, while the view is being built; the three icons are requested in this colour.
    const QColor symbolColor = palette().color(QPalette::WindowText);
    addTab(usingPage(), SymbolIcon::icon(QStringLiteral("questionmark.circle"), symbolColor, 16),
           QStringLiteral("Using Dorv"));
    addTab(privacyPage(), SymbolIcon::icon(QStringLiteral("hand.raised"), symbolColor, 16), QStringLiteral("Privacy"));
    addTab(supportPage(), SymbolIcon::icon(QStringLiteral("envelope"), symbolColor, 16), QStringLiteral("Support"));
    setCurrentIndex(0);
}

// The shift by 30 divides by 1073741824 and drops the remainder: 17179869184 bytes print as 16,
// and one byte less prints as 15. A memory size of 0, which current() uses for "not known", prints
// as 0. The four strings go into one arg() call, so a percent sign and digit inside one of them is
// not taken for the place of another.
QString HelpView::diagnosticsText(const Diagnostics& d)
{
    return QStringLiteral("Dorv %1 (%2)\n%3\n%4, %5 GB memory")
        .arg(orUnknown(d.version), orUnknown(d.build), d.operatingSystem, d.architecture)
        .arg(d.memoryBytes >> 30);
}

QString HelpView::diagnosticsText() const
{
    return diagnosticsText(environment_.diagnostics());
}

void HelpView::copyDiagnostics()
{
    // A fresh reading, which may differ from the one taken when the page was built, so the label
    // is rewritten along with the clipboard.
    const QString text = diagnosticsText();
    // What is copied is what the page shows.
    diagnosticsLabel_->setText(text);
    // setMimeData() hands this object to the clipboard, which deletes it; it must not be freed or
    // reused here.
    auto* data = new QMimeData;
    data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data);
    copiedDiagnostics_ = true;
    copyButton_->setText(copiedTitle);
}

QUrl HelpView::supportURL() const
{
    // The address is joined in without escaping, which is why Environment asks for one free of
    // URL-special characters: a "?" in it would start the query part and cut the address short.
    return QUrl(QStringLiteral("mailto:") + environment_.supportEmail);
}

QWidget* HelpView::section(const QString& title, const QString& body)
{
    auto* block = new QWidget;
    auto* layout = flushColumn(block, 6);
    // The class matters, not just the look: headingFactory() finds it by name, and a bold QLabel
    // would lose the heading role.
    auto* heading = new HelpHeading(title);
    // Stops Qt from guessing the format, so a title containing tags would be shown literally.
    heading->setTextFormat(Qt::PlainText);
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    layout->addWidget(heading);
    layout->addWidget(selectableText(body));
    return block;
}

QWidget* HelpView::usingPage() const
{
    return page({
        section(QStringLiteral("Stage, inspect, convert"),
                QStringLiteral("Drop images or folders into Dorv, or choose File → Open. Choose formats, quality and "
                               "resize settings in Settings. Dorv encodes temporary previews so you can inspect the "
                               "actual output before choosing Convert.")),
        section(QStringLiteral("Keep your originals"),
                QStringLiteral("Alongside and Export Folder keep originals and choose a new name if a file already "
                               "exists. Overwrite requires confirmation and cannot be undone. If the format changes, "
                               "Overwrite writes the new format and removes the original. Instant Convert never "
                               "overwrites originals.")),
        section(QStringLiteral("Temporary sessions"),
                QStringLiteral("The list and staged previews are discarded when you quit. Dorv asks before "
                               "discarding unfinished work. Converted files and your settings remain. Convert "
                               "anything you want to keep before quitting.")),
        section(
            QStringLiteral("Inspect with the keyboard"),
            QStringLiteral("Preview: Space or Ctrl+Y. Zoom: Ctrl+= and Ctrl+−. Fit: Ctrl+0. Actual size: Ctrl+1. Pan: "
                           "Alt and an arrow key. The zoom menu also shows either image or an equal split. Use "
                           "the Output picker to inspect each preset variant. Copy Snippet: Ctrl+Alt+C. "
                           "Shift-arrow extends the selection in Grid and Gallery. Escape returns to the list.")),
        section(QStringLiteral("Cancel and recover"),
                QStringLiteral("Cancel Encoding pauses staging; Resume continues it. Importing and writing must "
                               "finish. If writing fails, the staged output is kept. Choose Retry Failed in the "
                               "footer or File menu after resolving the cause. Choose Grant Access when Dorv needs "
                               "permission for the destination folder. Undo Convert removes only output files that "
                               "have not changed since Dorv wrote them.")),
        section(QStringLiteral("Supported images"),
                QStringLiteral("Dorv reads JPEG, PNG, GIF, WebP, HEIC, AVIF, TIFF, BMP, TGA, ICO, JPEG 2000 and "
                               "PBM, PGM, PPM and PAM images, common camera RAW formats and flattened PSD files. "
                               "Support depends on the camera and file contents. Images of other kinds, such as "
                               "OpenEXR, are listed as unsupported. A failed file stays in the list with its error; "
                               "other files can still convert.")),
    });
}

// The update paragraph describes what UpdateController and UpdateAlerts do: which occasions start
// a request, what it carries, and that a newer version leads only to an offer to open a page. A
// change to those classes can make this text untrue, so read both together.
QWidget* HelpView::privacyPage() const
{
    return page({
        section(QStringLiteral("Images stay on your computer"),
                QStringLiteral("Dorv processes your images on this computer; they are never uploaded. Dorv connects "
                               "to the network only to check for updates. Your settings and folder permissions are "
                               "stored on this computer. Temporary previews are removed at the next launch.")),
        section(QStringLiteral("Updates"),
                QStringLiteral("When you choose Check for Updates or turn on automatic checks, Dorv itself asks its "
                               "update host whether a newer version exists. The host receives ordinary request "
                               "information such as your IP address and the app version. Images and file paths are "
                               "not sent, and Dorv sends no system profile. It never installs anything: when an "
                               "update is available, it offers to open the download page.")),
        section(QStringLiteral("Support and diagnostics"),
                QStringLiteral("Dorv sends no analytics or automatic crash reports. The Support tab lets you review "
                               "and copy basic app and system information. Sending an email or crash report is your "
                               "choice; review it before sharing. For questions about your data, write to %1.")
                    .arg(environment_.supportEmail)),
    });
}

// Not const, unlike the other page builders, because it fills the three widget pointers. They are
// created ahead of the page() call so that their signals and fonts are set before they are placed
// among the sections. The paragraph above the diagnostics names what diagnosticsText() prints, so
// a field added there has to be mentioned here as well.
QWidget* HelpView::supportPage()
{
    emailLink_ = new QPushButton(emailLinkTitle);
    // A link: no frame, flush with the text above.
    emailLink_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: palette(link); }"));
    emailLink_->setCursor(Qt::PointingHandCursor);
    // Tooltips detect rich text by themselves, so the address is escaped to keep it from being
    // read as markup.
    emailLink_->setToolTip(supportURL().toString().toHtmlEscaped());
    // The link is built again at each click. With this as the context, the connection ends with
    // the view.
    connect(emailLink_, &QPushButton::clicked, this, [this] { QDesktopServices::openUrl(supportURL()); });

    diagnosticsLabel_ = selectableText(diagnosticsText());
    // The system's fixed-width font may come in another size, so it takes the view's own to match
    // the text around it.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(font().pointSizeF());
    diagnosticsLabel_->setFont(mono);
    // Undoes the wrapping set by selectableText(), so each of the three diagnostic lines stays on
    // one row.
    diagnosticsLabel_->setWordWrap(false);

    copyButton_ = new QPushButton(copyTitle);
    connect(copyButton_, &QPushButton::clicked, this, &HelpView::copyDiagnostics);

    return page({
        section(QStringLiteral("Get help"),
                QStringLiteral("Write to %1 with your question. Include what you were doing, what you expected and "
                               "what happened. Please don't send client images; describe them instead.")
                    .arg(environment_.supportEmail)),
        emailLink_,
        section(QStringLiteral("Diagnostics you can review"),
                QStringLiteral("The diagnostics below contain only Dorv's version, the operating system's version, the "
                               "processor architecture and the memory size. They include no file names, images, "
                               "email addresses or device identifiers. Copy them into your support email if they "
                               "help.")),
        diagnosticsLabel_,
        copyButton_,
        section(QStringLiteral("After a crash"),
                QStringLiteral("If your system keeps crash reports, list them with coredumpctl list dorv in a "
                               "terminal and look for Dorv at the time of the crash. Review it before attaching it "
                               "to a support email: crash reports can contain file paths and other personal "
                               "information.")),
    });
}

#include "HelpView.moc"
