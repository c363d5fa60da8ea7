// SPDX-License-Identifier: MIT
#include "FileRowView.h"

#include "AssetListModel.h"
#include "ByteCountText.h"
#include "DesignTokens.h"
#include "ItemStatus.h"
#include "ReduceMotion.h"
#include "Symbols.h"
#include "ThumbnailStore.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Draws a list row and animates its trailing edge. paint() makes a FileRowContent from the model's
// item, layout() turns it into positioned pieces, and paintTrailing() or paintCrossFade() draws
// them; the file name gets the width left over. Between paints, fades_ holds what a row last
// showed, and a difference from it can start a size roll or a cross-fade. A row that is still
// moving queues its rectangle, and tick() asks for a repaint of the queued ones, so an animation
// goes on as long as its paints queue again. helpAt() repeats the layout to find the tooltip under
// the pointer.
constexpr int horizontalPadding = 10;
constexpr int spacing = 10;
constexpr int trailingSpacing = 6;
constexpr int minimumSpacer = 12;
constexpr int thumbnailRadius = 6;
// Upper bound for the failure symbol, its gap and the text together; a narrow row lowers it to
// half its width.
constexpr int failureWidth = 260;
constexpr int spinnerSide = 14;
constexpr int minimumRowWidth = 200;
constexpr int tickMs = 33;
// A row unseen for longer shows its new phase without a fade.
constexpr qint64 seenRecentlyMs = 1000;
// Must stay above seenRecentlyMs: an entry this old would no longer start a fade or roll, so
// dropping it changes nothing on screen.
constexpr qint64 forgetFadesMs = 10000;

