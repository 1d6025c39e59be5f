/*
 * Exercises what a sheet stores when tables, pivot tables, conditional formats, pictures, shapes,
 * charts and sparklines are added, and when it warns that its drawings can only be approximated.
 * The add tests fill a new sheet and compare the stored objects with values built by hand. Methods
 * that take an address as text report a bad one through their result and must then leave the sheet
 * unchanged. The warning test instead puts objects straight into the lists, so that they keep the
 * drawing anchors that adding would remove.
 */
#include "ZedarIdev/sheet/Sheet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace zedaridev;

namespace {

const DifferentialStyle &fill() {
    static const DifferentialStyle style =
        DifferentialStyle::fromColors(Color::rgb("FFFF0000"), std::nullopt);
    return style;
}

// Rules made here differ only in priority, which lets the grouping test follow them by that
// number.
ConditionalFormattingRule ruleOfPriority(std::int64_t priority) {
    return ConditionalFormattingRule::expression("TRUE", fill(), priority);
}

// Requires text that parses, since the result is dereferenced without a check.
MultiCellRange ranges(std::string_view text) {
    return *MultiCellRange::parse(text);
}

// A PNG header of the given pixel size: enough for the picture to know its size.
SheetImage pngImage(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                       0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    // Appends each size as four bytes, highest first, so a width of 75 becomes 0, 0, 0, 75. The
    // data ends after the height, without any pixels.
    for (const std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(v >> shift));
    return SheetImage(ByteBuffer(std::move(bytes)));
}

// Both corners have zero offsets. It serves as the anchor that adding an object has to drop, and
// as the chart anchor that gives no warning.
const DrawingAnchor plainTwoCell =
    DrawingAnchor::twoCell(DrawingAnchor::Marker(1, 1, 0, 0), DrawingAnchor::Marker(3, 4, 0, 0));

} // namespace

