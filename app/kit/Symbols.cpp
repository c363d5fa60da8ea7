// SPDX-License-Identifier: MIT
#include "Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

namespace {

// Drawings on a 16 x 16 grid; `pen` has the stroke width for that grid.
using Drawing = void (*)(QPainter&, const QPen& pen);

// A path from the first point through the others, back to the first when
// `closed`.
QPainterPath pathThrough(std::initializer_list<QPointF> points, bool closed = false)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    // Closing turns the meeting of the last and first points into a proper join instead of two
    // line ends.
    if (closed)
        path.closeSubpath();
    return path;
}

// The outline most round symbols stand in.
void ring(QPainter& p, const QPen& pen)
{
    // Only the pen is set here. The circle is hollow because draw() clears the brush beforehand,
    // so a symbol has to call this before dot().
    p.setPen(pen);
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
}

// A filled dot in the pen's colour; leaves the pen off.
void dot(QPainter& p, const QPen& pen, const QPointF& centre, double radius)
{
    // Pen and brush both stay changed on return: a line drawn next would be invisible and a shape
    // would be filled. Symbols therefore put their dots last, or set the pen again.
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    p.drawEllipse(centre, radius, radius);
}

void exclamationTriangle(QPainter& p, const QPen& pen)
{
    QPen outline(pen);
    // Asks for rounded corners whatever join the given pen has.
    outline.setJoinStyle(Qt::RoundJoin);
    p.setPen(outline);
    p.drawPath(pathThrough({{8, 1.8}, {14.8, 14}, {1.2, 14}}, true));
    p.drawLine(QPointF(8, 6.2), QPointF(8, 9.6));
    // The radius follows the stroke: a pen of 1.4 gives 0.98, a dot slightly wider than the bar
    // above it.
    dot(p, pen, QPointF(8, 11.8), pen.widthF() * 0.7);
}

// The minute hand points straight up with a length of 4, the shorter hour hand to the right and
// slightly down.
void clock(QPainter& p, const QPen& pen)
{
    ring(p, pen);
    p.drawLine(QPointF(8, 8), QPointF(8, 4));
    p.drawLine(QPointF(8, 8), QPointF(10.8, 9.6));
}

void dottedCircle(QPainter& p, const QPen& pen)
{
    constexpr int dots = 12;
    for (int i = 0; i < dots; ++i) {
        // Twelve dots stand 30 degrees apart on the same radius as ring(). The first is at (14.5,
        // 8), and as y grows downwards, the fourth is at the bottom, (8, 14.5).
        const double angle = 2 * std::numbers::pi * i / dots;
        dot(p, pen, QPointF(8 + 6.5 * std::cos(angle), 8 + 6.5 * std::sin(angle)), 0.75);
    }
}

void checkmarkCircle(QPainter& p, const QPen& pen)
{
    ring(p, pen);
    // Left open, so the tick is two strokes; closing it would draw a triangle.
    p.drawPath(pathThrough({{5, 8.3}, {7.2, 10.5}, {11, 5.8}}));
}

void questionmarkCircle(QPainter& p, const QPen& pen)
{
    ring(p, pen);
    QPainterPath hook;
    // Two curves make the hook: the first arches over the top from left to right, the second bends
    // back to the centre line and ends at y 9.6, clear of the dot at 11.9.
    hook.moveTo(6, 6.4);
    hook.cubicTo(6, 3.8, 10.2, 3.8, 10.2, 6.3);
    hook.cubicTo(10.2, 8, 8, 8.1, 8, 9.6);
    p.drawPath(hook);
    dot(p, pen, QPointF(8, 11.9), pen.widthF() * 0.6);
}