// `color` with its own alpha multiplied by `opacity`.
QColor faded(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QFont weighted(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

QFont caption2(const QFont& base)
{
    QFont font = DesignTokens::captionFont(base);
    // A font sized in pixels reports a point size of -1; scaling that would be invalid, so such a
    // font keeps the caption size.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.9);
    return font;
}

// At most two lines of `text` in `width`, the second elided at its end.
QStringList twoLines(const QString& text, const QFont& font, double width)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    for (int i = 0; i < 2; ++i) {
        // The line is invalid once the text is used up, so short text gives one line and empty
        // text can give none.
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the line's start and length are read, because it decides
        // how much text the line takes.
        line.setLineWidth(width);
        if (i == 1) {
            // Takes everything from the second line's start to the end of the text, not just what
            // fits, so that the ellipsis shows when more was cut off.
            lines.append(QFontMetricsF(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        // Drops the space at the line break, which would otherwise count in the measured width and
        // shift right-aligned text.
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace

// One thing drawn at the trailing edge, with the tooltip it shows.
struct FileRowView::Piece {
    enum class Kind { text, symbol, spinner, badge, lines };
    // What a piece stands for, so that two phases' layouts can be matched
    // up; the size texts roll to a new value.
    enum class Role { none, original, arrow, newSize, saving, spinner, badge, failureMark, writtenMark, failure };
    Kind kind = Kind::text;
    QRectF rect;
    // The label for a text or badge, but the symbol's name for a symbol; wrapped text goes in
    // `lines` instead.
    QString text;
    QStringList lines;
    QFont font;
    QColor color;
    QColor fill;
    QString help;
    // A piece left at `none` has no counterpart in another layout, so a cross-fade never matches
    // it.
    Role role = Role::none;
};

FileRowView::FileRowView(ThumbnailStore* thumbnails, const ReduceMotion* reduceMotion, QObject* parent)
    : QStyledItemDelegate(parent), thumbnails_(thumbnails), reduceMotion_(reduceMotion)
{
    // Times kept in fades_ are milliseconds on this clock, so it has to run before the first
    // paint. The ticker is just configured here; paint() starts it when a row moves.
    clock_.start();
    ticker_.setInterval(tickMs);
    connect(&ticker_, &QTimer::timeout, this, &FileRowView::tick);
}

QSize FileRowView::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The list stretches rows to its width.
    return QSize(minimumRowWidth, rowHeight);
}

// Computes the trailing pieces, listed from left to right, without touching any animation state.
// paint() calls it for the old and the new content, and helpAt() for the tooltips, so a change
// here moves both the drawing and the hit areas. Without `drawnWidth` each text gets its resting
// width.
QList<FileRowView::Piece> FileRowView::layout(const Content& content, const QStyleOptionViewItem& option,
                                              const DrawnWidth& drawnWidth) const
{
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QPalette& palette = option.palette;
    const QColor primary = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor secondary = faded(primary, 0.55);
    const QColor tertiary = faded(primary, 0.35);
    const QColor quaternary = faded(primary, 0.2);
    const QColor accent = selected ? primary : palette.color(QPalette::Highlight);
    // Orange does not read on the selection's accent; the other trailing
    // texts take the selection's text colour there too.
    const QColor orange = selected ? primary : DesignTokens::orangeColor();
    const QFont body = option.font;
    const QFont caption = DesignTokens::captionFont(body);

    const QRectF row = QRectF(option.rect).adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    const double centre = row.center().y();
    // Right to left, so each piece knows where it ends.
    QList<Piece> pieces;
    double right = row.right();
    // Puts a piece against the current right edge and moves that edge on: with `right` at 390, a
    // piece 50 wide covers 340 to 390 and the next one ends at 334. Prepending turns the
    // right-to-left placing into a left-to-right list.
    auto place = [&](Piece piece, double width, double height) {
        piece.rect = QRectF(right - width, centre - height / 2, width, height);
        right -= width + trailingSpacing;
        pieces.prepend(piece);
    };
    auto text = [&](const QString& value, const QFont& font, const QColor& color, const QString& help = {},
                    Piece::Role role = Piece::Role::none) {
        const QFontMetricsF metrics(font);
        const Piece piece{Piece::Kind::text, {}, value, {}, font, color, {}, help, role};
        // The piece is passed before it has a rectangle, so the callback can go by its role, font
        // and text but not by its position. An empty std::function throws when called, hence the
        // test.
        const std::optional<double> drawn = drawnWidth ? drawnWidth(piece) : std::nullopt;
        place(piece, drawn.value_or(metrics.horizontalAdvance(value)), metrics.height());
    };
    auto symbol = [&](const QString& name, double side, const QColor& color, const QString& help = {},
                      Piece::Role role = Piece::Role::none) {
        place(Piece{Piece::Kind::symbol, {}, name, {}, {}, color, {}, help, role}, side, side);
    };
    // Called in reverse of reading order: the saving goes in first and ends up rightmost, the
    // original last and leftmost. Reading the saving without a test relies on FileRowContent
    // setting it whenever it sets the new size.
    auto sizes = [&](const SizeComparison& s) {
        if (s.newSize) {
            const double opacity = s.estimate ? 0.55 : 1.0;
            text(*s.saving, weighted(body, QFont::DemiBold), faded(s.larger ? orange : accent, opacity), {},
                 Piece::Role::saving);
            text(*s.newSize, weighted(body, QFont::Medium), s.estimate ? secondary : primary, {}, Piece::Role::newSize);
        } else {
            text(QStringLiteral("—"), body, quaternary, {}, Piece::Role::newSize);
        }
        symbol(QStringLiteral("arrow.right"), QFontMetricsF(caption2(body)).height() * 0.8, tertiary, {},
               Piece::Role::arrow);
        text(s.original, body, tertiary, {}, Piece::Role::original);
    };

    switch (content.trailing) {
    case Trailing::estimate:
        // Placed before the sizes, so it stands to their right at the row's edge.
        if (content.spinner)
            place(Piece{Piece::Kind::spinner, {}, {}, {}, {}, secondary, {}, {}, Piece::Role::spinner}, spinnerSide,
                  spinnerSide);
        sizes(content.sizes);
        break;
    case Trailing::failure: {
        const QFontMetricsF metrics(caption);
        const double symbolSide = metrics.height() * 0.9;
        // The text's share after the symbol and a gap of 4. With a row 400 wide and a symbol of 12
        // that is min(260, 200) - 12 - 4 = 184; a row 80 wide would leave 24, so the floor of 40
        // applies.
        const double available = std::max(40.0, std::min<double>(failureWidth, row.width() / 2) - symbolSide - 4);
        const QStringList lines = twoLines(content.failureText, caption, available);
        double width = 0;
        for (const QString& line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        // The block is as wide as its longest line rather than the width allowed, which keeps the
        // symbol close to short messages.
        place(Piece{Piece::Kind::lines, {}, {}, lines, caption, orange, {}, {}, Piece::Role::failure}, width,
              metrics.height() * double(lines.size()));
        // place() has already moved the edge by trailingSpacing; giving back 6 - 4 = 2 leaves the
        // gap of 4 that `available` reserved before the symbol.
        right += trailingSpacing - 4;
        symbol(QStringLiteral("exclamationmark.triangle"), symbolSide, orange);
        break;
    }
    case Trailing::rejected:
        text(content.failureText, caption, secondary, {}, Piece::Role::failure);
        break;
    case Trailing::outputs: {
        const QFontMetricsF metrics(caption);
        if (content.writtenMark)
            symbol(QStringLiteral("checkmark.circle.fill"), metrics.height() * 1.1, accent,
                   FileRowContent::writtenHelp(), Piece::Role::writtenMark);
        sizes(content.sizes);
        if (content.failureMarkHelp)
            symbol(QStringLiteral("exclamationmark.triangle.fill"), metrics.height(), orange, *content.failureMarkHelp,
                   Piece::Role::failureMark);
        if (content.badgeCount >= 2) {
            const QString label = QStringLiteral("×") + QString::number(content.badgeCount);
            // The extra 10 leaves 5 on each side of the label, room for the capsule's round ends.
            place(Piece{Piece::Kind::badge,
                        {},
                        label,
                        {},
                        caption,
                        secondary,
                        quaternary,
                        content.badgeHelp,
                        Piece::Role::badge},
                  metrics.horizontalAdvance(label) + 10, metrics.height() + 2);
        }
        break;
    }
    }
    return pieces;
}

double FileRowView::rollProgress(const Roll& roll, qint64 now)
{
    // A negative start marks a roll that is not running, which counts as finished. Otherwise the
    // elapsed share goes through the curve; at 100 ms of a 400 ms duration the input would be
    // 0.25.
    if (roll.startMs < 0)
        return 1;
    const MotionToken& motion = Animation::bannerSpring();
    const double t = double(now - roll.startMs) / motion.durationMs;
    return t < 1 ? motion.curve.valueForProgress(t) : 1;
}

bool FileRowView::isRollingSizes(const QUuid& id) const
{
    // An unknown id yields a default Fade whose starts are both -1, so a row that was never
    // painted reports false and no entry is added.
    const Fade fade = fades_.value(id);
    return fade.newSize.startMs >= 0 || fade.saving.startMs >= 0;
}

// Draws pieces where layout() put them. `rolls` is the row's own animation state; paintCrossFade()
// passes null, since it works out its rolling texts itself. Saving and restoring the painter keeps
// the opacity, font and pen from reaching the file name drawn later.
void FileRowView::paintTrailing(QPainter& painter, const QList<Piece>& pieces, double opacity, const Fade* rolls,
                                qint64 now) const
{
    painter.save();
    painter.setOpacity(opacity);
    for (const Piece& piece : pieces) {
        switch (piece.kind) {
        case Piece::Kind::text: {
            painter.setFont(piece.font);
            painter.setPen(piece.color);
            const Roll* roll = nullptr;
            if (rolls && piece.role == Piece::Role::newSize)
                roll = &rolls->newSize;
            else if (rolls && piece.role == Piece::Role::saving)
                roll = &rolls->saving;
            // Right alignment holds the end of the text still while its digits change. Once the
            // start is back at -1 the plain text is drawn again.
            if (roll && roll->startMs >= 0)
                roll->text.draw(painter, piece.rect, Qt::AlignRight, rollProgress(*roll, now));
            else
                painter.drawText(piece.rect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, piece.text);
            break;
        }
        case Piece::Kind::lines: {
            painter.setFont(piece.font);
            painter.setPen(piece.color);
            // The maximum avoids dividing by zero when the message wrapped to no lines.
            const double height = piece.rect.height() / double(std::max<qsizetype>(1, piece.lines.size()));
            for (qsizetype i = 0; i < piece.lines.size(); ++i)
                painter.drawText(
                    QRectF(piece.rect.left(), piece.rect.top() + double(i) * height, piece.rect.width(), height),
                    Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, piece.lines[i]);
            break;
        }
        case Piece::Kind::symbol:
            Symbols::draw(painter, piece.text, piece.rect, piece.color);
            break;
        case Piece::Kind::badge: {
            painter.setRenderHint(QPainter::Antialiasing, true);
            QPainterPath capsule;
            capsule.addRoundedRect(piece.rect, piece.rect.height() / 2, piece.rect.height() / 2);
            painter.fillPath(capsule, piece.fill);
            painter.setFont(piece.font);
            painter.setPen(piece.color);
            painter.drawText(piece.rect, Qt::AlignCenter | Qt::TextSingleLine, piece.text);
            break;
        }
        case Piece::Kind::spinner: {
            // Twelve spokes, the brightest turning once a second.
            painter.setRenderHint(QPainter::Antialiasing, true);
            // Index of the brightest spoke, taken from the shared clock so that all spinners turn
            // in step: 500 ms into a second gives 500 * 12 / 1000 = 6.
            const int lead = int((clock_.elapsed() % 1000) * 12 / 1000);
            const QPointF c = piece.rect.center();
            const double r = piece.rect.width() / 2;
            for (int i = 0; i < 12; ++i) {
                // Spokes are 30 degrees apart, starting at the top; y grows downwards, so rising
                // indices run clockwise.
                const double angle = i * std::numbers::pi / 6 - std::numbers::pi / 2;
                // How many spokes this one trails the lead. Adding 12 keeps the remainder from
                // going negative: with lead 2, spoke 11 gives (2 - 11 + 12) % 12 = 3 and an
                // opacity of 1 - 3/13, about 0.77.
                const int age = (lead - i + 12) % 12;
                QPen pen(faded(piece.color, 1.0 - age / 13.0), 1.6, Qt::SolidLine, Qt::RoundCap);
                painter.setPen(pen);
                painter.drawLine(c + QPointF(std::cos(angle), std::sin(angle)) * r * 0.45,
                                 c + QPointF(std::cos(angle), std::sin(angle)) * r);
            }
            break;
        }
        }
    }
    painter.restore();
}

void FileRowView::paintCrossFade(QPainter& painter, const QList<Piece>& from, const QList<Piece>& to, double progress,
                                 qint64 now) const
{
    // One text in each place: what both phases show stands once, in its new
    // place, a changed text rolling from its old value; the rest fades, a
    // leaving piece only where nothing new stands.
    const auto matching = [](const QList<Piece>& pieces, Piece::Role role) -> const Piece* {
        // Pieces without a role, such as the triangle beside a failure text, must not pair up with
        // each other; finding no match makes them fade.
        if (role == Piece::Role::none)
            return nullptr;
        for (const Piece& piece : pieces) {
            if (piece.role == role)
                return &piece;
        }
        return nullptr;
    };
    QList<Piece> leaving, arriving;
    for (const Piece& piece : from) {
        // Compares the rectangles of the two layouts. An old piece under a new one is dropped at
        // once, because two half-faded texts on one spot would be unreadable.
        const bool covered =
            std::any_of(to.begin(), to.end(), [&](const Piece& other) { return other.rect.intersects(piece.rect); });
        if (!matching(to, piece.role) && !covered)
            leaving.append(piece);
    }
    // Goes first so that the shared and arriving pieces are drawn over it.
    paintTrailing(painter, leaving, 1 - progress, nullptr, now);
    for (const Piece& piece : to) {
        const Piece* old = matching(from, piece.role);
        if (!old) {
            arriving.append(piece);
        } else if (piece.kind == Piece::Kind::text && old->kind == Piece::Kind::text && old->text != piece.text) {
            painter.save();
            painter.setFont(piece.font);
            painter.setPen(piece.color);
            // Built anew on each paint from the old and new text, so it keeps no start time and
            // follows the fade's own progress. The row's Roll entries play no part here.
            const NumericTextTransition roll{old->text, piece.text, piece.role == Piece::Role::newSize};
            roll.draw(painter, piece.rect, Qt::AlignRight, progress);
            painter.restore();
        } else {
            // Reached when the text is unchanged or one side is not plain text; the new piece then
            // stands at full strength from the first frame.
            paintTrailing(painter, {piece}, 1, nullptr, now);
        }
    }
    paintTrailing(painter, arriving, progress, nullptr, now);
}

void FileRowView::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The index must come straight from an AssetListModel. With a model of another type, or a row
    // without an item, nothing is painted.
    const auto* model = qobject_cast<const AssetListModel*>(index.model());
    const AssetSet* item = model ? model->itemAt(index.row()) : nullptr;
    if (!item)
        return;
    const Content content = FileRowContent::of(*item, model->estimatedBytes(*item));
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QPalette& palette = option.palette;
    const QColor primary = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRectF row = QRectF(option.rect).adjusted(2, 1, -2, -1);
    if (selected) {
        const bool active = option.state.testFlag(QStyle::State_Active);
        QColor highlight = palette.color(active ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
        QPainterPath path;
        path.addRoundedRect(row, 6, 6);
        painter->fillPath(path, highlight);
    } else if (option.state.testFlag(QStyle::State_MouseOver)) {
        QPainterPath path;
        path.addRoundedRect(row, 6, 6);
        painter->fillPath(path, faded(primary, 0.06));
    }

    // The thumbnail square.
    const QRectF square(option.rect.left() + horizontalPadding, option.rect.center().y() + 1 - thumbnailSide / 2.0,
                        thumbnailSide, thumbnailSide);
    // Serves twice: as the shape of the backing fill and as the clip that rounds the picture's
    // corners.
    QPainterPath clip;
    clip.addRoundedRect(square, thumbnailRadius, thumbnailRadius);
    painter->fillPath(clip, faded(primary, 0.08));
    const QImage thumbnail = thumbnails_ ? thumbnails_->thumbnail(item->source, ThumbnailStore::Usage::row) : QImage();
    if (!thumbnail.isNull()) {
        // The clip applies to the picture alone; without the matching restore it would cut off
        // everything drawn after it.
        painter->save();
        painter->setClipPath(clip);
        // Fill the square, cropping the longer side.
        const QSizeF size = thumbnail.size().toSizeF().scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        // Centres the scaled picture on the square. A 300 × 200 picture scales to 54 × 36, so 9 is
        // cut off on the left and on the right.
        const QRectF target(square.center() - QPointF(size.width() / 2, size.height() / 2), size);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawImage(target, thumbnail);
        painter->restore();
    } else {
        Symbols::draw(*painter, content.symbolName, square.adjusted(8, 8, -8, -8), faded(primary, 0.55));
    }

    // The trailing status, cross-faded from the last phase when it changed
    // while the row was on screen.
    const qint64 now = clock_.elapsed();
    const bool reduce = reduceMotion_ && reduceMotion_->isOn();
    // Adds a default entry on the row's first paint. Its lastPaintMs of 0 means never painted,
    // which keeps a new row from fading in. The reference has to stay valid to the end of the
    // drawing, so nothing may be added to or removed from fades_ meanwhile.
    Fade& fade = fades_[item->id()];
    const AssetSetPhase phase = item->phase();
    if (fade.lastPaintMs > 0 && !(fade.phase == phase) && now - fade.lastPaintMs < seenRecentlyMs && !reduce) {
        // Keeps the content shown until now as the fade's starting point; it has to be copied
        // before fade.content is overwritten below.
        fade.from = fade.content;
        fade.fadeStartMs = now;
    }
    // A size shown before that now reads differently rolls to its new
    // value: the new size counting down, the saving counting up. Across a
    // change of what the trailing edge shows, the cross-fade carries it.
    const bool seen = fade.lastPaintMs > 0 && now - fade.lastPaintMs < seenRecentlyMs;
    const bool sameSizes = fade.content.trailing == content.trailing &&
                           (content.trailing == Trailing::estimate || content.trailing == Trailing::outputs);
    const auto roll = [&](Roll& state, const std::optional<QString>& before, const std::optional<QString>& after,
                          bool countsDown) {
        if (reduce) {
            state.startMs = -1;
            return;
        }
        if (seen && sameSizes && before && after && *before != *after) {
            // A change during a running roll starts over from the last full value, not from the
            // half-rolled digits on screen.
            state.text = NumericTextTransition{*before, *after, countsDown};
            state.startMs = now;
        } else if (rollProgress(state, now) >= 1 || !after || state.text.to != *after) {
            // Ends a roll that has run its time, lost its value or leads to a text no longer
            // shown. When none of these holds, the roll carries on, which is the usual case on the
            // paints between start and end.
            state.startMs = -1;
        }
    };
    // Both calls compare the new content with the stored one, so they have to come before
    // fade.content is replaced.
    roll(fade.newSize, fade.content.sizes.newSize, content.sizes.newSize, true);
    roll(fade.saving, fade.content.sizes.saving, content.sizes.saving, false);
    fade.phase = phase;
    fade.content = content;
    // At least 1, because 0 stands for a row that was never painted.
    fade.lastPaintMs = std::max<qint64>(now, 1);
    double progress = 1;
    const MotionToken& motion = Animation::bannerSpring();
    if (fade.fadeStartMs >= 0 && !reduce) {
        const double t = double(now - fade.fadeStartMs) / motion.durationMs;
        if (t < 1)
            progress = motion.curve.valueForProgress(t);
        else
            fade.fadeStartMs = -1;
    } else {
        fade.fadeStartMs = -1;
    }
    // A rolling text takes the width it is drawn at, and what stands beside
    // it moves along.
    const QList<Piece> from = progress < 1 ? layout(fade.from, option) : QList<Piece>{};
    // Gives layout() the momentary width of a changing text. During a cross-fade it builds the
    // same transition paintCrossFade() draws, at the same progress, so that the rectangle and the
    // drawing agree.
    const auto rolledWidth = [&](const Piece& piece) -> std::optional<double> {
        const QFontMetricsF metrics(piece.font);
        if (progress < 1) {
            for (const Piece& old : from) {
                if (old.role == piece.role && old.kind == Piece::Kind::text && old.text != piece.text)
                    return NumericTextTransition{old.text, piece.text, piece.role == Piece::Role::newSize}.width(
                        metrics, progress);
            }
            return std::nullopt;
        }
        const Roll* roll = piece.role == Piece::Role::newSize  ? &fade.newSize
                           : piece.role == Piece::Role::saving ? &fade.saving
                                                               : nullptr;
        // The target is compared so that a roll lends its width to the text it leads to and to no
        // other.
        if (roll && roll->startMs >= 0 && roll->text.to == piece.text)
            return roll->text.width(metrics, rollProgress(*roll, now));
        return std::nullopt;
    };
    const QList<Piece> pieces = layout(content, option, rolledWidth);
    if (progress < 1)
        paintCrossFade(*painter, from, pieces, progress, now);
    else
        paintTrailing(*painter, pieces, 1, &fade, now);

    // The name and its pixel size, up to the trailing status.
    double trailingLeft = option.rect.right() - horizontalPadding;
    // Uses the animated rectangles, so the name's room grows and shrinks along with a rolling
    // size.
    for (const Piece& piece : pieces)
        trailingLeft = std::min(trailingLeft, piece.rect.left());
    const double textLeft = square.right() + spacing;
    // For a row starting at 0 the text begins at 10 + 36 + 10 = 56; with the trailing edge at 300
    // it gets 300 - 12 - 56 = 232. Zero is the floor when the trailing pieces leave no room.
    const double textWidth = std::max(0.0, trailingLeft - minimumSpacer - textLeft);
    const QFontMetricsF nameMetrics(option.font);
    const QFont caption = DesignTokens::captionFont(option.font);
    const QFontMetricsF captionMetrics(caption);
    // Name and caption are centred as one block with 2 between them; without dimensions the name
    // alone is centred.
    const double blockHeight = nameMetrics.height() + (content.dimensions ? 2 + captionMetrics.height() : 0);
    const double top = option.rect.center().y() + 0.5 - blockHeight / 2;
    painter->setFont(option.font);
    painter->setPen(primary);
    painter->drawText(QRectF(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(content.fileName, Qt::ElideMiddle, textWidth));
    if (content.dimensions) {
        painter->setFont(caption);
        painter->setPen(faded(primary, 0.35));
        painter->drawText(QRectF(textLeft, top + nameMetrics.height() + 2, textWidth, captionMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          captionMetrics.elidedText(*content.dimensions, Qt::ElideRight, textWidth));
    }
    painter->restore();

    // Runs on every paint of a moving row, and has to: tick() empties the queue, so a row that
    // does not queue itself again stops being refreshed. A row scrolled out of view drops out the
    // same way, as it is no longer painted.
    if (content.spinner || progress < 1 || isRollingSizes(item->id())) {
        animatedRects_.append(option.rect);
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
            animatedViewport_ = view->viewport();
        if (!ticker_.isActive())
            ticker_.start();
    }
}

void FileRowView::tick()
{
    // Takes the list and leaves it empty for the coming paints. update() schedules a repaint
    // rather than painting at once, so those rows queue themselves after this method has returned.
    const QList<QRect> rects = std::exchange(animatedRects_, {});
    // No rectangle since the last tick means nothing moves any more, and the viewport pointer
    // turns null if the widget is destroyed. Either way the timer rests until paint() starts it
    // again.
    if (rects.isEmpty() || !animatedViewport_) {
        ticker_.stop();
    } else {
        for (const QRect& rect : rects)
            animatedViewport_->update(rect);
    }
    // Rows not painted for a while are off screen or gone.
    const qint64 now = clock_.elapsed();
    // Entries go during ticks and at no other time, the stopping tick included. A row last painted
    // at 2000 is dropped at 12001, as 10001 exceeds the limit of 10000.
    fades_.removeIf([now](const auto& entry) { return now - entry.value().lastPaintMs > forgetFadesMs; });
}

std::optional<QString> FileRowView::helpAt(const QStyleOptionViewItem& option, const QModelIndex& index,
                                           const QPoint& position) const
{
    const auto* model = qobject_cast<const AssetListModel*>(index.model());
    const AssetSet* item = model ? model->itemAt(index.row()) : nullptr;
    if (!item)
        return std::nullopt;
    // Leaves out the animated widths, so during a roll or fade the tooltip areas are those of the
    // settled layout.
    for (const Piece& piece : layout(FileRowContent::of(*item, model->estimatedBytes(*item)), option)) {
        // Pieces with a tooltip react 2 pixels beyond their edge. Spacing between pieces is 6, so
        // the enlarged areas of two neighbours do not meet.
        if (!piece.help.isEmpty() && piece.rect.adjusted(-2, -2, 2, 2).contains(position))
            return piece.help;
    }
    return std::nullopt;
}

bool FileRowView::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                            const QModelIndex& index)
{
    // Tooltip events never reach the base class, so a text the model offers under Qt::ToolTipRole
    // is not shown; other help events are passed on.
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    if (const std::optional<QString> help = helpAt(option, index, event->pos())) {
        // Tooltips render markup; failure messages are plain text.
        QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(*help, Qt::WhiteSpaceNormal), view->viewport(),
                           option.rect);
        return true;
    }
    // Removes a tooltip still open from another part of the row once the pointer rests where there
    // is none.
    QToolTip::hideText();
    event->ignore();
    return true;
}
