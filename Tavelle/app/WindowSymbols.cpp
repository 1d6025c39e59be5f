/*
 * Draws the window's icons from code, as strokes on a 24 by 24 canvas, and hands them out by name.
 * A table pairs names with drawing functions; icon() finds a name by binary search and wraps its
 * function and a colour in a SymbolEngine, which scales the canvas to the requested rectangle at
 * paint time. The engine sets the pen and an empty brush before it calls a figure, so figures take
 * their colour from the pen and clear a brush they have set before drawing further outlines. The
 * table must stay sorted, which is checked when compiling.
 */
#include "Tavelle/app/WindowSymbols.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace tavelle::WindowSymbols {

namespace {

/// Draws on a 24 × 24 canvas with a pen already set; the figures are built from a few strokes.
using Figure = void (*)(QPainter &);

// The two barbs start at the tip and run 5 units at 2.5 radians, about 143 degrees, to either side
// of the arrow's direction, so they point backwards. For an arrow to the right ending at (21, 12)
// they end near (17, 15) and (17, 9).
void arrow(QPainter &p, QPointF from, QPointF to) {
    p.drawLine(from, to);
    const double angle = std::atan2(to.y() - from.y(), to.x() - from.x());
    for (const double side : {2.5, -2.5})
        p.drawLine(to, to - QPointF(std::cos(angle + side) * -5, std::sin(angle + side) * -5));
}
// r is half the length of a stroke, so r = 9 around (12, 12) reaches from 3 to 21.
void plus(QPainter &p, QPointF c, double r) {
    p.drawLine(c - QPointF(r, 0), c + QPointF(r, 0));
    p.drawLine(c - QPointF(0, r), c + QPointF(0, r));
}
void minus(QPainter &p, QPointF c, double r) {
    p.drawLine(c - QPointF(r, 0), c + QPointF(r, 0));
}
// The lens has its centre at (10, 10); the figures that put a plus or minus inside it rely on that
// point.
void magnifier(QPainter &p) {
    p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
    p.drawLine(QPointF(15, 15), QPointF(21, 21));
}
// The top right corner is cut off by 4 units each way, so r has to be wider and higher than 4.
void document(QPainter &p, QRectF r) {
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 4, r.top());
    path.lineTo(r.right(), r.top() + 4);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.drawPath(path);
}
void clipboardShape(QPainter &p) {
    p.drawRoundedRect(QRectF(5, 4, 14, 18), 2, 2);
    p.drawRect(QRectF(9, 2, 6, 4));
}
void flagShape(QPainter &p, bool filled) {
    p.drawLine(QPointF(6, 3), QPointF(6, 22));
    QPainterPath path;
    path.moveTo(6, 4);
    path.cubicTo(10, 1, 14, 7, 19, 4);
    path.lineTo(19, 13);
    path.cubicTo(14, 16, 10, 10, 6, 13);
    // The path is left open along x = 6, where the pole already draws that edge; fillPath closes
    // it for the fill. It takes the colour directly, so the painter's brush stays empty.
    if (filled)
        p.fillPath(path, p.pen().color());
    p.drawPath(path);
}
void eyeShape(QPainter &p, bool filled) {
    QPainterPath path;
    path.moveTo(2, 12);
    path.quadTo(12, 2, 22, 12);
    path.quadTo(12, 22, 2, 12);
    // The outline is drawn while the brush is still empty. With the brush set earlier, the whole
    // eye would be filled and the pupil would vanish in it.
    p.drawPath(path);
    if (filled)
        p.setBrush(p.pen().color());
    p.drawEllipse(QPointF(12, 12), 3, 3);
    p.setBrush(Qt::NoBrush);
}
// The strokes are 10, 6 and 2 units long, all centred on x = 12, and fit inside the circle that
// both callers draw first.
void funnelLines(QPainter &p) {
    p.drawLine(QPointF(7, 9), QPointF(17, 9));
    p.drawLine(QPointF(9, 12), QPointF(15, 12));
    p.drawLine(QPointF(11, 15), QPointF(13, 15));
}
void uturn(QPainter &p, bool backward) {
    QPainterPath path;
    // s flips the horizontal offsets from the centre line x = 12, so the arrow's tip lies at x = 6
    // for backward and at x = 18 otherwise.
    const double s = backward ? 1 : -1;
    path.moveTo(12 + s * -6, 9);
    path.lineTo(12 + s * 3, 9);
    path.arcTo(QRectF(12 + s * 3 - 5, 9, 10, 10), 90 * s, -180 * s);
    path.lineTo(12 + s * -2, 19);
    p.drawPath(path);
    p.drawLine(QPointF(12 + s * -6, 9), QPointF(12 + s * -2, 5));
    p.drawLine(QPointF(12 + s * -6, 9), QPointF(12 + s * -2, 13));
}
// Splits a fixed frame from (3, 5) to (21, 19) into equal parts. Three columns put lines at x = 9
// and x = 15, two rows put one at y = 12, and a count of 1 adds no line in that direction.
void rectangles(QPainter &p, int columns, int rows) {
    const QRectF frame(3, 5, 18, 14);
    p.drawRoundedRect(frame, 2, 2);
    for (int c = 1; c < columns; ++c)
        p.drawLine(QPointF(3 + 18.0 * c / columns, 5), QPointF(3 + 18.0 * c / columns, 19));
    for (int r = 1; r < rows; ++r)
        p.drawLine(QPointF(3, 5 + 14.0 * r / rows), QPointF(21, 5 + 14.0 * r / rows));
}
// The dots are filled circles of radius 1, set 4 units apart around c, so they span 10 units in
// width. The brush is cleared afterwards, or later shapes in the same figure would be filled.
void ellipsis(QPainter &p, QPointF c) {
    p.setBrush(p.pen().color());
    for (const double dx : {-4.0, 0.0, 4.0})
        p.drawEllipse(c + QPointF(dx, 0), 1, 1);
    p.setBrush(Qt::NoBrush);
}