// An open hand, palm forward: four fingers, a thumb and the palm.
void handRaised(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    // Each pair is a finger's x and the y of its tip. All start at y 9, where the palm's outline
    // begins, so moving the palm means moving this base too.
    for (const auto& [x, top] : {std::pair{5.6, 4.2}, std::pair{7.6, 2.6}, std::pair{9.6, 3.0}, std::pair{11.5, 4.6}})
        p.drawLine(QPointF(x, 9), QPointF(x, top));
    QPainterPath palm;
    palm.moveTo(5.6, 9);
    palm.lineTo(5.6, 10.6);
    palm.cubicTo(5.6, 13, 7, 14.6, 9.2, 14.6);
    palm.cubicTo(11.2, 14.6, 12.2, 13.2, 12.6, 11.6);
    palm.lineTo(13.9, 8.4);
    // Starts a second subpath for the thumb's inner edge, which ends at (13.9, 8.4), where the
    // palm's outer edge stopped, so the two meet.
    palm.moveTo(11.5, 9);
    palm.lineTo(11.5, 10.6);
    palm.lineTo(12.6, 8.6);
    palm.cubicTo(13, 7.8, 13.9, 7.8, 13.9, 8.4);
    p.drawPath(palm);
}

void envelope(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    p.drawRoundedRect(QRectF(1.8, 3.6, 12.4, 8.8), 1.2, 1.2);
    // The flap begins a little inside the rounded corners and dips to the middle.
    p.drawPath(pathThrough({{2.2, 4.2}, {8, 8.8}, {13.8, 4.2}}));
}

// The Settings window's tabs and rows.

void gearshape(QPainter& p, const QPen& pen)
{
    QPainterPath gear;
    constexpr int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        // Two points per tooth, 22.5 degrees apart: even ones lie on the tips at radius 6.6, odd
        // ones in the gaps at 5. Sixteen points go once round, and closing the path adds the last
        // edge.
        const double angle = std::numbers::pi * i / teeth;
        const double radius = i % 2 == 0 ? 6.6 : 5.0;
        const QPointF point(8 + radius * std::cos(angle), 8 + radius * std::sin(angle));
        if (i == 0)
            gear.moveTo(point);
        else
            gear.lineTo(point);
    }
    gear.closeSubpath();
    p.setPen(pen);
    p.drawPath(gear);
    p.drawEllipse(QPointF(8, 8), 2.2, 2.2);
}

void stack3DUp(QPainter& p, const QPen& pen)
{
    // The top sheet is a closed rhombus whose lower corner is at y 8.2. Each edge below dips by
    // the same 3.2, so all the slopes are parallel.
    p.setPen(pen);
    p.drawPath(pathThrough({{8, 1.8}, {14.5, 5}, {8, 8.2}, {1.5, 5}}, true));
    // The layers below show only their lower edges.
    for (double y : {8.2, 11.4})
        p.drawPolyline(QPolygonF({QPointF(1.5, y), QPointF(8, y + 3.2), QPointF(14.5, y)}));
}

void document(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    // The outline cuts the top right corner from (9.8, 1.5) to (12.5, 4.2); the polyline after it
    // adds the folded flap on the same two points.
    p.drawPath(pathThrough({{3.5, 1.5}, {9.8, 1.5}, {12.5, 4.2}, {12.5, 14.5}, {3.5, 14.5}}, true));
    p.drawPolyline(QPolygonF({QPointF(9.8, 1.5), QPointF(9.8, 4.2), QPointF(12.5, 4.2)}));
}

void circlepathArrows(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    const QRectF ring(2, 2, 12, 12);
    // Two arcs, each ending in an arrow head, chasing each other.
    p.drawArc(ring, 20 * 16, 140 * 16);
    // drawArc() counts in sixteenths of a degree, anticlockwise from three o'clock. The arcs run
    // from 20 to 160 and from 200 to 340 degrees, which leaves two gaps of 40.
    p.drawArc(ring, 200 * 16, 140 * 16);
    auto head = [&](double degrees, double direction) {
        const double a = degrees * std::numbers::pi / 180;
        // The sine is subtracted because arc angles go anticlockwise while y grows downwards. With
        // 6 as the arc's radius, the tip for 160 degrees lands at about (2.4, 5.9), the end of the
        // first arc.
        const QPointF tip(8 + 6 * std::cos(a), 8 - 6 * std::sin(a));
        const double back = a - direction * 0.5;
        p.drawLine(tip, tip + QPointF(2.6 * std::cos(back + 1.2), -2.6 * std::sin(back + 1.2)));
        p.drawLine(tip, tip + QPointF(2.6 * std::cos(back - 0.4), -2.6 * std::sin(back - 0.4)));
    };
    head(160, 1);
    head(340, 1);
}

