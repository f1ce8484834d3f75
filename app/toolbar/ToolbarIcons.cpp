// Theme icons by freedesktop names, and the drawn glyphs that stand in for them.
// The glyphs are painted at the size asked for, in the palette's button-text colour
// of the moment (dimmed when disabled), so they follow the appearance.
#include "app/toolbar/ToolbarIcons.h"

#include "app/controls/ThemeSymbol.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace orbelle::app {

namespace {

// The theme names tried for a symbol, the standard one first.
std::vector<const char*> themeNames(std::string_view symbol) {
    // Theme names differ between desktops, hence several candidates for a symbol. A symbol added
    // to the toolbar needs an entry here for its theme icon and a branch in GlyphEngine::draw()
    // for its glyph.
    if (symbol == "sidebar.left")
        return {"sidebar-show", "view-left-pane", "view-sidebar"};
    if (symbol == "globe")
        return {"globe", "internet-web-browser"};
    if (symbol == "rotate.3d")
        return {"object-rotate-right", "transform-rotate"};
    if (symbol == "paintpalette")
        return {"color-management", "preferences-desktop-color", "color-select"};
    if (symbol == "function")
        return {"formula", "accessories-calculator"};
    if (symbol == "ruler")
        return {"measure", "tool-measure"};
    if (symbol == "sun.max")
        return {"weather-clear"};
    if (symbol == "waveform.path.ecg")
        return {"view-statistics", "utilities-system-monitor"};
    if (symbol == "info.circle")
        return {"dialog-information", "help-about"};
    // An unknown symbol has no theme names to try.
    return {};
}

// Draws one glyph on a 24 × 24 grid, scaled into the rectangle it is given.
class GlyphEngine : public QIconEngine {
public:
    // The engine keeps its own copy of the name, since the icon can outlive the text the caller's
    // view points to.
    explicit GlyphEngine(std::string symbol) : symbol_(std::move(symbol)) {}

