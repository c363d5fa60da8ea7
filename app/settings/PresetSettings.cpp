// SPDX-License-Identifier: MIT
#include "PresetSettings.h"

#include "AccessibleFactory.h"
#include "BatchViewModel.h"
#include "DesignTokens.h"
#include "GeneralSettings.h"
#include "SettingsForm.h"
#include "SymbolIcon.h"

#include "session/Batch.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QVBoxLayout>

namespace {

// Builds a column of choice rows, each one a single button to the mouse and a single element to
// assistive technology. A click goes to the view model's setActivePreset, and sync() then reads
// the batch's plan back and sets the check of every row from it. The same sync() answers
// outputPlanChanged, so a plan changed elsewhere reaches the marks too. Selection is therefore
// never decided by the rows. Row order matters: row 0 means no preset, and row i stands for entry
// i - 1 of PipelinePreset::builtIn().
constexpr int markSide = 16;

const QString noneTitle = QStringLiteral("None");
const QString noneDetail = QStringLiteral("One file per image, in the format chosen under General.");
const QString footerText = QStringLiteral(
    "A preset writes several files per image. Quality, resizing and destination still come from the other tabs.");

// The row as one element: a check button without children of its own.
class PresetRowAccessible final : public QAccessibleWidget {
public:
    explicit PresetRowAccessible(PresetRow* row) : QAccessibleWidget(row, QAccessible::Button) {}

    // The row's labels are real child widgets, which the base class would report. This override
    // and the two below have to agree that there are none, or a reader could step into the labels
    // and read the texts twice.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return row()->accessibleText();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        // The base supplies focus, enabled and similar bits. Checked and selected both come from
        // isChecked(), and updateMark() announces the same two bits.
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = row()->isChecked();
        state.selected = row()->isChecked();
        state.selectable = true;
        return state;
    }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString& name) override
    {
        // Pressing goes through click(), so it emits clicked and runs the same handler as a mouse
        // click. Calling setChecked here would move the mark without changing the plan.
        if (name == pressAction())
            row()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    PresetRow* row() const { return static_cast<PresetRow*>(widget()); }
};

QAccessibleInterface* presetRowAccessible(const QString& className, QObject* object)
{
    // Qt offers each factory the class name and the object. A null result lets it go on to other
    // factories, so anything but a PresetRow has to be declined here.
    if (className == QLatin1String("PresetRow") && object && object->isWidgetType())
        return new PresetRowAccessible(static_cast<PresetRow*>(object));
    return nullptr;
}

// Lets mouse events fall through a label to the row beneath it, so that a press on the title or
// the mark lands on the button.
QLabel* passive(QLabel* label)
{
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

PresetRow::PresetRow(const QString& title, const QString& detail, std::optional<qsizetype> count, QWidget* parent)
    : QAbstractButton(parent), detail_(detail)
{
    installAccessibleFactoryOnce<presetRowAccessible>();
    setCheckable(true);
    // paintEvent never draws this text, the title label below does. It is stored because
    // accessibleText() reads the title from text().
    setText(title);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(10);
    mark_ = passive(new QLabel);
    mark_->setFixedSize(markSide, markSide);
    layout->addWidget(mark_, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = passive(new QLabel(title));
    titleLabel->setTextFormat(Qt::PlainText);
    detailLabel_ = passive(SettingsForm::note(detail));
    texts->addWidget(titleLabel);
    texts->addWidget(detailLabel_);
    layout->addLayout(texts, 1);
    layout->addSpacing(8);

    countLabel_ = passive(SettingsForm::note(count ? GeneralSettings::fileCount(*count) : QString()));
    countLabel_->setWordWrap(false);
    countLabel_->setVisible(count.has_value());
    layout->addWidget(countLabel_, 0, Qt::AlignTop);

    connect(this, &QAbstractButton::toggled, this, &PresetRow::updateMark);
    updateMark();
}

QString PresetRow::markSymbol() const
{
    return isChecked() ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
}

QString PresetRow::accessibleText() const
{
    QStringList parts{text(), detail_};
    // isVisibleTo(this) ignores whether the row itself is on screen, so the count is also read
    // while the pane is hidden. A count of 3 ends the text with ", 3 files"; the row without a
    // preset ends with its detail.
    if (countLabel_->isVisibleTo(this))
        parts.append(countLabel_->text());
    return parts.join(QStringLiteral(", "));
}

void PresetRow::updateMark()
{
    const QColor color = isChecked() ? palette().color(QPalette::Highlight) : DesignTokens::secondaryColor(palette());
    mark_->setPixmap(SymbolIcon::pixmap(markSymbol(), color, markSide, devicePixelRatioF()));
    // The event carries which bits changed, not their new values; a reader fetches those through
    // PresetRowAccessible::state().
    QAccessibleStateChangeEvent event(this, [] {
        QAccessible::State changed;
        changed.checked = true;
        changed.selected = true;
        return changed;
    }());
    QAccessible::updateAccessibility(&event);
}

// Qt calls this for setChecked but not for the toggle inside a click. That toggle reaches
// updateMark() through the toggled signal, while sync() blocks signals and depends on this
// handler, so both routes are needed.
void PresetRow::checkStateSet()
{
    QAbstractButton::checkStateSet();
    updateMark();
}

void PresetRow::paintEvent(QPaintEvent*)
{
    // The child labels paint themselves, which leaves the focus frame as the only thing to draw
    // here.
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(QPalette::Window);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

void PresetRow::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // The mark is a finished pixmap with its colour baked in, so it has to be rendered again when
    // the palette changes or the row switches between enabled and disabled colours.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        updateMark();
}

PresetSettings::PresetSettings(BatchViewModel& viewModel, QWidget* parent) : QWidget(parent), viewModel_(viewModel)
{
    QVBoxLayout* pane = SettingsForm::paneLayout(this);
    QFormLayout* section = SettingsForm::addSection(pane);

    auto* none = new PresetRow(noneTitle, noneDetail, std::nullopt);
    section->addRow(none);
    rows_.append(none);
    connect(none, &QAbstractButton::clicked, this, [this] {
        viewModel_.setActivePreset(std::nullopt);
        // The click has already toggled the row, so clicking the chosen one unchecks it. The plan
        // may not change then and send no signal, and this direct call is what checks the row
        // again.
        sync();
    });
    for (const PipelinePreset& preset : PipelinePreset::builtIn()) {
        auto* row = new PresetRow(preset.name, preset.detail, preset.outputs.size());
        section->addRow(row);
        rows_.append(row);
        connect(row, &QAbstractButton::clicked, this, [this, preset] {
            viewModel_.setActivePreset(preset);
            sync();
        });
    }
    pane->addWidget(SettingsForm::note(footerText));
    pane->addStretch(1);

    connect(&viewModel_.batch(), &Batch::outputPlanChanged, this, &PresetSettings::sync);
    sync();
}

void PresetSettings::sync()
{
    const std::optional<PipelinePreset> active = viewModel_.batch().outputPlan().activePreset();
    const QList<PipelinePreset>& presets = PipelinePreset::builtIn();
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        // With the second built-in preset active, row 0 is cleared and row 2 matches presets[1].
        // With none active, row 0 is checked and the test of `active` keeps the other rows from
        // reading an empty optional.
        const bool selected = i == 0 ? !active : active && active->id == presets[i - 1].id;
        const QSignalBlocker blocker(rows_[i]);
        rows_[i]->setChecked(selected);
    }
}