TEST(SheetStructuredTables, NamesAreMadeFreeIgnoringCase) {
    struct Case {
        std::string_view name;
        std::vector<std::string> existing;
        std::string requested;
        std::string given;
    };
    // A taken name gets a number, starting at 2 and rising until it is free. With sales and Sales2
    // present, Sales is taken when case is ignored, Sales2 is taken too, and Sales3 is given in
    // the requested spelling. Cleaning comes first: 2024 sales gains a leading underscore and its
    // blank becomes another.
    const std::vector<Case> cases = {
        {"free", {"Other"}, "Sales", "Sales"},
        {"taken in other case", {"SALES"}, "Sales", "Sales2"},
        {"2 taken too", {"sales", "Sales2"}, "Sales", "Sales3"},
        {"sanitised first", {}, "2024 sales", "_2024_sales"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet("S");
        // Existing tables take two rows each from row 100 in steps of ten, clear of one another
        // and of A1:B2, so only the names can collide.
        std::int64_t row = 100;
        for (const std::string &name : c.existing) {
            ASSERT_EQ(sheet.addStructuredTable(name, CellRange(row, 1, row + 1, 1), std::nullopt),
                      name);
            row += 10;
        }
        EXPECT_EQ(sheet.addStructuredTableFromText(c.requested, "A1:B2", std::nullopt), c.given);
        EXPECT_EQ(sheet.structuredTables->back().name, c.given);
    }
}

TEST(SheetStructuredTables, HeadersComeFromThePrimaryTablesFirstRow) {
    Sheet sheet("S");
    sheet.setValue(CellValue::text("Region"), 3, 2);
    sheet.setValue(CellValue::text("Amount"), 3, 4);
    sheet.setValue(CellValue::text("ignored"), 4, 3);
    // B3:D10 covers rows 3 to 10 and columns 2 to 4, and the headers are read from row 3 only.
    // Column 3 has nothing there, and its text in row 4 must not stand in, so the middle header is
    // empty.
    ASSERT_TRUE(sheet.addStructuredTableFromText("T", "B3:D10", std::nullopt));
    const StructuredTable expected = StructuredTable::initFromRange(
        "T", CellRange(3, 2, 10, 4),
        {CellValue::text("Region"), std::nullopt, CellValue::text("Amount")}, std::nullopt, 0,
        std::nullopt);
    EXPECT_EQ(sheet.structuredTables->front(), expected);
    // The bounds are inclusive: row 10, column 4 is the table's last corner. The next two checks
    // step one row below it and one column left of the first.
    EXPECT_EQ(sheet.structuredTableContaining(10, 4)->name, "T");
    EXPECT_FALSE(sheet.structuredTableContaining(11, 4));
    EXPECT_FALSE(sheet.structuredTableContaining(3, 1));

    // These have row 0, column 0, a first column after the last one, and a last column past the
    // limit.
    const std::vector<CellRange> refused = {CellRange(0, 1, 5, 2), CellRange(1, 0, 5, 2),
                                            CellRange(1, 3, 5, 2),
                                            CellRange(1, 1, 5, CellRef::columnLimit + 1)};
    for (const CellRange &range : refused) {
        SCOPED_TRACE(range.description());
        EXPECT_FALSE(sheet.addStructuredTable("U", range, std::nullopt));
    }
    EXPECT_FALSE(sheet.addStructuredTableFromText("U", "B3:", std::nullopt));
    EXPECT_EQ(sheet.structuredTables->size(), 1U);
}

TEST(SheetPivotTables, AddsOnlyTablesThatBuildAndValidate) {
    using Headers = std::vector<std::optional<CellValue>>;
    const Headers headers = {CellValue::text("Region"), CellValue::text("Amount")};
    const std::vector<PivotTable::DataFieldSpec> sumOfAmount = {
        {"Amount", PivotDataField::Function::sum}};
    struct Case {
        std::string_view name;
        Headers headers;
        std::int64_t row;
        bool added;
    };
    // A single header without a value is refused just like an empty list. The last case starts in
    // row rowLimit, which leaves no room for the rows below.
    const std::vector<Case> cases = {
        {"valid", headers, 3, true},
        {"no headers", {}, 3, false},
        {"empty header text", {CellValue::text("Region"), std::nullopt}, 3, false},
        {"placed past the last row", headers, CellRef::rowLimit, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet("Report");
        const bool added = sheet.addPivotTable("Pivot", CellRange(1, 1, 20, 2), "Data", c.headers,
                                               c.row, 2, {"Region"}, {}, {}, sumOfAmount);
        EXPECT_EQ(added, c.added);
        // Ends the test on a wrong count, before front is called on a list that may be empty.
        ASSERT_EQ(sheet.pivotTables->size(), c.added ? 1U : 0U);
        if (c.added) {
            // The factory takes the same data in another order: the name follows the headers, and
            // the data fields come before the final list, whereas addPivotTable takes them last.
            EXPECT_EQ(sheet.pivotTables->front(),
                      *PivotTable::initFromSource(CellRange(1, 1, 20, 2), "Data", headers, "Pivot",
                                                  3, 2, {"Region"}, {}, sumOfAmount, {}));
        }
    }
}

TEST(SheetConditionalFormatting, NumbersPrioritiesAndGroupsByRangeSet) {
    Sheet sheet("S");
    // The rules go in with priorities 1, 4, 2, 1 and 3. A free number is kept. The second 1 is
    // taken, so that rule gets 5, one above the highest so far, although 3 is still free and goes
    // to the last rule.
    sheet.addConditionalFormatting(ruleOfPriority(1), ranges("A1:A5"));
    EXPECT_EQ(sheet.conditionalFormatting->front().rules.front().priority, 1);
    sheet.addConditionalFormatting(ruleOfPriority(4), ranges("A1:A5"));
    // Two ranges form the same group in either order, so this rule and the next share one entry,
    // separate from the entry for A1:A5 alone.
    sheet.addConditionalFormatting(ruleOfPriority(2), ranges("C1:C5 A1:A5"));
    sheet.addConditionalFormatting(ruleOfPriority(1), ranges("A1:A5 C1:C5"));
    sheet.addConditionalFormatting(ruleOfPriority(3), ranges("A1:A5"));

    ASSERT_EQ(sheet.conditionalFormatting->size(), 2U);
    const auto &first = (*sheet.conditionalFormatting)[0];
    const auto &second = (*sheet.conditionalFormatting)[1];
    EXPECT_EQ(first.ranges, ranges("A1:A5"));
    ASSERT_EQ(first.rules.size(), 3U);
    EXPECT_EQ(first.rules[2].priority, 3);
    ASSERT_EQ(second.rules.size(), 2U);
    EXPECT_EQ(second.rules[1].priority, 5);
    EXPECT_FALSE(second.pivot);

    std::vector<std::int64_t> atA2;
    for (const auto &rule : sheet.conditionalFormattingRules(2, 1))
        atA2.push_back(rule.priority);
    // A2 lies in both groups, which store 1, 4, 3 and 2, 5; the result merges them in order of
    // priority.
    EXPECT_EQ(atA2, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(sheet.conditionalFormattingRules(2, 3).size(), 2U);
    EXPECT_TRUE(sheet.conditionalFormattingRules(2, 2).empty());
}

TEST(SheetConditionalFormatting, TextRulesAnchorAtTheFirstSortedRange) {
    struct Case {
        std::string_view ranges;
        std::string formula;
    };
    // The rule's own address, Z99, gives way to the top left cell of the first range after
    // sorting. Rows sort before columns and as numbers: A2 comes before A10, and C1 before A3
    // because row 1 is above row 3. The anchor loses its dollar signs.
    const std::vector<Case> cases = {
        {"A10:B12 A2:B3", "NOT(ISERROR(SEARCH(\"x\",A2)))"},
        {"C1:C5 A3:B4", "NOT(ISERROR(SEARCH(\"x\",C1)))"},
        {"$D$4", "NOT(ISERROR(SEARCH(\"x\",D4)))"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ranges);
        Sheet sheet("S");
        ASSERT_TRUE(sheet.addConditionalFormattingFromText(
            ConditionalFormattingRule::containsText("x", fill(), "Z99", 1), c.ranges));
        EXPECT_EQ(sheet.conditionalFormatting->front().rules.front().formulas,
                  std::vector<std::string>{c.formula});
    }
    Sheet sheet("S");
    // One bad part rejects the whole text, so the valid A1:B2 in front of it gets no rule either.
    EXPECT_FALSE(sheet.addConditionalFormattingFromText(ruleOfPriority(1), "A1:B2 nonsense!"));
    EXPECT_TRUE(sheet.conditionalFormatting->empty());
}

TEST(SheetImages, PlacementDecidesSizingAndResizesTheCell) {
    struct Case {
        std::string_view name;
        ImagePlacement placement;
        std::uint32_t width;
        std::uint32_t height;
        SheetImage::Sizing sizing;
        std::optional<double> columnWidth;
        std::optional<double> rowHeight;
    };
    // Only the resizing placement touches the cell. The expected width is (pixels - 5) / 7 and the
    // height pixels * 0.75, so 75 x 40 gives 10 and 30. A width of 76 gives 71 / 7, about 10.14,
    // where whole number division would give 10. A picture 5 wide sets the width to 0, which is
    // not the same as leaving it absent.
    const std::vector<Case> cases = {
        {"original", ImagePlacement::original(), 75, 40, SheetImage::Sizing::original(),
         std::nullopt, std::nullopt},
        {"scaled", ImagePlacement::scaled(30, 20), 75, 40, SheetImage::Sizing::scaled(30, 20),
         std::nullopt, std::nullopt},
        {"fit cell", ImagePlacement::fitCell(), 75, 40, SheetImage::Sizing::fitCell(), std::nullopt,
         std::nullopt},
        {"resize 75 x 40", ImagePlacement::resizeCellToFit(), 75, 40, SheetImage::Sizing::fitCell(),
         10.0, 30.0},
        {"resize 76 wide is real division", ImagePlacement::resizeCellToFit(), 76, 40,
         SheetImage::Sizing::fitCell(), 71.0 / 7.0, 30.0},
        {"resize 5 wide", ImagePlacement::resizeCellToFit(), 5, 3, SheetImage::Sizing::fitCell(),
         0.0, 2.25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet("S");
        SheetImage picture = pngImage(c.width, c.height);
        // Gives the picture a source anchor so that its removal can be seen; afterwards the cell
        // anchor must be the only placement left.
        picture.setDrawingAnchor(plainTwoCell);
        ASSERT_TRUE(sheet.addImageAtAddress(picture, "C4", c.placement));
        ASSERT_EQ(sheet.images->size(), 1U);
        const SheetImage &added = sheet.images->front();
        EXPECT_EQ(added.anchor(), SheetImage::Anchor::cell(CellRef(4, 3), c.sizing));
        EXPECT_FALSE(added.drawingAnchor());
        EXPECT_EQ(added.data(), picture.data());
        EXPECT_EQ(added.pixelWidth(), c.width);
        EXPECT_EQ(sheet.columnDimension(3).width, c.columnWidth);
        EXPECT_EQ(sheet.rowDimension(4).height, c.rowHeight);
    }
}

TEST(SheetImages, SpanningKeepsTheRangeWithItsSheet) {
    Sheet sheet("S");
    ASSERT_TRUE(sheet.addImageSpanningText(pngImage(1, 1), "Other!B2:D6"));
    // The range names a sheet other than S and is stored with that name, neither refused nor
    // stripped.
    EXPECT_EQ(sheet.images->front().anchor(),
              SheetImage::Anchor::span(CellRange(2, 2, 6, 4, "Other")));
}

TEST(SheetDrawingObjects, AddedObjectsSpanTheRangeWithoutDrawingAnchor) {
    Sheet sheet("S");
    Shape shape(Shape::Geometry::ellipse(), "hi");
    shape.fill = Color::rgb("FF00FF00");
    shape.setDrawingAnchor(plainTwoCell);
    ASSERT_TRUE(sheet.addShapeFromText(shape, "B2:D6"));
    const Shape &added = sheet.shapes->front();
    EXPECT_EQ(added.anchor(), SheetImage::Anchor::span(CellRange(2, 2, 6, 4)));
    EXPECT_FALSE(added.drawingAnchor());
    EXPECT_EQ(added.fill, shape.fill);
    EXPECT_EQ(added.text, shape.text);

    Font font;
    font.bold = true;
    sheet.addTextBox("note", CellRange(2, 2, 3, 3), font);
    Shape expectedBox(Shape::Geometry::textBox(), "note");
    expectedBox.font = font;
    expectedBox.setAnchor(SheetImage::Anchor::span(CellRange(2, 2, 3, 3)));
    // Comparing whole shapes also covers the fields not set here, which must keep what a new text
    // box shape starts with.
    EXPECT_EQ(sheet.shapes->back(), expectedBox);

    Chart chart(Chart::Kind::pie(), "Share");
    chart.setFrame(CanvasRect{{10, 10}, 100, 50});
    chart.setDrawingAnchor(plainTwoCell);
    ASSERT_TRUE(sheet.addChartFromText(chart, "E1:H10"));
    EXPECT_TRUE(chart.drawingAnchor()); // the chart passed in is not changed
    const Chart &placed = sheet.charts->front();
    // A chart's anchor is the bare range, while a shape's is a picture anchor spanning one. The
    // chart's frame is carried over beside it.
    EXPECT_EQ(placed.anchor(), CellRange(1, 5, 10, 8));
    EXPECT_FALSE(placed.drawingAnchor());
    EXPECT_EQ(placed.frame(), chart.frame());
    EXPECT_EQ(placed.kind, chart.kind);

    ASSERT_TRUE(sheet.addSparklineAtAddress(SparklineGroup::Kind::line(), "S!A1:D1", "E1"));
    // Adds the same sparkline by cell instead of by text. Both stay in the list although they
    // share E1.
    sheet.addSparkline(SparklineGroup::Kind::line(), "S!A1:D1", CellRef(1, 5));
    ASSERT_EQ(sheet.sparklines->size(), 2U);
    EXPECT_EQ(sheet.sparklines->front(),
              SparklineGroup(SparklineGroup::Kind::line(), "S!A1:D1", CellRef(1, 5)));
}

TEST(SheetDrawingObjects, TextThatDoesNotParseAddsNothing) {
    // Each write fails on its address: a range cut short, digits before letters, three corners,
    // row 0, an empty text, or a digit where only column letters belong.
    const std::vector<std::pair<std::string_view, std::function<bool(Sheet &)>>> writes = {
        {"shape",
         [](Sheet &s) { return s.addShapeFromText(Shape(Shape::Geometry::rect()), "B2:"); }},
        {"text box", [](Sheet &s) { return s.addTextBoxFromText("t", "2B", std::nullopt); }},
        {"chart",
         [](Sheet &s) { return s.addChartFromText(Chart(Chart::Kind::bar()), "A1:B2:C3"); }},
        {"sparkline",
         [](Sheet &s) {
             return s.addSparklineAtAddress(SparklineGroup::Kind::line(), "A1:A3", "A0");
         }},
        {"picture at",
         [](Sheet &s) {
             return s.addImageAtAddress(pngImage(1, 1), "1A", ImagePlacement::resizeCellToFit());
         }},
        {"picture spanning", [](Sheet &s) { return s.addImageSpanningText(pngImage(1, 1), ""); }},
        {"auto-fit letters", [](Sheet &s) { return s.autoFitColumnFromLetters("A1", 255); }},
    };
    for (const auto &[name, write] : writes) {
        SCOPED_TRACE(name);
        Sheet sheet("S");
        // Gives the auto-fit row something to measure, so a wrongly accepted column could show as
        // a changed width.
        sheet.setValue(CellValue::text("wide enough"), 1, 1);
        const Sheet before = sheet;
        EXPECT_FALSE(write(sheet));
        // Compares the whole sheet, so a cell resized before the picture was refused would be
        // caught too.
        EXPECT_EQ(sheet, before);
    }
}

TEST(SheetDrawingWarning, TriggersOnAnyObjectThatWouldBeApproximated) {
    // One pixel is 9525 units, so this anchor measures 20 by 10 pixels, like the pictures it is
    // given to. The next one adds an offset of 1, a fraction of a pixel, and that is enough for a
    // warning.
    const DrawingAnchor exactOneCell =
        DrawingAnchor::oneCell(DrawingAnchor::Marker(1, 1, 0, 0), 9525 * 20, 9525 * 10);
    const DrawingAnchor offsetOneCell =
        DrawingAnchor::oneCell(DrawingAnchor::Marker(1, 1, 0, 1), 9525 * 20, 9525 * 10);
    const DrawingAnchor twoCellEditedAsOneCell = DrawingAnchor::twoCell(
        DrawingAnchor::Marker(1, 1, 0, 0), DrawingAnchor::Marker(3, 4, 0, 0), "oneCell");
    const DrawingAnchor absolute = DrawingAnchor::absolute(0, 0, 9525 * 20, 9525 * 10);

    DrawingInfo::Object rotated(DrawingInfo::Object::Kind::shape(), "sp", "2", "Box", std::nullopt,
                                "rect", std::nullopt, {}, {}, {"rotation or reflection"});
    // Holds the rotated shape as a child and lists the same property itself, yet causes no
    // warning. The rotated shape at top level does.
    DrawingInfo::Object group(DrawingInfo::Object::Kind::group(), "grpSp", "3", "G", std::nullopt,
                              std::nullopt, std::nullopt, {rotated}, {},
                              {"rotation or reflection"});

    struct Case {
        std::string_view name;
        std::function<void(Sheet &)> setUp;
        bool warns;
        std::optional<std::string> part;
    };
    // Charts are held to a stricter rule than pictures: exactOneCell passes for a picture but not
    // for a chart, and of the chart anchors tried only the plain two-cell one passes. Changing
    // just its edit mode to oneCell already makes it warn.
    const std::vector<Case> cases = {
        {"nothing on the sheet", [](Sheet &) {}, false, std::nullopt},
        {"picture without drawing anchor",
         [](Sheet &s) { s.addImage(pngImage(3, 3), 900, 900, ImagePlacement::original()); }, false,
         std::nullopt},
        {"picture at whole pixels",
         [&](Sheet &s) {
             SheetImage p = pngImage(20, 10);
             p.setDrawingAnchor(exactOneCell);
             // Goes into the list directly because addImageAtAddress would clear the drawing
             // anchor that this case depends on.
             s.images.write().push_back(p);
         },
         false, std::nullopt},
        {"picture one EMU off",
         [&](Sheet &s) {
             SheetImage p = pngImage(20, 10);
             p.setDrawingAnchor(offsetOneCell);
             s.images.write().push_back(p);
         },
         true, std::nullopt},
        {"shape one EMU off",
         [&](Sheet &s) {
             Shape shape(Shape::Geometry::rect());
             shape.setDrawingAnchor(offsetOneCell);
             s.shapes.write().push_back(shape);
         },
         true, std::nullopt},
        {"chart plain two-cell",
         [&](Sheet &s) {
             Chart c(Chart::Kind::bar());
             c.setDrawingAnchor(plainTwoCell);
             s.charts.write().push_back(c);
         },
         false, std::nullopt},
        {"chart one-cell at whole pixels",
         [&](Sheet &s) {
             Chart c(Chart::Kind::bar());
             c.setDrawingAnchor(exactOneCell);
             s.charts.write().push_back(c);
         },
         true, std::nullopt},
        {"chart absolute",
         [&](Sheet &s) {
             Chart c(Chart::Kind::bar());
             c.setDrawingAnchor(absolute);
             s.charts.write().push_back(c);
         },
         true, std::nullopt},
        {"chart two-cell edited as one cell",
         [&](Sheet &s) {
             Chart c(Chart::Kind::line());
             c.setDrawingAnchor(twoCellEditedAsOneCell);
             s.charts.write().push_back(c);
         },
         true, std::nullopt},
        {"only a group lists unmodelled properties",
         [&](Sheet &s) {
             s.drawingInfo.assign(DrawingInfo{"xl/drawings/drawing1.xml", {group}});
         },
         false, std::nullopt},
        {"top-level rotated shape",
         [&](Sheet &s) {
             s.drawingInfo.assign(DrawingInfo{"xl/drawings/drawing1.xml", {rotated}});
         },
         true, "xl/drawings/drawing1.xml"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet("Plan");
        c.setUp(sheet);
        const auto warning = sheet.drawingSimplificationWarning();
        ASSERT_EQ(warning.has_value(), c.warns);
        // The checks below dereference the warning, so rows without one end here.
        if (!warning)
            continue;
        EXPECT_EQ(warning->kind, ConversionWarning::Kind::degraded);
        EXPECT_EQ(warning->subject, ConversionWarning::Subject::objects);
        EXPECT_EQ(warning->sheet, "Plan");
        EXPECT_FALSE(warning->location);
        EXPECT_EQ(warning->message,
                  "source drawing details (fractional cell positions, transforms, text "
                  "formatting, geometry or effects) are approximated by the target writer's "
                  "editable model");
        ASSERT_TRUE(warning->context);
        EXPECT_EQ(warning->context->code, ConversionWarning::Code::drawingSimplified());
        // The path is present when the finding comes from drawingInfo, which names its drawing
        // part; pictures, shapes and charts in the lists yield none.
        EXPECT_EQ(warning->context->part, c.part);
        EXPECT_FALSE(warning->context->object);
        EXPECT_EQ(warning->context->preservation, ConversionWarning::Preservation::partial);
    }
}
