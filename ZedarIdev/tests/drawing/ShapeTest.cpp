/*
 * Checks that shapes compare and hash by value, that an attached drawing anchor lasts only as long
 * as the placement is left alone, and that geometry names match a fixed preset table. The
 * placement test works on one mutable shape, attaching a drawing anchor again before each edit
 * that should drop it. The geometry tests go from hand-picked names to a full comparison with a
 * reference list from the test data, which covers both the predicate and the table.
 */
#include "ZedarIdev/drawing/Shape.h"

#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace zedaridev;

TEST(Shape, NewShapeSpansA1WithoutDrawingAnchor) {
    const Shape a(Shape::Geometry::ellipse());
    const Shape b(Shape::Geometry::ellipse());
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Shape>{}(a), std::hash<Shape>{}(b));
    EXPECT_EQ(a.anchor(), SheetImage::Anchor::span(CellRange(1, 1, 1, 1)));
    EXPECT_FALSE(a.drawingAnchor().has_value());
    EXPECT_FALSE(a.text || a.font || a.textAlignment || a.fill || a.outline || a.name);
    // An empty text is a value of its own, distinct from no text, and the hash has to tell the two
    // apart as well.
    EXPECT_NE(a, Shape(Shape::Geometry::ellipse(), ""));
    EXPECT_NE(std::hash<Shape>{}(a), std::hash<Shape>{}(Shape(Shape::Geometry::ellipse(), "")));
}

TEST(Shape, ChangingThePlacementDropsTheDrawingAnchor) {
    const DrawingAnchor read = DrawingAnchor::twoCell(DrawingAnchor::Marker(1, 1, 0, 0),
                                                      DrawingAnchor::Marker(3, 5, 0, 0));
    Shape shape(Shape::Geometry::rect(), "note");
    shape.setDrawingAnchor(read);
    const SheetImage::Anchor placement = shape.anchor();

    // Text, fill and outline are not part of the placement, so these edits must leave both anchors
    // as they were.
    shape.text = "changed";
    shape.fill = Color::rgb("FFFF0000");
    shape.outline = Shape::Outline{Color::automatic(), 1.5};
    EXPECT_EQ(shape.drawingAnchor(), read);
    EXPECT_EQ(shape.anchor(), placement);

    // Assigning the placement the shape already has still counts as a change and drops the drawing
    // anchor.
    shape.setAnchor(placement);
    EXPECT_FALSE(shape.drawingAnchor().has_value());

    shape.setDrawingAnchor(read);
    // The callback touches nothing, yet the call to modifyAnchor is enough to drop the drawing
    // anchor.
    shape.modifyAnchor([](SheetImage::Anchor &) {});
    EXPECT_FALSE(shape.drawingAnchor().has_value());

    shape.setDrawingAnchor(read);
    shape.modifyAnchor([](SheetImage::Anchor &anchor) {
        anchor = SheetImage::Anchor::span(CellRange(2, 2, 3, 3));
    });
    EXPECT_EQ(shape.anchor(), SheetImage::Anchor::span(CellRange(2, 2, 3, 3)));
    EXPECT_FALSE(shape.drawingAnchor().has_value());
}

TEST(ShapeGeometry, IsPresetMatchesExactly) {
    struct Case {
        std::string_view text;
        bool preset;
    };
    // The match is case-sensitive and does not trim: textBox is a preset while textbox is not, and
    // a trailing space makes rect unknown.
    const Case cases[] = {
        {"rect", true},      {"flowChartMagneticDrum", true},
        {"chartPlus", true}, {"line", true},
        {"textBox", true},   {"", false},
        {"Rect", false},     {"textbox", false},
        {"rect ", false},    {"customShape", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Shape::Geometry{std::string(c.text)}.isPreset(), c.preset);
    }
    // Every named geometry is writable as a preset.
    for (const Shape::Geometry &named :
         {Shape::Geometry::rect(), Shape::Geometry::roundRect(), Shape::Geometry::ellipse(),
          Shape::Geometry::diamond(), Shape::Geometry::triangle(), Shape::Geometry::rightArrow(),
          Shape::Geometry::leftArrow(), Shape::Geometry::upArrow(), Shape::Geometry::downArrow(),
          Shape::Geometry::line(), Shape::Geometry::textBox()})
        EXPECT_TRUE(named.isPreset()) << named.rawValue;
}

// The reference list was taken once from an independent copy of the schema's shape types
// (scripts/make-drawing-tables.py).
TEST(ShapeGeometry, PresetTableEqualsTheSchemaList) {
    std::vector<std::string> reference;
    for (const auto &row :
         testsupport::readTable(testsupport::testdataPath("drawing/preset-shape-types.txt")))
        reference.push_back(row.at(0));
    ASSERT_EQ(reference.size(), 187u);
    const auto names = Shape::Geometry::presetNames();
    // A mismatch has to stop the test here, because the loop below indexes reference by positions
    // in names.
    ASSERT_EQ(names.size(), reference.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i], reference[i]) << "at " << i;
        EXPECT_TRUE(Shape::Geometry{reference[i]}.isPreset()) << reference[i];
    }
    EXPECT_EQ(names.front(), "line");
    EXPECT_EQ(names.back(), "chartPlus");
}