// The lambdas in the table capture nothing and so convert to plain function pointers, which lets
// the whole table be a compile-time constant. The names view string literals and stay valid for
// the program's life.
struct Entry {
    std::string_view name;
    Figure figure;
};

// Sorted by name.
constexpr std::array entries{
    Entry{"arrow.down",
          [](QPainter &p) {
              arrow(p, {12, 3}, {12, 21});
          }},
    Entry{"arrow.down.to.line",
          [](QPainter &p) {
              // The tip stops at y = 17, which leaves a gap of 4 units above the line at y = 21.
              arrow(p, {12, 3}, {12, 17});
              p.drawLine(QPointF(5, 21), QPointF(19, 21));
          }},
    Entry{"arrow.left",
          [](QPainter &p) {
              arrow(p, {21, 12}, {3, 12});
          }},
    Entry{"arrow.left.and.right",
          [](QPainter &p) {
              // Both arrows start at the centre, so their shafts join into one line with a head at
              // each end.
              arrow(p, {12, 12}, {2, 12});
              arrow(p, {12, 12}, {22, 12});
          }},
    Entry{"arrow.right",
          [](QPainter &p) {
              arrow(p, {3, 12}, {21, 12});
          }},
    Entry{"arrow.up",
          [](QPainter &p) {
              arrow(p, {12, 21}, {12, 3});
          }},
    Entry{"arrow.up.and.down.and.arrow.left.and.right",
          [](QPainter &p) {
              for (const QPointF to :
                   {QPointF(12, 2), QPointF(12, 22), QPointF(2, 12), QPointF(22, 12)})
                  arrow(p, {12, 12}, to);
          }},
    Entry{"arrow.up.left.and.arrow.down.right",
          [](QPainter &p) {
              // The shafts start at (10, 10) and (14, 14), which keeps the middle open between the
              // two arrows.
              arrow(p, {10, 10}, {3, 3});
              arrow(p, {14, 14}, {21, 21});
          }},
    Entry{"arrow.uturn.backward", [](QPainter &p) { uturn(p, true); }},
    Entry{"arrow.uturn.forward", [](QPainter &p) { uturn(p, false); }},
    Entry{"checkmark",
          [](QPainter &p) {
              p.drawPolyline(QPolygonF({QPointF(4, 13), QPointF(10, 19), QPointF(20, 5)}));
          }},
    Entry{"clipboard", [](QPainter &p) { clipboardShape(p); }},
    Entry{
        "command",
        [](QPainter &p) {
            p.drawRect(QRectF(9, 9, 6, 6));
            for (const QPointF c : {QPointF(6, 6), QPointF(18, 6), QPointF(6, 18), QPointF(18, 18)})
                p.drawEllipse(c, 3, 3);
        }},
    Entry{"doc.on.clipboard",
          [](QPainter &p) {
              clipboardShape(p);
              document(p, QRectF(9, 10, 8, 9));
          }},
    Entry{"doc.on.doc",
          [](QPainter &p) {
              // The brush is empty, so the back sheet's outline still shows where the front one,
              // shifted by (5, 6), overlaps it.
              document(p, QRectF(4, 2, 11, 14));
              document(p, QRectF(9, 8, 11, 14));
          }},
    Entry{"ellipsis.circle",
          [](QPainter &p) {
              // Radius 9.5 spans 2.5 to 21.5; with half of the 1.8 wide pen added, the ring still
              // lies inside the canvas.
              p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
              ellipsis(p, {12, 12});
          }},
    Entry{"eraser",
          [](QPainter &p) {
              p.drawPolygon(QPolygonF({QPointF(3, 15), QPointF(13, 5), QPointF(21, 13),
                                       QPointF(13, 21), QPointF(9, 21)}));
              // Both ends lie on long edges of the outline, so the line cuts the shape into two
              // parts.
              p.drawLine(QPointF(8, 10), QPointF(16, 18));
          }},
    Entry{"eye", [](QPainter &p) { eyeShape(p, false); }},
    Entry{"eye.fill", [](QPainter &p) { eyeShape(p, true); }},
    Entry{"filter",
          [](QPainter &p) {
              p.drawPolygon(QPolygonF({QPointF(3, 4), QPointF(21, 4), QPointF(14, 12),
                                       QPointF(14, 20), QPointF(10, 18), QPointF(10, 12)}));
          }},
    Entry{"flag", [](QPainter &p) { flagShape(p, false); }},
    Entry{"flag.fill", [](QPainter &p) { flagShape(p, true); }},
    Entry{"flag.slash",
          [](QPainter &p) {
              flagShape(p, false);
              p.drawLine(QPointF(3, 3), QPointF(21, 21));
          }},
    Entry{"function",
          [](QPainter &p) {
              QPainterPath path;
              path.moveTo(16, 3);
              path.cubicTo(10, 2, 11, 8, 10, 12);
              path.cubicTo(9, 17, 9, 22, 4, 21);
              p.drawPath(path);
              p.drawLine(QPointF(6, 9), QPointF(15, 9));
              p.drawLine(QPointF(14, 13), QPointF(21, 21));
              p.drawLine(QPointF(21, 13), QPointF(14, 21));
          }},
    Entry{"gearshape",
          [](QPainter &p) {
              p.drawEllipse(QPointF(12, 12), 3, 3);
              p.drawEllipse(QPointF(12, 12), 7, 7);
              // Eight teeth, 45 degrees apart, run outwards from the ring at radius 7 to radius
              // 10. For k = 1 the tooth goes from about (16.9, 16.9) to (19.1, 19.1).
              for (int k = 0; k < 8; ++k) {
                  const double a = k * M_PI / 4;
                  p.drawLine(QPointF(12 + 7 * std::cos(a), 12 + 7 * std::sin(a)),
                             QPointF(12 + 10 * std::cos(a), 12 + 10 * std::sin(a)));
              }
          }},
    Entry{"info.circle",
          [](QPainter &p) {
              p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
              p.drawLine(QPointF(12, 10), QPointF(12, 17));
              // With the engine's round-capped pen a point comes out as a dot as wide as the pen.
              p.drawPoint(QPointF(12, 7));
          }},
    Entry{"keyboard",
          [](QPainter &p) {
              p.drawRoundedRect(QRectF(2, 6, 20, 12), 2, 2);
              for (const double x : {6.0, 10.0, 14.0, 18.0})
                  p.drawPoint(QPointF(x, 10));
              p.drawLine(QPointF(7, 14), QPointF(17, 14));
          }},
    Entry{"line.3.horizontal.decrease.circle",
          [](QPainter &p) {
              p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
              funnelLines(p);
          }},
    Entry{"line.3.horizontal.decrease.circle.fill",
          [](QPainter &p) {
              // The brush has to take the pen's colour before the pen turns white below. The
              // changed pen doesn't reach later drawing, because the engine restores the painter
              // after the figure.
              p.setBrush(p.pen().color());
              p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
              p.setBrush(Qt::NoBrush);
              // The lines are cut out of the disc in the background's colour.
              p.setPen(QPen(Qt::white, p.pen().widthF(), Qt::SolidLine, Qt::RoundCap));
              funnelLines(p);
          }},
    Entry{"magnifyingglass", [](QPainter &p) { magnifier(p); }},
    Entry{"map",
          [](QPainter &p) {
              p.drawPolygon(
                  QPolygonF({QPointF(2, 5), QPointF(8, 3), QPointF(16, 6), QPointF(22, 4),
                             QPointF(22, 19), QPointF(16, 21), QPointF(8, 18), QPointF(2, 20)}));
              // The folds join corners of the outline at x = 8 and x = 16, so moving one of those
              // corners means moving its fold as well.
              p.drawLine(QPointF(8, 3), QPointF(8, 18));
              p.drawLine(QPointF(16, 6), QPointF(16, 21));
          }},
    Entry{"minus.magnifyingglass",
          [](QPainter &p) {
              magnifier(p);
              // A half length of 3.5 in a lens of radius 6.5 leaves 3 units free at each end.
              minus(p, {10, 10}, 3.5);
          }},
    Entry{"minus.square",
          [](QPainter &p) {
              p.drawRoundedRect(QRectF(3, 3, 18, 18), 3, 3);
              minus(p, {12, 12}, 5);
          }},
    Entry{"paintbrush",
          [](QPainter &p) {
              p.drawLine(QPointF(21, 3), QPointF(11, 13));
              QPainterPath path;
              // The bristles begin and end at (11, 13), where the handle stops, and come to a
              // point at (3, 21).
              path.moveTo(11, 13);
              path.cubicTo(6, 11, 5, 17, 3, 21);
              path.cubicTo(8, 20, 13, 18, 11, 13);
              p.drawPath(path);
          }},
    Entry{"pencil",
          [](QPainter &p) {
              p.drawPolygon(QPolygonF({QPointF(4, 20), QPointF(5, 15), QPointF(17, 3),
                                       QPointF(21, 7), QPointF(9, 19)}));
              // Joins two corners of the outline to set off the tip, whose point is at (4, 20).
              p.drawLine(QPointF(5, 15), QPointF(9, 19));
          }},
    Entry{"photo",
          [](QPainter &p) {
              p.drawRoundedRect(QRectF(2, 4, 20, 16), 2, 2);
              p.drawPolyline(QPolygonF({QPointF(4, 18), QPointF(10, 11), QPointF(14, 15),
                                        QPointF(16, 13), QPointF(20, 18)}));
              p.drawEllipse(QPointF(16, 8), 1.5, 1.5);
          }},
    Entry{"pin",
          [](QPainter &p) {
              p.drawEllipse(QPointF(12, 7), 4.5, 4.5);
              // The stem starts at 11.5, the lowest point of the head: 7 + 4.5.
              p.drawLine(QPointF(12, 11.5), QPointF(12, 22));
          }},
    Entry{"plus",
          [](QPainter &p) {
              plus(p, {12, 12}, 9);
          }},
    Entry{"plus.magnifyingglass",
          [](QPainter &p) {
              magnifier(p);
              plus(p, {10, 10}, 3.5);
          }},
    Entry{"plus.rectangle.on.rectangle",
          [](QPainter &p) {
              p.drawRoundedRect(QRectF(2, 2, 14, 12), 2, 2);
              p.drawRoundedRect(QRectF(7, 9, 15, 13), 2, 2);
              // The plus sits at the centre of the front rectangle: 7 + 15 / 2 = 14.5 and 9 + 13 /
              // 2 = 15.5.
              plus(p, {14.5, 15.5}, 3.5);
          }},
    Entry{"plus.square",
          [](QPainter &p) {
              p.drawRoundedRect(QRectF(3, 3, 18, 18), 3, 3);
              plus(p, {12, 12}, 5);
          }},
    Entry{"rectangle.3.group",
          [](QPainter &p) {
              p.drawRoundedRect(QRectF(3, 3, 8, 8), 1.5, 1.5);
              p.drawRoundedRect(QRectF(13, 3, 8, 8), 1.5, 1.5);
              p.drawRoundedRect(QRectF(3, 13, 18, 8), 1.5, 1.5);
          }},
    Entry{"rectangle.and.pencil.and.ellipsis",
          [](QPainter &p) {
              p.drawRoundedRect(QRectF(2, 6, 20, 13), 2, 2);
              // The dots are centred on the frame's height, 6 + 13 / 2 = 12.5, and end at x = 13,
              // short of the slanted stroke that starts at x = 15.
              ellipsis(p, {8, 12.5});
              p.drawLine(QPointF(15, 15), QPointF(21, 3));
          }},
    Entry{"rectangle.split.1x2", [](QPainter &p) { rectangles(p, 1, 2); }},
    Entry{"rectangle.split.2x1", [](QPainter &p) { rectangles(p, 2, 1); }},
    Entry{"rectangle.split.2x2", [](QPainter &p) { rectangles(p, 2, 2); }},
    Entry{"scissors",
          [](QPainter &p) {
              p.drawEllipse(QPointF(6, 18), 3, 3);
              p.drawEllipse(QPointF(18, 18), 3, 3);
              p.drawLine(QPointF(8, 16), QPointF(18, 3));
              p.drawLine(QPointF(16, 16), QPointF(6, 3));
          }},
    Entry{"selection.pin.in.out",
          [](QPainter &p) {
              // Only the rectangle is dashed. Each new pen takes colour and width from the current
              // one, so the dimmed colour of a disabled icon carries over; the second pen is solid
              // again for the two filled corner dots.
              p.setPen(QPen(p.pen().color(), p.pen().widthF(), Qt::DashLine));
              p.drawRect(QRectF(5, 5, 14, 14));
              p.setPen(QPen(p.pen().color(), p.pen().widthF()));
              p.setBrush(p.pen().color());
              p.drawEllipse(QPointF(5, 5), 2.5, 2.5);
              p.drawEllipse(QPointF(19, 19), 2.5, 2.5);
              p.setBrush(Qt::NoBrush);
          }},
    Entry{"square.grid.2x2",
          [](QPainter &p) {
              for (const QPointF corner :
                   {QPointF(3, 3), QPointF(13, 3), QPointF(3, 13), QPointF(13, 13)})
                  p.drawRoundedRect(QRectF(corner, QSizeF(8, 8)), 1.5, 1.5);
          }},
    Entry{"square.on.circle",
          [](QPainter &p) {
              p.drawEllipse(QPointF(14, 14), 7, 7);
              p.drawRect(QRectF(3, 3, 11, 11));
          }},
    Entry{"tablecells.badge.ellipsis",
          [](QPainter &p) {
              // The grid comes before the brush is set, as its frame would otherwise be filled
              // along with the badge.
              rectangles(p, 3, 2);
              p.setBrush(p.pen().color());
              p.drawEllipse(QPointF(19, 19), 4, 4);
              p.setBrush(Qt::NoBrush);
          }},
    Entry{"trash",
          [](QPainter &p) {
              p.drawLine(QPointF(3, 6), QPointF(21, 6));
              p.drawRect(QRectF(9, 2, 6, 4));
              p.drawPolygon(
                  QPolygonF({QPointF(5, 6), QPointF(7, 22), QPointF(17, 22), QPointF(19, 6)}));
              p.drawLine(QPointF(10, 10), QPointF(10, 18));
              p.drawLine(QPointF(14, 10), QPointF(14, 18));
          }},
    Entry{"xmark",
          [](QPainter &p) {
              p.drawLine(QPointF(5, 5), QPointF(19, 19));
              p.drawLine(QPointF(19, 5), QPointF(5, 19));
          }},
};