void infoCircle(QPainter& p, const QPen& pen)
{
    ring(p, pen);
    // The stem comes before the dot, which takes the pen away.
    p.drawLine(QPointF(8, 7.2), QPointF(8, 11.5));
    dot(p, pen, QPointF(8, 4.8), pen.widthF() * 0.6);
}

void folder(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    // The step from (6, 3.5) to (7.5, 5) forms the tab; the line below marks the front's upper
    // edge.
    p.drawPath(pathThrough({{1.5, 3.5}, {6, 3.5}, {7.5, 5}, {14.5, 5}, {14.5, 13}, {1.5, 13}}, true));
    p.drawLine(QPointF(1.5, 7), QPointF(14.5, 7));
}

void boltFill(QPainter& p, const QPen& pen)
{
    QPen outline(pen);
    // The shape is filled as well as outlined, so a thinner pen, 0.84 instead of 1.4, rounds the
    // corners without making the bolt heavy.
    outline.setWidthF(pen.widthF() * 0.6);
    p.setPen(outline);
    p.setBrush(pen.color());
    p.drawPath(pathThrough({{9.5, 1}, {3, 9}, {7.5, 9}, {6.5, 15}, {13, 7}, {8.5, 7}}, true));
}

void photo(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    p.drawRoundedRect(QRectF(1.5, 3, 13, 10), 1.8, 1.8);
    // The ridge starts and ends just inside the frame and is an open path, so it gets no base
    // line.
    p.drawPath(pathThrough({{1.8, 11.6}, {6, 7.4}, {9, 10.4}, {10.6, 8.8}, {14.2, 12.2}}));
    dot(p, pen, QPointF(10.8, 6), 1.1);
}

void dialMedium(QPainter& p, const QPen& pen)
{
    ring(p, pen);
    // The pointer stands halfway, straight up.
    p.drawLine(QPointF(8, 8), QPointF(8, 3.8));
    // Here the angles go clockwise, as y grows downwards: -90 is the top and 0 the right. There is
    // no mark at 90, which leaves the gap at the bottom of the dial.
    for (double angle : {-135.0, -90.0, -45.0, 0.0, 180.0, 45.0, 135.0}) {
        const double r = angle * std::numbers::pi / 180;
        dot(p, pen, QPointF(8 + 4.9 * std::cos(r), 8 + 4.9 * std::sin(r)), 0.5);
    }
    dot(p, pen, QPointF(8, 8), 1.2);
}

void magnifyingGlass(QPainter& p, const QPen& pen, bool plus)
{
    p.setPen(pen);
    p.drawEllipse(QPointF(6.8, 6.8), 4.8, 4.8);
    // The handle starts about 4.95 from the lens centre, just outside its radius of 4.8, so it
    // touches the rim without entering the glass.
    p.drawLine(QPointF(10.3, 10.3), QPointF(14.5, 14.5));
    p.drawLine(QPointF(4.6, 6.8), QPointF(9, 6.8));
    // The horizontal bar is common to both signs; the plus only adds the upright.
    if (plus)
        p.drawLine(QPointF(6.8, 4.6), QPointF(6.8, 9));
}

// Sets the pen itself, so table entries can use it as a whole symbol and others can call it
// several times.
void polyline(QPainter& p, const QPen& pen, std::initializer_list<QPointF> points)
{
    p.setPen(pen);
    p.drawPath(pathThrough(points));
}

void xmark(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
}

void slashedChevrons(QPainter& p, const QPen& pen)
{
    // Three separate strokes: the left chevron, its mirror image about x 8, and the slash leaning
    // between them.
    polyline(p, pen, {{4.5, 4.5}, {1.5, 8}, {4.5, 11.5}});
    polyline(p, pen, {{11.5, 4.5}, {14.5, 8}, {11.5, 11.5}});
    polyline(p, pen, {{9.3, 3}, {6.7, 13}});
}

// Filled shapes with their inner marks cut out, so the row shows through.
void fillCutOut(QPainter& p, const QPen& pen, const QPainterPath& shape, const QPainterPath& mark)
{
    // The mark is a line without area, so subtracting it directly would cut nothing. The stroker
    // first turns it into an outline as wide as the pen, with round ends, and that is taken out of
    // the shape.
    QPainterPathStroker stroker;
    stroker.setWidth(pen.widthF());
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    p.drawPath(shape.subtracted(stroker.createStroke(mark)));
}