    // QIcon calls this when it needs an engine of its own; the name is the whole state, so a copy
    // of it is enough.
    QIconEngine* clone() const override { return new GlyphEngine(symbol_); }
    QString key() const override { return QStringLiteral("orbelle-glyph"); }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const QPalette palette = QApplication::palette();
        // Normal, active and selected icons share the active colours; only the disabled mode
        // differs, and it gets the fixed opacity below on top of the disabled palette colour.
        QColor ink = palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active,
                                   QPalette::ButtonText);
        if (mode == QIcon::Disabled)
            ink.setAlphaF(0.45f);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The glyph stays square and centred in a rectangle of another shape: 40 × 24 gives a side
        // of 24, a shift of 8 to the right and a scale of 1.
        const double side = std::min(rect.width(), rect.height());
        painter->translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
        painter->scale(side / 24.0, side / 24.0);
        QPen pen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        draw(*painter, ink, mode == QIcon::Disabled);
        // Undoes the scaling as well as the pens, brushes, fonts and rotations that draw() leaves
        // behind.
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new pixmap's content is undefined, so it must be cleared before the glyph goes on it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

private:
    // Works in grid units and starts with the 1.6 pen and no brush set by paint(). The branches
    // may change the painter freely, as paint() restores it. A name that matches no branch leaves
    // the icon blank.
    void draw(QPainter& p, const QColor& ink, bool disabled) const {
        const std::string_view s = symbol_;
        if (s == "sidebar.left") {
            p.drawRoundedRect(QRectF(3, 5, 18, 14), 2.5, 2.5);
            p.drawLine(QPointF(9.5, 5), QPointF(9.5, 19));
            p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap));
            for (double y : {8.5, 11.0, 13.5})
                p.drawLine(QPointF(5.2, y), QPointF(7.5, y));
        } else if (s == "globe") {
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawEllipse(QPointF(12, 12), 3.8, 9);
            p.drawLine(QPointF(3, 12), QPointF(21, 12));
            p.setPen(QPen(ink, 1.2));
            p.drawLine(QPointF(4.6, 7.5), QPointF(19.4, 7.5));
            p.drawLine(QPointF(4.6, 16.5), QPointF(19.4, 16.5));
        } else if (s == "rotate.3d") {
            // A cube with an arrow turning round it.
            const QPointF top(12, 4.5), left(6.5, 7.5), right(17.5, 7.5), mid(12, 10.5);
            const QPointF bottom(12, 17), bl(6.5, 14), br(17.5, 14);
            // The hexagon is the cube's outline; the three lines from `mid` add the edges that
            // meet at the near corner.
            p.drawPolygon(std::array<QPointF, 6>{top, right, br, bottom, bl, left}.data(), 6);
            p.drawLine(left, mid);
            p.drawLine(right, mid);
            p.drawLine(mid, bottom);
            QPainterPath arc;
            // Qt counts angles counter-clockwise from three o'clock. The arc starts at 200°, about
            // (2.6, 17), passes the bottom of the ellipse at (12, 21) and ends at 340°, about
            // (21.4, 17). Without arcMoveTo() the path would begin with a line from the origin.
            arc.arcMoveTo(QRectF(2, 9, 20, 12), 200);
            arc.arcTo(QRectF(2, 9, 20, 12), 200, 140);
            p.drawPath(arc);
            // The arrowhead is placed from the arc's computed end, so it stays attached when the
            // arc's rectangle or angles change.
            const QPointF tip = arc.currentPosition();
            p.drawLine(tip, tip + QPointF(-3.2, -0.3));
            p.drawLine(tip, tip + QPointF(-0.8, 3.0));
        } else if (s == "paintpalette") {
            QPainterPath palette;
            palette.moveTo(12, 3);
            palette.cubicTo(17.5, 3, 21.5, 6.8, 21.5, 11);
            palette.cubicTo(21.5, 14.5, 18.5, 15, 16.5, 14.6);
            // This curve bends inwards and makes the notch at the lower right; the last one
            // returns to the starting point (12, 3) and closes the outline.
            palette.cubicTo(14.6, 14.3, 13.8, 16.2, 14.8, 17.6);
            palette.cubicTo(16, 19.5, 14.5, 21, 12, 21);
            palette.cubicTo(6.5, 21, 2.5, 17, 2.5, 12);
            palette.cubicTo(2.5, 7, 6.5, 3, 12, 3);
            p.drawPath(palette);
            const std::array<QColor, 4> dots{QColor(220, 60, 50), QColor(235, 180, 40), QColor(60, 170, 80),
                                             QColor(50, 110, 220)};
            const std::array<QPointF, 4> at{QPointF(7, 13.5), QPointF(7.5, 8.5), QPointF(12, 6.5),
                                            QPointF(16.5, 8.5)};
            p.setPen(Qt::NoPen);
            for (std::size_t i = 0; i < dots.size(); ++i) {
                // The paint dots keep fixed colours in every palette, except that a disabled icon
                // shows them all in the dimmed ink.
                QColor dot = disabled ? ink : dots[i];
                p.setBrush(dot);
                p.drawEllipse(at[i], 1.8, 1.8);
            }
        } else if (s == "function") {
            QFont font(QStringLiteral("serif"));
            font.setItalic(true);
            // A pixel size, not points, so the text is measured in grid units and scales with the
            // rest.
            font.setPixelSize(15);
            p.setFont(font);
            p.drawText(QRectF(0, 1, 24, 22), Qt::AlignCenter, QStringLiteral("f(x)"));
        } else if (s == "ruler") {
            // With the origin moved to the centre, the ruler turns about its own middle; the
            // negative angle lifts its right end.
            p.translate(12, 12);
            p.rotate(-35);
            p.drawRoundedRect(QRectF(-10.5, -4, 21, 8), 1.2, 1.2);
            p.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::RoundCap));
            for (int i = 0; i < 7; ++i) {
                const double x = -7.5 + 2.5 * i;
                // The ticks run from x = -7.5 to 7.5. Even ones are 3.5 long and odd ones 2.2, so
                // the row begins and ends with a long tick.
                p.drawLine(QPointF(x, -4), QPointF(x, i % 2 ? -1.8 : -0.5));
            }
        } else if (s == "sun.max") {
            p.drawEllipse(QPointF(12, 12), 4, 4);
            for (int i = 0; i < 8; ++i) {
                // One ray every 45°. The first goes from (18.5, 12) to (21.5, 12), which leaves a
                // gap of 2.5 to the disc of radius 4.
                const double a = i * std::numbers::pi / 4;
                p.drawLine(QPointF(12 + 6.5 * std::cos(a), 12 + 6.5 * std::sin(a)),
                           QPointF(12 + 9.5 * std::cos(a), 12 + 9.5 * std::sin(a)));
            }
        } else if (s == "waveform.path.ecg") {
            // y grows downwards, so the point at 4 is the high peak and the one at 19 the dip;
            // both ends rest on the line y = 13.
            const std::array<QPointF, 8> trace{QPointF(2, 13),  QPointF(7, 13),    QPointF(9, 8),
                                               QPointF(11.5, 19), QPointF(14, 4),  QPointF(16, 15),
                                               QPointF(17.5, 13), QPointF(22, 13)};
            p.drawPolyline(trace.data(), int(trace.size()));
        } else if (s == "info.circle") {
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.setPen(QPen(ink, 2.0, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(12, 10.8), QPointF(12, 16.8));
            // The dot is filled without an outline, since the 2.0 pen would enlarge it and close
            // most of the gap to the stem.
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawEllipse(QPointF(12, 7.4), 1.3, 1.3);
        }
    }

    std::string symbol_;
};

}  // namespace

// QIcon takes ownership of the engine.
QIcon drawnToolbarIcon(std::string_view symbol) { return QIcon(new GlyphEngine(std::string(symbol))); }

QIcon toolbarIcon(std::string_view symbol) {
    // A null result means that no theme icon was found, and the drawn glyph takes over.
    const QIcon themed = themeIcon(themeNames(symbol));
    return themed.isNull() ? drawnToolbarIcon(symbol) : themed;
}

}  // namespace orbelle::app
