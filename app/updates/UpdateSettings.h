// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class UpdaterManager;

// The Updates pane of Settings: the automatic-check preference, a button
// that checks now, and a footer saying what a check sends.
class UpdateSettings final : public QWidget {
    Q_OBJECT

public:
    static const QString automaticTitle;
    static const QString footerText;
    static const QString noFeedFooterText;

    // `updater` outlives the pane.
    explicit UpdateSettings(UpdaterManager& updater, QWidget* parent = nullptr);

    UpdaterManager& updater() const { return updater_; }
    QCheckBox* automaticCheckBox() const { return automatic_; }
    QPushButton* checkButton() const { return check_; }
    QLabel* footer() const { return footer_; }

private:
    // Shows the updater's state; the box's signals are blocked meanwhile,
    // so showing the preference never writes it.
    void refresh();

    UpdaterManager& updater_;
    QCheckBox* automatic_;
    QPushButton* check_;
    QLabel* footer_;
};