void exclamationTriangleFill(QPainter& p, const QPen& pen)
{
    QPainterPath mark = pathThrough({{8, 5.8}, {8, 9.4}});
    // The point of the exclamation mark is a line only 0.05 long; its round caps make it a dot as
    // wide as the stroke. It needs its own subpath, or it would be joined to the bar.
    mark.moveTo(8, 11.9);
    mark.lineTo(8, 11.95);
    fillCutOut(p, pen, pathThrough({{8, 1.2}, {15.2, 14.4}, {0.8, 14.4}}, true), mark);
}

// The check is cut out of the disc, so it reads on any background, also
// the selection's colour the disc itself takes there.
void checkmarkCircleFill(QPainter& p, const QPen& pen)
{
    QPainterPath disc;
    disc.addEllipse(QPointF(8, 8), 7.2, 7.2);
    QPen check(pen);
    // Only the width of the cut grows, from 1.4 to 1.68; the disc is filled in the pen's colour
    // and has no outline.
    check.setWidthF(pen.widthF() * 1.2);
    fillCutOut(p, check, disc, pathThrough({{4.8, 8.3}, {7.1, 10.6}, {11.2, 5.6}}));
}

void arrowRight(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    p.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
    // The head's middle point is the shaft's end, so the strokes meet at the tip.
    p.drawPath(pathThrough({{9, 3.5}, {13.5, 8}, {9, 12.5}}));
}

void cameraAperture(QPainter& p, const QPen& pen)
{
    ring(p, pen);
    // Six blades: each a chord from the rim towards the centre.
    for (int i = 0; i < 6; ++i) {
        const double a = i * std::numbers::pi / 3;
        // The inner end is turned on by about 112 degrees from the outer one, which gives the
        // blades their twist. The first runs from (14.5, 8) to about (7.0, 10.4), and the others
        // repeat it every 60 degrees.
        const double b = a + std::numbers::pi / 3 + 0.9;
        p.drawLine(QPointF(8 + 6.5 * std::cos(a), 8 + 6.5 * std::sin(a)),
                   QPointF(8 + 2.6 * std::cos(b), 8 + 2.6 * std::sin(b)));
    }
}

void squareLayers(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    p.drawPath(pathThrough({{8, 1.8}, {14.2, 5}, {8, 8.2}, {1.8, 5}}, true));
    // Both lower sheets show only their front edges, each dipping 3.2 like the sheet on top.
    for (const double y : {8.0, 11.0})
        p.drawPath(pathThrough({{1.8, y}, {8, y + 3.2}, {14.2, y}}));
}

void film(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    p.drawRoundedRect(QRectF(2, 1.5, 12, 13), 1.5, 1.5);
    p.drawLine(QPointF(4.8, 1.5), QPointF(4.8, 14.5));
    p.drawLine(QPointF(11.2, 1.5), QPointF(11.2, 14.5));
    p.drawLine(QPointF(4.8, 8), QPointF(11.2, 8));
    // The short lines divide the side strips into sprocket holes. The one at y 8 continues the
    // line between the two frames.
    for (const double y : {4.0, 8.0, 12.0}) {
        p.drawLine(QPointF(2, y), QPointF(4.8, y));
        p.drawLine(QPointF(11.2, y), QPointF(14, y));
    }
}

void questionmarkSquareDashed(QPainter& p, const QPen& pen)
{
    QPen dashed(pen);
    // Dash lengths count in pen widths: 1.6 is 2.24 grid units at a width of 1.4. The round caps
    // lengthen each dash and narrow each gap by one width.
    dashed.setDashPattern({1.6, 1.6});
    p.setPen(dashed);
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2.5, 2.5);
    // Back to the solid pen, or the question mark would be dashed too.
    p.setPen(pen);
    QPainterPath mark;
    mark.moveTo(6, 6.3);
    mark.cubicTo(6, 4.2, 10, 4.2, 10, 6.3);
    mark.cubicTo(10, 7.8, 8, 7.9, 8, 9.6);
    p.drawPath(mark);
    dot(p, pen, QPointF(8, 11.8), pen.widthF() * 0.6);
}

