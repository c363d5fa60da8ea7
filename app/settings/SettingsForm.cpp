// SPDX-License-Identifier: MIT
#include "SettingsForm.h"

#include "DesignTokens.h"
#include "FlushLayouts.h"

#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Keeps a label as tall as the first shown of its field's first lines and
// no taller: the form gives a label beside a taller cell more height and
// would centre its text down it.
class FirstLineHeight final : public QObject {
public:
    // The label owns this object, so the filter ends with it. The lines are held as plain pointers
    // and have to last as long as the label.
    FirstLineHeight(QLabel* label, QList<QWidget*> lines) : QObject(label), label_(label), lines_(std::move(lines))
    {
        for (QWidget* line : lines_)
            line->installEventFilter(this);
        follow();
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        // The two parent-relative events arrive when a line is itself shown or hidden, even inside
        // a hidden window, and can change which line comes first. The other three can change a
        // line's size hint.
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::Polish:
        case QEvent::FontChange:
        case QEvent::StyleChange:
            follow();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void follow()
    {
        for (QWidget* line : lines_) {
            // isHidden() does not count a line as hidden merely because its window is. If no line
            // is shown, the label keeps the height it had.
            if (!line->isHidden()) {
                label_->setFixedHeight(line->sizeHint().height());
                return;
            }
        }
    }

    QLabel* label_;
    QList<QWidget*> lines_;
};

} // namespace

namespace SettingsForm {

QVBoxLayout* paneLayout(QWidget* pane)
{
    auto* layout = new QVBoxLayout(pane);
    // The bottom margin is zero because the host adds its own: SettingsView::addPane sets
    // paneBottomPadding there.
    layout->setContentsMargins(paneMargin, paneMargin, paneMargin, 0);
    layout->setSpacing(sectionSpacing);
    return layout;
}

QFormLayout* addSection(QVBoxLayout* pane)
{
    auto* box = new QGroupBox;
    auto* form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
    // Label and field have to stay side by side, since addRow() lines the label up with the
    // field's first line.
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    pane->addWidget(box);
    return form;
}

QLabel* addRow(QFormLayout* form, const QString& text, QWidget* field, const QList<QWidget*>& firstLines)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    new FirstLineHeight(label, firstLines.isEmpty() ? QList<QWidget*>{field} : firstLines);
    form->addRow(label, field);
    return label;
}

QFont calloutFont(const QFont& base)
{
    return DesignTokens::calloutFont(base);
}

QLabel* note(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(calloutFont(label->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, DesignTokens::secondaryColor(palette));
    label->setPalette(palette);
    // Inside a button the label would inherit the button's text role and
    // draw in the full text colour.
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

void setRowShown(QFormLayout* form, int index, QLabel* label, QWidget* field, bool shown)
{
    // The row stays -1 when the field is not in the form. That is the only record of whether the
    // row is shown, so repeating a call with the same `shown` does nothing.
    int row = -1;
    QFormLayout::ItemRole role;
    form->getWidgetPosition(field, &row, &role);
    if (shown && row < 0) {
        // `index` counts the rows in the form at this moment, so a caller has to allow for others
        // that are taken out.
        form->insertRow(index, label, field);
        label->show();
        field->show();
    } else if (!shown && row >= 0) {
        // takeRow() hands over the layout items without deleting the widgets. The items are freed
        // here, and the widgets must be hidden or they would stay drawn where they were.
        const QFormLayout::TakeRowResult taken = form->takeRow(row);
        delete taken.labelItem;
        delete taken.fieldItem;
        label->hide();
        field->hide();
    }
}

bool isRowShown(QFormLayout* form, const QWidget* field)
{
    int row = -1;
    QFormLayout::ItemRole role;
    form->getWidgetPosition(const_cast<QWidget*>(field), &row, &role);
    return row >= 0;
}

void setRowEnabled(QFormLayout* form, QWidget* field, bool enabled)
{
    field->setEnabled(enabled);
    // A row without a label gives null here, and then only the field changes.
    if (QWidget* label = form->labelForField(field))
        label->setEnabled(enabled);
}

} // namespace SettingsForm

SegmentedPicker::SegmentedPicker(const QStringList& titles, QWidget* parent) : QWidget(parent)
{
    auto* layout = flushRow(this, 0);
    group_.setExclusive(true);
    for (qsizetype i = 0; i < titles.size(); ++i) {
        auto* button = new QToolButton;
        button->setText(titles[i]);
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The id equals the segment's index, which lets idClicked be forwarded unchanged and
        // segment() and selected() work without a lookup table.
        group_.addButton(button, int(i));
        layout->addWidget(button);
    }
    connect(&group_, &QButtonGroup::idClicked, this, &SegmentedPicker::segmentClicked);
}

QAbstractButton* SegmentedPicker::segment(int index) const
{
    return group_.button(index);
}

int SegmentedPicker::count() const
{
    return int(group_.buttons().size());
}

std::optional<int> SegmentedPicker::selected() const
{
    const int id = group_.checkedId();
    // checkedId() is -1 when nothing is checked.
    return id < 0 ? std::nullopt : std::optional<int>(id);
}

void SegmentedPicker::select(std::optional<int> index)
{
    const QSignalBlocker blocker(&group_);
    group_.setExclusive(false);
    for (QAbstractButton* button : group_.buttons()) {
        const QSignalBlocker buttonBlocker(button);
        // With four segments, select(2) checks id 2 and clears 0, 1 and 3. None, or an index no
        // segment has, clears them all.
        button->setChecked(index && group_.id(button) == *index);
    }
    // Exclusivity has to return before the next click, or that click would leave the earlier
    // segment checked as well.
    group_.setExclusive(true);
}