// Copies the names in table order at compile time, so index i means the same symbol here and in
// entries. icon() depends on that when it turns a position in this array into a figure.
constexpr auto sortedNames = [] {
    std::array<std::string_view, entries.size()> result{};
    for (std::size_t i = 0; i < entries.size(); ++i)
        result[i] = entries[i].name;
    return result;
}();
// Names compare character by character and a shorter name comes before its extensions, so "eye"
// stands before "eye.fill". A new entry put in the wrong place stops the build here instead of
// making lookups miss.
static_assert(std::is_sorted(sortedNames.begin(), sortedNames.end()),
              "the symbol table is looked up by binary search");

/// Draws a figure at whatever size and mode the icon is asked for.
class SymbolEngine : public QIconEngine {
public:
    // Keeps just the function and the colour; no image is stored, so each request draws the figure
    // anew.
    SymbolEngine(Figure figure, QColor color)
        : m_figure(figure)
        , m_color(std::move(color)) {}

    // The move to the rectangle's corner comes before the scaling, so the offset itself isn't
    // scaled. In a 48 by 48 rectangle the factor is 2 and the 1.8 wide pen becomes 3.6; a
    // rectangle that isn't square stretches the figure. The icon's on or off state makes no
    // difference.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 24.0, rect.height() / 24.0);
        QColor color = m_color;
        // Disabled icons keep 35 percent of the colour's own alpha, so a colour at 0.5 is drawn at
        // 0.175. The other modes use the colour as given.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.35F);
        painter->setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        m_figure(*painter);
        // Undoes the scaling as well as any pen or brush a figure left set, so the caller's
        // painter comes back as it was.
        painter->restore();
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap result(size);
        // A new pixmap's content is undefined until it is filled, and the figure covers only part
        // of it.
        result.fill(Qt::transparent);
        QPainter painter(&result);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return result;
    }
    // QIcon calls this when it needs an engine of its own; the caller owns the result.
    QIconEngine *clone() const override { return new SymbolEngine(m_figure, m_color); }

private:
    Figure m_figure;
    QColor m_color;
};

} // namespace

// The span views a constant with static storage, so callers may keep it. The names come in sorted
// order.
std::span<const std::string_view> names() {
    return sortedNames;
}

QIcon icon(std::string_view name, const QColor &color) {
    // lower_bound gives the first name that isn't less than the one asked for, which need not be
    // equal: "arrow" lands on "arrow.down". Hence the test for the end and for equality, and an
    // unknown name yields a null icon.
    const auto found = std::lower_bound(sortedNames.begin(), sortedNames.end(), name);
    if (found == sortedNames.end() || *found != name)
        return {};
    // The QIcon takes ownership of the engine and deletes it.
    return QIcon(new SymbolEngine(entries[found - sortedNames.begin()].figure, color));
}

} // namespace tavelle::WindowSymbols