// The main window's toolbar, status bar and banners.

void chevron(QPainter& p, const QPen& pen, bool left)
{
    p.setPen(pen);
    // The tip lies towards the side pointed at. The two sets mirror each other about x 8: 5 and
    // 11, 10.5 and 5.5.
    const double tip = left ? 5 : 11;
    const double back = left ? 10.5 : 5.5;
    p.drawPolyline(QPolygonF({QPointF(back, 2.5), QPointF(tip, 8), QPointF(back, 13.5)}));
}

void eye(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    QPainterPath lid;
    lid.moveTo(1, 8);
    // The control points lie well beyond the lids, as such a curve goes only halfway to them: the
    // upper lid peaks at y 4.25, the lower one at 11.75. The iris, from 5.4 to 10.6, fits between.
    lid.quadTo(8, 0.5, 15, 8);
    lid.quadTo(8, 15.5, 1, 8);
    p.drawPath(lid);
    p.drawEllipse(QPointF(8, 8), 2.6, 2.6);
}

void listBullet(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    // The lines and bullets take separate loops because dot() switches the pen off; in one loop,
    // only the first line would show.
    for (double y : {3.5, 8.0, 12.5})
        p.drawLine(QPointF(5.5, y), QPointF(14.5, y));
    for (double y : {3.5, 8.0, 12.5})
        dot(p, pen, QPointF(2.2, y), 1.1);
}

void grid2x2(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    // Squares of 5.5 at 1.5 and 9 leave a gap of 2 between them and the same 1.5 margin all round.
    for (double x : {1.5, 9.0})
        for (double y : {1.5, 9.0})
            p.drawRoundedRect(QRectF(x, y, 5.5, 5.5), 1.2, 1.2);
}

void rectangleStack(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    p.drawRoundedRect(QRectF(1.5, 5.5, 13, 9), 1.6, 1.6);
    // The sheets behind appear as lines that get shorter upwards, 10 and then 7 wide, which
    // suggests depth.
    p.drawLine(QPointF(3, 3.3), QPointF(13, 3.3));
    p.drawLine(QPointF(4.5, 1.3), QPointF(11.5, 1.3));
}

void arrowDownIntoTray(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    // The tray's outline is open at the top between x 5 and 11, where the arrow comes in.
    p.drawPolyline(QPolygonF({QPointF(5, 6.5), QPointF(1.8, 6.5), QPointF(1.8, 14.5), QPointF(14.2, 14.5),
                              QPointF(14.2, 6.5), QPointF(11, 6.5)}));
    p.drawLine(QPointF(8, 1), QPointF(8, 10.5));
    p.drawPolyline(QPolygonF({QPointF(5.2, 7.8), QPointF(8, 10.6), QPointF(10.8, 7.8)}));
}

void sliders(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    // Knob positions and rows are read by the same index, so the two arrays must keep the same
    // length as the loop.
    const double knobs[] = {10.5, 5, 9};
    const double rows[] = {3, 8, 13};
    for (int i = 0; i < 3; ++i) {
        p.drawLine(QPointF(1.5, rows[i]), QPointF(14.5, rows[i]));
        // The brush is set for the knob alone. Using dot() here would also remove the pen, and the
        // next row's line would be missing.
        p.save();
        p.setBrush(pen.color());
        p.drawEllipse(QPointF(knobs[i], rows[i]), 1.6, 1.6);
        p.restore();
    }
}

void lockBadge(QPainter& p, const QPen& pen)
{
    p.setPen(pen);
    p.drawRoundedRect(QRectF(1.5, 7, 9, 7.5), 1.4, 1.4);
    QPainterPath shackle;
    shackle.moveTo(3.5, 7);
    shackle.lineTo(3.5, 4.8);
    // Starts at the left, 180 degrees, and sweeps clockwise over the top to the right. The arc
    // begins at y 4.3, and arcTo() joins it by a line to the leg that ends at 4.8.
    shackle.arcTo(QRectF(3.5, 1.8, 5, 5), 180, -180);
    shackle.lineTo(8.5, 7);
    p.drawPath(shackle);
    // The badge: an exclamation mark beside the lock.
    p.drawLine(QPointF(13.5, 6), QPointF(13.5, 11));
    dot(p, pen, QPointF(13.5, 13.8), pen.widthF() * 0.7);
}

