// SPDX-License-Identifier: MIT
#pragma once

#include <QButtonGroup>
#include <QFont>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QFormLayout;
class QVBoxLayout;

// The pieces the Settings panes are built of: grouped sections, secondary
// notes and segmented pickers.
namespace SettingsForm {

// The margins around a pane's sections and the space between them.
inline constexpr int paneMargin = 20;
inline constexpr int sectionSpacing = 12;

// A pane's column of sections.
QVBoxLayout* paneLayout(QWidget* pane);
// A new grouped section at the end of `pane`, with its rows.
QFormLayout* addSection(QVBoxLayout* pane);
// A labelled row whose label sits level with the field's first line (the
// first shown of `firstLines`, else the field itself), also when the field
// grows below it.
QLabel* addRow(QFormLayout* form, const QString& text, QWidget* field, const QList<QWidget*>& firstLines = {});
// The text under a row: plain, wrapping, in the callout font and the
// secondary colour.
QLabel* note(const QString& text = {});
// Callout type: twelve thirteenths of body text.
QFont calloutFont(const QFont& base);
// Puts the row of `label` and `field` into the form at `index`, or takes
// it out keeping its widgets. A form whose rows are merely hidden gets its
// height for a width wrong, so rows that come and go are taken out.
void setRowShown(QFormLayout* form, int index, QLabel* label, QWidget* field, bool shown);
bool isRowShown(QFormLayout* form, const QWidget* field);
// Enables or disables a row's field and its label together.
void setRowEnabled(QFormLayout* form, QWidget* field, bool enabled);

} // namespace SettingsForm

// A row of checkable segments of which at most one is selected. Only a
// click by the user emits `segmentClicked`; `select` is silent.
class SegmentedPicker final : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedPicker(const QStringList& titles, QWidget* parent = nullptr);

    QAbstractButton* segment(int index) const;
    int count() const;
    // The selected segment, or none.
    std::optional<int> selected() const;
    // Selects one segment, or none: exclusivity cannot clear a selection,
    // so it is lifted meanwhile.
    void select(std::optional<int> index);

Q_SIGNALS:
    void segmentClicked(int index);

private:
    QButtonGroup group_;
};
