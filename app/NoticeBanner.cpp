// SPDX-License-Identifier: MIT
#include "NoticeBanner.h"

#include "WindowPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

// Lays out the message and the two buttons in a row and paints the capsule behind them. Each new
// notice is stored and decides which buttons appear; Reveal sends the stored notice back with its
// signal, while Undo only reports the click.
NoticeBanner::NoticeBanner(QWidget* parent) : QWidget(parent)
{
    QFont callout = font();
    callout.setPointSizeF(callout.pointSizeF() * 0.95);
    setFont(callout);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(14);
    message_ = new QLabel;
    message_->setTextFormat(Qt::PlainText);
    row->addWidget(message_);
    reveal_ = new QToolButton;
    reveal_->setText(QStringLiteral("Reveal"));
    undo_ = new QToolButton;
    undo_->setText(QStringLiteral("Undo"));
    for (QToolButton* button : {reveal_, undo_}) {
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        QPalette accented = button->palette();
        accented.setColor(QPalette::ButtonText, WindowPalette::accent(palette()));
        button->setPalette(accented);
        row->addWidget(button);
    }
    connect(reveal_, &QToolButton::clicked, this, [this] {
        // No notice is stored until the first show(notice), and an empty optional must not be
        // dereferenced.
        if (notice_)
            Q_EMIT revealClicked(*notice_);
    });
    connect(undo_, &QToolButton::clicked, this, &NoticeBanner::undoClicked);
}

// Fills the banner but does not make it visible: this overload hides QWidget::show(), so
// visibility has to be set separately.
void NoticeBanner::show(const BatchNotice& notice)
{
    notice_ = notice;
    message_->setText(notice.message);
    reveal_->setVisible(!notice.revealURLs.isEmpty());
    undo_->setVisible(notice.undoable);
    // Comes last, because a hidden button takes no room in the row and the size must fit what is
    // left.
    adjustSize();
}

QString NoticeBanner::message() const
{
    return message_->text();
}

void NoticeBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the outline, 1 wide and centred on its path, is not clipped at the
    // edge. A banner 40 high gives a capsule of 39 and a radius of 19.5.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = capsule.height() / 2;
    painter.setPen(QPen(WindowPalette::quaternary(palette()), 1));
    painter.setBrush(WindowPalette::withAlpha(palette().color(QPalette::Window).lighter(104), 0.96));
    painter.drawRoundedRect(capsule, radius, radius);
}