// A plain function pointer keeps the table constant at compile time; lambdas fit in it only while
// they capture nothing.
struct Entry {
    const char* name;
    Drawing draw;
};

// Each name once: a test holds the table to that.
constexpr Entry table[] = {
    {"exclamationmark.triangle", exclamationTriangle},
    {"clock", clock},
    {"circle.dotted", dottedCircle},
    {"checkmark.circle", checkmarkCircle},
    {"questionmark.circle", questionmarkCircle},
    {"hand.raised", handRaised},
    {"envelope", envelope},
    {"gearshape", gearshape},
    {"square.stack.3d.up", stack3DUp},
    {"document", document},
    {"arrow.triangle.2.circlepath", circlepathArrows},
    {"info.circle", infoCircle},
    {"circle", ring},
    {"checkmark.circle.fill", checkmarkCircleFill},
    {"folder", folder},
    {"bolt.fill", boltFill},
    {"photo", photo},
    {"dial.medium", dialMedium},
    {"minus.magnifyingglass", [](QPainter& p, const QPen& pen) { magnifyingGlass(p, pen, false); }},
    {"plus.magnifyingglass", [](QPainter& p, const QPen& pen) { magnifyingGlass(p, pen, true); }},
    {"xmark", xmark},
    {"chevron.left.forwardslash.chevron.right", slashedChevrons},
    {"checkmark",
     [](QPainter& p, const QPen& pen) {
         polyline(p, pen, {{3, 8.5}, {6.5, 12}, {13, 4.5}});
     }},
    {"exclamationmark.triangle.fill", exclamationTriangleFill},
    {"arrow.right", arrowRight},
    {"camera.aperture", cameraAperture},
    {"square.3.layers.3d", squareLayers},
    {"film", film},
    {"questionmark.square.dashed", questionmarkSquareDashed},
    {"chevron.left", [](QPainter& p, const QPen& pen) { chevron(p, pen, true); }},
    {"chevron.right", [](QPainter& p, const QPen& pen) { chevron(p, pen, false); }},
    {"eye", eye},
    {"list.bullet", listBullet},
    {"square.grid.2x2", grid2x2},
    {"rectangle.stack", rectangleStack},
    {"square.and.arrow.down", arrowDownIntoTray},
    {"slider.horizontal.3", sliders},
    {"lock.badge.exclamationmark", lockBadge},
};

// Builds the lookup from the table on first use and keeps it for the rest of the process. If a
// name occurred twice, emplace() would keep the first entry, while names() would list both.
const std::map<QString, Drawing>& drawings()
{
    static const std::map<QString, Drawing> byName = [] {
        std::map<QString, Drawing> map;
        for (const Entry& entry : table)
            map.emplace(QString::fromLatin1(entry.name), entry.draw);
        return map;
    }();
    return byName;
}

} // namespace

namespace Symbols {

bool contains(const QString& name)
{
    return drawings().contains(name);
}

// Reads the table rather than the map, so the names come in table order, not sorted.
QStringList names()
{
    QStringList names;
    for (const Entry& entry : table)
        names.append(QString::fromLatin1(entry.name));
    return names;
}

// Fits the 16 by 16 grid into the largest centred square of the rect. An unknown name or an empty
// rect paints nothing, so callers that need to know ask contains() first.
void draw(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color)
{
    const auto found = drawings().find(name);
    if (found == drawings().end() || rect.isEmpty())
        return;
    const double side = std::min(rect.width(), rect.height());
    // The drawings change pen and brush freely, and the transform changes below; saving here
    // spares the caller all of that.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // For a rect of 20 by 32 at the origin, the side is 20, the grid's corner moves to (0, 6) and
    // the scale is 1.25. The translation has to come first, or it would be scaled as well.
    painter.translate(rect.center() - QPointF(side / 2, side / 2));
    painter.scale(side / 16, side / 16);
    // Outline symbols rely on this: a brush left by the caller would fill rings and open paths.
    painter.setBrush(Qt::NoBrush);
    // The width is in grid units and grows with the symbol: at a scale of 1.25 the stroke is 1.75
    // wide.
    found->second(painter, QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.restore();
}

} // namespace Symbols
