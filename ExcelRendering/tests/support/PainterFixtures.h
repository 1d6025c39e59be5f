/*
 * Paints three fixed scenes, one each for text, fills and shapes, through the static draw calls of
 * ExcelCanvasRenderer onto a painter the caller supplies. The text and shape scenes share a
 * pattern: a local lambda builds a model value from defaults, a small callback changes what that
 * sample is about, and the result is drawn at once. Positions are in points, so the painter's own
 * scale decides the pixel size. The functions keep their data in locals, so one call leaves
 * nothing behind in them for the next. The scenes are compared with stored images, so changing a
 * text, colour, position or drawing order means writing those images again.
 */
#pragma once

#include "ExcelRendering/ExcelCanvasRenderer.h"

#include <QPainter>

#include <string>
#include <vector>

/// Small scenes that exercise each painter broadly: the goldens and the concurrent test paint
/// them. Each fits in 240 × 160 points.
namespace excelrendering::painttest {

using excelmodel::ExcelBorderSide;
using excelmodel::ExcelCellStyle;
using excelmodel::ExcelColor;
using excelmodel::ExcelFill;
using excelmodel::ExcelFont;
using excelmodel::ExcelHorizontalAlignment;
using excelmodel::ExcelSceneShape;
using excelmodel::ExcelTextRun;
using excelmodel::ExcelVerticalAlignment;
using excelmodel::Rect;

// The fill grid sets the tightest demand on this size: 6 columns of 40 points make 240 and 4 rows
// make 160, with no margin left.
inline constexpr double fixtureWidth = 240;
inline constexpr double fixtureHeight = 160;

/// Cell texts in several fonts, alignments, wrapping, shrinking, rotation, stacking and runs.
inline void paintTextFixture(QPainter &painter) {
    const auto cell = [&](const std::string &text, Rect rect, auto change,
                          const std::vector<ExcelTextRun> &runs = {}) {
        // A new style for each cell keeps one sample's changes from leaking into the next;
        // whatever the callback leaves alone stays at the model's default.
        ExcelCellStyle style;
        change(style);
        ExcelCanvasRenderer::drawText(text, runs, style, painter, rect);
    };
    cell("Calibri 11", Rect{0, 0, 80, 20}, [](ExcelCellStyle &) {});
    cell("Centre", Rect{80, 0, 80, 20}, [](ExcelCellStyle &s) {
        s.horizontal = ExcelHorizontalAlignment::center;
        s.vertical = ExcelVerticalAlignment::center;
        s.font.bold = true;
    });
    cell("12,345.68", Rect{160, 0, 80, 20}, [](ExcelCellStyle &s) {
        s.horizontal = ExcelHorizontalAlignment::right;
        s.font.name = "Arial";
        s.font.color = ExcelColor{0.8, 0.1, 0.1, 1};
    });
    cell("Wrapped text over several lines in Cambria", Rect{0, 20, 80, 60}, [](ExcelCellStyle &s) {
        s.wrapsText = true;
        s.font.name = "Cambria";
        s.font.italic = true;
        s.vertical = ExcelVerticalAlignment::top;
    });
    cell("Shrunk to fit this cell", Rect{80, 20, 80, 20},
         [](ExcelCellStyle &s) { s.shrinksToFit = true; });
    cell("ab", Rect{80, 40, 80, 20},
         [](ExcelCellStyle &s) { s.horizontal = ExcelHorizontalAlignment::fill; });
    cell("Rotated 45", Rect{160, 20, 80, 60}, [](ExcelCellStyle &s) {
        s.rotation = 45;
        s.horizontal = ExcelHorizontalAlignment::center;
        s.vertical = ExcelVerticalAlignment::center;
    });
    cell("Up", Rect{0, 80, 30, 80}, [](ExcelCellStyle &s) { s.rotation = 90; });
    // Rotation follows the spreadsheet convention rather than plain degrees: 0 to 90 turns text
    // upwards, and larger values up to 180 turn it downwards by the value less 90, so 180 reads
    // straight down. The 255 used below is the special value for stacked letters.
    cell("Down", Rect{30, 80, 30, 80}, [](ExcelCellStyle &s) { s.rotation = 180; });
    cell("Stack", Rect{60, 80, 20, 80}, [](ExcelCellStyle &s) {
        s.rotation = 255;
        s.vertical = ExcelVerticalAlignment::top;
    });
    ExcelFont red;
    red.color = ExcelColor{0.9, 0, 0, 1};
    red.underline = true;
    ExcelFont big;
    big.size = 16;
    big.strikethrough = true;
    // The runs joined together spell the cell text exactly, including the space that ends the
    // first run. Keep both in step when editing either.
    cell("Rich text", Rect{80, 60, 160, 30}, [](ExcelCellStyle &s) { s.indent = 1; },
         {{"Rich ", red}, {"text", big}});
    cell("Justified text that wraps onto a second line", Rect{80, 90, 160, 40},
         [](ExcelCellStyle &s) {
             s.horizontal = ExcelHorizontalAlignment::justified;
             s.wrapsText = true;
             s.font.name = "Courier New";
         });
    // The line break here comes from the newline in the text, as wrapsText is left at its default.
    cell("Line one\nLine two", Rect{80, 130, 160, 30}, [](ExcelCellStyle &s) {
        s.horizontal = ExcelHorizontalAlignment::center;
        s.font.size = 9;
    });
}

/// Solid, gradient and pattern fills, one per cell of a 6 × 4 grid of 40 × 40 points.
inline void paintFillFixture(QPainter &painter) {
    const ExcelColor ink{0.1, 0.2, 0.5, 1};
    const ExcelColor paper{1, 0.95, 0.8, 1};
    // The fifth fill lists its stops as 1, 0, 0.5 on purpose out of order, so it also covers
    // unsorted input. The last one is partly transparent, so its result depends on what already
    // lies beneath it.
    std::vector<ExcelFill> fills = {
        ExcelFill::solid(ExcelColor{0.3, 0.7, 0.3, 1}),
        ExcelFill::gradient({{0, ExcelColor::white()}, {1, ink}}, 0, false),
        ExcelFill::gradient({{0, ExcelColor{1, 0, 0, 1}}, {1, ExcelColor{0, 0, 1, 1}}}, 45, false),
        ExcelFill::gradient({{0, ExcelColor::white()}, {1, ExcelColor{0, 0.5, 0, 1}}}, 0, true),
        ExcelFill::gradient({{1, ExcelColor::black()}, {0, ExcelColor::white()}, {0.5, ink}}, 90,
                            false),
        ExcelFill::solid(ExcelColor{0, 0, 0, 0.3}),
    };
    // These 18 names and the 6 fills above make 24, exactly filling the grid; one more would start
    // at y = 160, below the scene. The last name is no real pattern and covers the unrecognised
    // case.
    for (const char *name :
         {"gray125", "gray0625", "darkGray", "mediumGray", "lightGray", "darkHorizontal",
          "darkVertical", "darkDown", "darkUp", "darkGrid", "darkTrellis", "lightHorizontal",
          "lightVertical", "lightDown", "lightUp", "lightGrid", "lightTrellis", "unknown"})
        fills.push_back(ExcelFill::pattern(name, ink, paper));
    for (std::size_t i = 0; i < fills.size(); ++i) {
        // The row relies on integer division before the conversion to double: fill 8 gets column 2
        // and row 1, so it starts at (80, 40).
        const Rect rect{double(i % 6) * 40, double(i / 6) * 40, 40, 40};
        ExcelCanvasRenderer::drawFill(fills[i], painter, rect);
    }
}

/// Shapes of the catalogue with gradients, outlines, dashes, text, flips and line ends.
inline void paintShapeFixture(QPainter &painter) {
    ExcelBorderSide outline;
    outline.width = 1.5;
    outline.color = ExcelColor{0.1, 0.1, 0.4, 1};
    const auto shape = [&](const char *geometry, Rect rect, const char *text,
                           std::optional<ExcelColor> fill, auto change) {
        ExcelSceneShape s(rect, geometry, text, ExcelFont{}, fill, outline);
        // Runs after construction, so a callback can override what the constructor was given, such
        // as the outline's width, as well as set other fields.
        change(s);
        ExcelCanvasRenderer::drawShape(s, painter);
    };
    const ExcelColor sky{0.7, 0.85, 1, 1};
    shape("rect", Rect{5, 5, 70, 40}, "Box", sky, [](ExcelSceneShape &) {});
    // No plain fill is passed, which leaves the gradient as the shape's only fill.
    shape("roundRect", Rect{85, 5, 70, 40}, "Round", std::nullopt, [](ExcelSceneShape &s) {
        s.gradient = ExcelFill::gradient(
            {{0, ExcelColor{1, 0.9, 0.6, 1}}, {1, ExcelColor{0.9, 0.4, 0.2, 1}}}, 90, false);
    });
    shape("ellipse", Rect{165, 5, 70, 40}, "Oval", ExcelColor{0.9, 0.9, 0.5, 1},
          [](ExcelSceneShape &s) {
              s.outline.dash = {3, 2};
          });
    shape("diamond", Rect{5, 55, 50, 40}, "", ExcelColor{0.6, 0.9, 0.6, 1},
          [](ExcelSceneShape &) {});
    shape("triangle", Rect{60, 55, 50, 40}, "", sky, [](ExcelSceneShape &s) { s.flipV = true; });
    shape("rightArrow", Rect{115, 55, 60, 30}, "", sky, [](ExcelSceneShape &) {});
    shape("upArrow", Rect{185, 50, 30, 50}, "", sky, [](ExcelSceneShape &s) { s.rotation = 30; });
    shape("rect", Rect{5, 105, 80, 40}, "Turned text", ExcelColor{1, 0.8, 0.8, 1},
          [](ExcelSceneShape &s) {
              s.rotation = 90;
              s.flipH = true;
          });
    shape("line", Rect{95, 105, 60, 40}, "", std::nullopt, [](ExcelSceneShape &s) {
        s.head = "triangle";
        s.tail = "arrow";
    });
    shape("straightConnector1", Rect{165, 105, 60, 40}, "", std::nullopt, [](ExcelSceneShape &s) {
        s.flipH = true;
        s.head = "oval";
        s.tail = "diamond";
        s.outline.width = 0.75;
    });
    // The rectangle sits at the origin and the placement moves it: doubled and shifted by (100,
    // 125), it covers x 100 to 160 and y 125 to 145. That overlaps the first line's box, so
    // drawing order matters here.
    shape("rect", Rect{0, 0, 30, 10}, "Placed", ExcelColor{0.9, 0.9, 0.9, 1},
          [](ExcelSceneShape &s) {
              s.placement = excelmodel::ExcelTransform{2, 0, 0, 2, 100, 125};
              s.insets = {1, 1, 1, 1};
          });
}

} // namespace excelrendering::painttest
