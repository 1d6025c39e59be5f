/*
 * Checks how ranges, range lists, formulas and autofilter columns are rewritten when rows or
 * columns are inserted or deleted, with a positive count for insertion and a negative one for
 * deletion. The tables start with the single index rule and build up to references, whole
 * formulas, array ranges and filter columns, which add their own outcomes: a removed reference, an
 * empty optional, or a refusal checked by its exact sentence. Most helpers take the shift as index
 * then count, while several functions under test take count then index, and both are plain 64-bit
 * integers, so a swapped pair still compiles. The closing property test ties the pieces together
 * by undoing random insertions with the matching deletion.
 */
#include "ExcelEngine/document/ReferenceShift.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/tests/document/DocumentFixture.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/formula/FormulaParser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace excelengine {
namespace {

using testsupport::excelErrorSentence;
using zedaridev::ByteBuffer;
using zedaridev::FormulaExpr;
using zedaridev::SheetFormat;
using Axis = FormulaExpr::Axis;

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

const DeletedTableColumns noDeletedColumns;
// Table and column keys are in lower case here, yet the tests expect Sales[Price] and SALES[price]
// to match them, so the lookup must not depend on the case a formula uses.
const DeletedTableColumns salesPriceDeleted = {{"sales", {"price"}}};

// The formula on Sheet1 after the shift of Sheet1, printed.
std::string shiftedOnSheet1(std::string_view formula, Axis axis, std::int64_t index,
                            std::int64_t count) {
    // The count goes before the index in this call, the reverse of this helper's own parameters.
    // Sheet1 is passed both as the edited sheet and as the formula's own sheet, so references
    // without a qualifier take part in the shift.
    return shiftedFormula(formula, axis, count, index, noDeletedColumns, "Sheet1",
                          std::string("Sheet1"))
        .storedText(SheetFormat::xlsx);
}

// An insertion moves indexes at or after the position; a deletion of n removes the band from the
// position to position + n - 1 and pulls later indexes down by n.
TEST(ShiftedIndex, MovesStaysOrFallsInTheBand) {
    struct Case {
        std::int64_t index, count, at;
        std::optional<std::int64_t> expected;
    };
    // With count -2 at 5 the band is 5 and 6, so 7 becomes 5. An empty result stands both for a
    // deleted index and for an insertion that leaves the 64-bit range. For int64Min at 1 the band
    // would end at 2^63, one past the largest value, so its end cannot be computed plainly. In the
    // last case the band runs from 1 to int64Max - 1, and the one surviving number lands on 1.
    const Case cases[] = {
        {4, 2, 5, 4},
        {5, 2, 5, 7},
        {9, 2, 5, 11},
        {4, -2, 5, 4},
        {5, -2, 5, std::nullopt},
        {6, -2, 5, std::nullopt},
        {7, -2, 5, 5},
        {7, 0, 5, 7},
        {int64Max - 1, 5, 1, std::nullopt},     // the insertion would overflow
        {int64Max, -1, int64Max, std::nullopt}, // the band is the last number
        {5, int64Min, 1, std::nullopt},         // the band's end lies past the 64-bit range
        {int64Max, -(int64Max - 1), 1, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shiftedIndex(c.index, c.count, c.at), c.expected)
            << c.index << " " << c.count << " " << c.at;
}

TEST(ShiftedFormula, ReferencesAndRangesFollowTheIndexRule) {
    struct Case {
        std::string_view formula;
        Axis axis;
        std::int64_t index, count;
        std::string_view expected;
    };
    // A range end inside the deleted band moves to the nearest surviving row within the range:
    // deleting rows 5 and 6 turns A6:A10 into A5:A8, because old row 7 becomes row 5, and A1:A5
    // into A1:A4. With no survivor the whole range becomes #REF!. Inserting at row 10 still
    // stretches A1:A10, since its last row moves, but inserting at row 11 leaves it alone. Dollar
    // signs survive the shift.
    const Case cases[] = {
        {"A5", Axis::rows, 5, 2, "A7"},
        {"A4", Axis::rows, 5, 2, "A4"},
        {"$A$5", Axis::rows, 5, 2, "$A$7"},
        {"A1:A10", Axis::rows, 5, 2, "A1:A12"},
        {"A5:A10", Axis::rows, 5, 2, "A7:A12"},
        {"A1:A4", Axis::rows, 5, 2, "A1:A4"},
        {"A1:A10", Axis::rows, 10, 2, "A1:A12"},
        {"A1:A10", Axis::rows, 11, 2, "A1:A10"},
        {"A5", Axis::rows, 5, -2, "#REF!"},
        {"A6", Axis::rows, 5, -2, "#REF!"},
        {"A7", Axis::rows, 5, -2, "A5"},
        {"A1:A10", Axis::rows, 5, -2, "A1:A8"},
        {"A5:A6", Axis::rows, 5, -2, "#REF!"},
        {"A6:A10", Axis::rows, 5, -2, "A5:A8"},
        {"A1:A5", Axis::rows, 5, -2, "A1:A4"},
        {"SUM(C:E)", Axis::rows, 1, 1, "SUM(C:E)"},
        {"SUM(C:E)", Axis::columns, 4, 1, "SUM(C:F)"},
        {"SUM(C:E)", Axis::columns, 3, -3, "SUM(#REF!)"},
        {"Sheet2!A5+A5", Axis::rows, 1, 1, "Sheet2!A5+A6"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shiftedOnSheet1(c.formula, c.axis, c.index, c.count), c.expected) << c.formula;
}

TEST(IsReferenceOnShiftedSheet, NamedOrOwnSheetComparedWithoutCase) {
    struct Case {
        std::optional<std::string> sheet;
        std::string_view edited;
        std::optional<std::string> own;
        bool expected;
    };
    // A reference without a sheet belongs to the formula's own sheet; where that is absent too, it
    // matches nothing and must not move.
    const Case cases[] = {
        {"Sheet2", "Sheet2", "Sheet1", true},      {"sheet2", "Sheet2", "Sheet1", true},
        {"SHEET2", "Sheet2", "Sheet1", true},      {"Sheet2", "Sheet1", "Sheet1", false},
        {std::nullopt, "Sheet1", "Sheet1", true},  {std::nullopt, "Sheet1", "sheet1", true},
        {std::nullopt, "Sheet2", "Sheet1", false}, {std::nullopt, "Sheet1", std::nullopt, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isReferenceOnShiftedSheet(c.sheet, c.edited, c.own), c.expected)
            << c.sheet.value_or("(none)") << " " << c.edited;

    // Through a formula: a lower-case qualifier moves with the sheet it names.
    const FormulaExpr moved = shiftedFormula("'sheet2'!A5+SHEET2!B5+A5", Axis::rows, 1, 1,
                                             noDeletedColumns, "Sheet2", std::string("Sheet1"));
    // The printed qualifiers keep the case they were typed in, while the quotes that sheet2 does
    // not need are dropped. The bare A5 stays because the formula itself is on Sheet1.
    EXPECT_EQ(moved.storedText(SheetFormat::xlsx), "sheet2!A6+SHEET2!B6+A5");
}

// Range texts and formulas have separate sets of sentences. Each set distinguishes whole rows,
// whole columns and cells, and a cell gets the same sentence whether its row or its column runs
// out.
TEST(ShiftRefusals, LimitSentencesOfRangesAndFormulas) {
    struct Case {
        std::string_view label;
        std::function<void()> action;
        std::string_view sentence;
    };
    const std::string_view rowRange = "A shifted row range would exceed Excel's limits.";
    const std::string_view columnRange = "A shifted column range would exceed Excel's limits.";
    const std::string_view sheetRange = "A shifted worksheet range would exceed Excel's limits.";
    const std::string_view formulaRow =
        "A shifted formula would reference a row beyond Excel's limits.";
    const std::string_view formulaColumn =
        "A shifted formula would reference a column beyond Excel's limits.";
    const std::string_view formulaCell =
        "A shifted formula would reference a cell beyond Excel's limits.";
    // Row 1048576 and column XFD are the last ones, so a shift by one already goes too far. The
    // huge counts would overflow 64-bit addition as well, and must end in the same refusal instead
    // of a wrapped row number.
    const Case cases[] = {
        {"whole row range", [] { shiftRangeText("5:1048576", Axis::rows, 1, 1); }, rowRange},
        {"whole column range", [] { shiftRangeText("C:XFD", Axis::columns, 2, 1); }, columnRange},
        {"cell range", [] { shiftRangeText("A1:A1048576", Axis::rows, 3, 1); }, sheetRange},
        {"huge count", [] { shiftRangeText("A5", Axis::rows, 1, int64Max); }, sheetRange},
        {"huge index and count", [] { shiftRangeText("A5", Axis::rows, int64Min, int64Max); },
         sheetRange},
        {"formula row", [] { shiftedOnSheet1("SUM(1048576:1048576)", Axis::rows, 1, 1); },
         formulaRow},
        {"formula cell", [] { shiftedOnSheet1("A1048576", Axis::rows, 1, 1); }, formulaCell},
        {"formula column", [] { shiftedOnSheet1("SUM(XFD:XFD)", Axis::columns, 1, 1); },
         formulaColumn},
        {"formula cell by column", [] { shiftedOnSheet1("XFD3", Axis::columns, 1, 1); },
         formulaCell},
        {"structured reference",
         [] {
             // The arguments mean a deletion of one column at column 2. Sales[@Price] names a
             // single row's cell of the deleted column, which is refused, whereas the whole column
             // Sales[Price] is replaced by #REF!.
             shiftedFormula("SUM(Sales[@Price])", Axis::columns, -1, 2, salesPriceDeleted, "Sheet1",
                            std::string("Sheet1"));
         },
         "The structured reference Sales[@Price] includes a deleted table column and cannot be "
         "rewritten safely."},
        {"structured reference without its table",
         [] {
             shiftedFormula("[@Price]*2", Axis::columns, -1, 2, salesPriceDeleted, "Sheet1",
                            std::string("Sheet1"));
         },
         "The structured reference [@Price] includes a deleted table column and cannot be "
         "rewritten safely."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(excelErrorSentence(c.action), c.sentence) << c.label;

    // A deletion reaching past every number deletes what it reaches; the rest stays.
    EXPECT_EQ(shiftRangeText("A5", Axis::rows, 1, int64Min), std::nullopt);
    // Row 5 lies before the band starting at 6, so it stays however far the deletion reaches.
    EXPECT_EQ(shiftRangeText("A5", Axis::rows, 6, int64Min), "A5");
}

TEST(MarkDeletedColumnReferences, WholeColumnsBecomeErrorsOthersAreReported) {
    struct Case {
        FormulaExpr node;
        std::string_view result; // printed
        std::optional<std::string> report;
    };
    // A qualified whole-column reference is replaced by the error. Other forms that touch a
    // deleted column come back unchanged, with their text in the report so that the caller can
    // refuse. Text inside a string literal is not a reference, even if it looks like one.
    const Case cases[] = {
        {FormulaExpr::name("Sales[Price]"), "#REF!", std::nullopt},
        {FormulaExpr::name("SALES[price]"), "#REF!", std::nullopt},
        {FormulaExpr::name("Sales[Cost]"), "Sales[Cost]", std::nullopt},
        {FormulaExpr::name("Sales[[#This Row],[Price]]"), "Sales[[#This Row],[Price]]",
         "Sales[[#This Row],[Price]]"},
        {FormulaExpr::name("Sales[@Price]"), "Sales[@Price]", "Sales[@Price]"},
        // Unqualified forms, made directly: they may mean any table's column.
        {FormulaExpr::name("[@Price]"), "[@Price]", "[@Price]"},
        {FormulaExpr::name("[Price]"), "[Price]", "[Price]"},
        {FormulaExpr::name("[[#Totals],[Price]]"), "[[#Totals],[Price]]", "[[#Totals],[Price]]"},
        {FormulaExpr::name("Other[Cost]"), "Other[Cost]", std::nullopt},
        {FormulaExpr::string("Sales[Price]"), "\"Sales[Price]\"", std::nullopt},
    };
    for (const Case &c : cases) {
        // The report is an output argument, so it starts empty for each case; a value left from an
        // earlier case would hide a missing or an unwanted report.
        std::optional<std::string> report;
        const FormulaExpr result = markDeletedColumnReferences(c.node, salesPriceDeleted, report);
        EXPECT_EQ(result.storedText(SheetFormat::xlsx), c.result);
        EXPECT_EQ(report, c.report) << c.result;
    }
    // Parsed: the qualified whole column becomes the error, the formula keeps it.
    EXPECT_EQ(shiftedFormula("SUM(sales[PRICE])+Sales[Cost]", Axis::columns, -1, 2,
                             salesPriceDeleted, "Sheet1", std::string("Sheet1"))
                  .storedText(SheetFormat::xlsx),
              "SUM(#REF!)+Sales[Cost]");
}

TEST(ShiftRangeText, ListsRefsAndRerenderedText) {
    // Rows 1 and 2 go, so A1:B2 drops out of the list while D5 becomes D3 and F7:F9 becomes F5:F7.
    EXPECT_EQ(shiftSqrefText("A1:B2 D5 F7:F9", Axis::rows, 1, -2), "D3 F5:F7");
    // When nothing in the list survives the result is empty, not an empty string. Tabs and line
    // breaks separate entries as spaces do.
    EXPECT_EQ(shiftSqrefText(" A1\t B2 \n", Axis::rows, 1, -2), std::nullopt);
    // Duplicates are kept, but runs of spaces shrink to one.
    EXPECT_EQ(shiftSqrefText("A1  A1 C3", Axis::columns, 2, 1), "A1 A1 D3");
    // An empty list gives the same empty result as a list whose ranges were all deleted, so a
    // caller cannot tell the two apart from the result.
    EXPECT_EQ(shiftSqrefText("", Axis::rows, 1, 1), std::nullopt);
    // The shift at row 10 moves nothing, yet the text is rendered anew without dollar signs, and
    // below in upper case. Output can therefore differ from the input even when no range moved.
    EXPECT_EQ(shiftRangeText("$A$1:$B$3", Axis::rows, 10, 1), "A1:B3");
    EXPECT_EQ(shiftRangeText("b2", Axis::rows, 10, 1), "B2");
    // The first refusal stops the whole list.
    EXPECT_EQ(excelErrorSentence([] { shiftSqrefText("A1 A1048576 B2", Axis::rows, 1, 1); }),
              "A shifted worksheet range would exceed Excel's limits.");
    // Unreadable text surfaces here as a SheetError, while shiftMultiCellFormulaRef turns it into
    // a sentence that names the sheet.
    EXPECT_THROW(shiftRangeText("A1:", Axis::rows, 1, 1), zedaridev::SheetError);
}

TEST(ShiftMultiCellFormulaRef, CutRangesAreRefused) {
    const std::string sheet = "Budget";
    const std::string cut =
        "This change would split the array or data-table formula at B2:C5 on the sheet 'Budget'.";
    struct Case {
        std::int64_t index, count;
        std::optional<std::string> expected; // none: refused
    };
    // B2:C5 covers rows 2 to 5. Inserting at row 2 pushes the whole block down and inserting at
    // row 3 would split it; deleting rows 4 to 6 would take only part of it. Deleting rows 2 to 5
    // or 1 to 6 removes it entirely, which is allowed and gives an empty result.
    const Case cases[] = {
        {3, 1, std::nullopt},  {2, 1, "B3:C6"},  {6, 1, "B2:C5"},       {2, -4, std::nullopt},
        {4, -3, std::nullopt}, {1, -1, "B1:C4"}, {1, -6, std::nullopt}, {6, -2, "B2:C5"},
    };
    for (const Case &c : cases) {
        // An empty expected value covers both a refused cut and a block deleted whole, so the two
        // refused cases are picked out by their numbers. A further cutting case has to be added to
        // this condition, or its exception escapes the comparison in the other branch.
        const bool refused = (c.index == 3 && c.count == 1) || (c.index == 4 && c.count == -3);
        if (refused) {
            EXPECT_EQ(excelErrorSentence([&] {
                          shiftMultiCellFormulaRef("B2:C5", sheet, Axis::rows, c.count, c.index);
                      }),
                      cut);
        } else {
            EXPECT_EQ(shiftMultiCellFormulaRef("B2:C5", sheet, Axis::rows, c.count, c.index),
                      c.expected)
                << c.index << " " << c.count;
        }
    }
    EXPECT_EQ(excelErrorSentence([&] { shiftMultiCellFormulaRef("B2:", sheet, Axis::rows, 1, 1); }),
              "An array or data-table formula on the sheet 'Budget' has a range that cannot "
              "be read, so rows and columns cannot be inserted or deleted there.");
}

std::string filterAfter(std::string_view xml, Axis axis, std::int64_t index, std::int64_t count) {
    // The parsed root holds the document element as a child, so child 0 is the autoFilter itself.
    // The shift then edits that piece in place.
    XMLPiece filter = PreservingXML(ByteBuffer::copyOf(xml)).root.child(0);
    shiftFilterColumns(filter, axis, index, count);
    return filter.written();
}

// A colId counts from 0 at the first column of ref, so in B1:E20 the value 2 means column D. The
// ref attribute is left as it was in each expected text; only the filterColumn children change.
TEST(ShiftFilterColumns, ColumnIdsFollowTheirColumns) {
    const std::string filter =
        R"(<autoFilter ref="B1:E20"><filterColumn colId="2"/><x/></autoFilter>)";
    struct Case {
        Axis axis;
        std::int64_t index, count;
        std::string_view expected;
    };
    // Inserting at column 3 moves D to E while the range still starts at B, so the id becomes 3.
    // Deleting column 4 removes D and its filterColumn but keeps the neighbouring element.
    // Deleting column 2 makes the old C the range's first column, so D is now one step away and
    // the id becomes 1.
    const Case cases[] = {
        {Axis::columns, 3, 1,
         R"(<autoFilter ref="B1:E20"><filterColumn colId="3"/><x/></autoFilter>)"},
        {Axis::columns, 4, -1, R"(<autoFilter ref="B1:E20"><x/></autoFilter>)"},
        {Axis::columns, 2, -1,
         R"(<autoFilter ref="B1:E20"><filterColumn colId="1"/><x/></autoFilter>)"},
        {Axis::columns, 6, 1, filter},
        {Axis::columns, 2, -4, filter}, // the whole range goes: children stay
        {Axis::rows, 1, 3, filter},
    };
    for (const Case &c : cases)
        EXPECT_EQ(filterAfter(filter, c.axis, c.index, c.count), c.expected)
            << c.index << " " << c.count;

    // Four columns allow the ids 0 to 3. An id of 4, a missing one, a negative one and one that is
    // not a number are refused instead of being skipped.
    for (const std::string_view bad :
         {R"(<autoFilter ref="B1:E20"><filterColumn colId="4"/></autoFilter>)",
          R"(<autoFilter ref="B1:E20"><filterColumn/></autoFilter>)",
          R"(<autoFilter ref="B1:E20"><filterColumn colId="-1"/></autoFilter>)",
          R"(<autoFilter ref="B1:E20"><filterColumn colId="x"/></autoFilter>)"})
        EXPECT_EQ(excelErrorSentence([&] { filterAfter(bad, Axis::columns, 3, 1); }),
                  "The filter column metadata cannot be shifted safely.")
            << bad;
}

TEST(FormulaNeedsShift, OwnCellOrPrintedReferencesDecide) {
    const ExcelDocument document =
        testsupport::openedDocument(testsupport::workbookParts({"", ""}));
    struct Case {
        FormulaShiftSite site;
        std::string_view formula;
        std::string_view edited;
        bool expected;
    };
    // The first two numbers of a site are its row and column. The flag is true in the cases whose
    // cell is on the edited sheet, and the last number is the index of the cell's sheet, which
    // decides what an unqualified reference means. The shift inserts one row at row 5, so B1 needs
    // no rewrite and A7 does.
    const Case cases[] = {
        {{6, 1, true, 0}, "1", "Sheet1", true}, // the cell itself moves
        {{2, 1, true, 0}, "B1", "Sheet1", false},
        {{2, 1, true, 0}, "A7", "Sheet1", true},
        {{2, 1, false, 1}, "A7", "Sheet1", false}, // unqualified, on Sheet2
        {{2, 1, false, 1}, "sheet1!A7", "Sheet1", true},
        {{2, 1, false, 0}, "Sheet2!A7", "Sheet2", true},
        {{2, 1, true, 0}, "Sheet2!A7", "Sheet1", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formulaNeedsShift(c.site, c.formula, Axis::rows, 1, 5, noDeletedColumns, c.edited,
                                    document),
                  c.expected)
            << c.formula;
    // Column 9 is deleted, so the cell in column 1 does not move and the formula holds no cell
    // address. The answer is true only because the deleted Price column turns the reference into
    // #REF!.
    EXPECT_TRUE(formulaNeedsShift({1, 1, true, 0}, "SUM(Sales[Price])", Axis::columns, -1, 9,
                                  salesPriceDeleted, "Sheet1", document));
    // Asking whether a shift is needed can itself throw: the cell in row 1 stays, but its
    // reference would be pushed past the last row.
    EXPECT_EQ(excelErrorSentence([&] {
                  formulaNeedsShift({1, 1, true, 0}, "A1048576", Axis::rows, 1, 2, noDeletedColumns,
                                    "Sheet1", document);
              }),
              "A shifted formula would reference a cell beyond Excel's limits.");
}

TEST(IsInternalRelationship, OnlyExactExternalIsExternal) {
    struct Case {
        std::string_view xml;
        bool internal;
    };
    // The character reference &#69; stands for E, so the attribute is compared after decoding. A
    // missing TargetMode, or one in another case, counts as internal.
    const Case cases[] = {
        {R"(<Relationship Id="r" Target="a.xml"/>)", true},
        {R"(<Relationship TargetMode="External" Target="http://x"/>)", false},
        {R"(<Relationship TargetMode="&#69;xternal"/>)", false},
        {R"(<Relationship TargetMode="external"/>)", true},
        {R"(<Relationship TargetMode="Internal"/>)", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isInternalRelationship(PreservingXML(ByteBuffer::copyOf(c.xml)).root.child(0)),
                  c.internal)
            << c.xml;
}

// Inserting n at i and deleting n at i gives back every range, list and formula that met no
// limit on the way.
TEST(ReferenceShiftProperty, InsertThenDeleteRestores) {
    // The fixed seed makes a failure repeatable with the same build. The standard does not fix how
    // uniform_int_distribution maps its draws, so another library may produce different rounds.
    std::mt19937 random(104);
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const auto cell = [&] {
        std::string text = zedaridev::CellRef::columnLetters(pick(1, 40));
        if (pick(0, 3) == 0)
            text = "$" + text;
        return text + (pick(0, 3) == 0 ? "$" : "") + std::to_string(pick(1, 60));
    };
    // Yields a single cell, whole rows, whole columns or a rectangle whose second end is absolute,
    // so that mixed dollar signs pass through the shifts.
    const auto rangeText = [&] {
        switch (pick(0, 3)) {
        case 0:
            return cell();
        case 1: {
            const int a = pick(1, 60);
            return std::to_string(a) + ":" + std::to_string(a + pick(0, 20));
        }
        case 2: {
            const int a = pick(1, 40);
            return zedaridev::CellRef::columnLetters(a) + ":"
                   + zedaridev::CellRef::columnLetters(a + pick(0, 10));
        }
        default: {
            // Ends in order: a deletion gives the first end the lower number.
            const int column = pick(1, 40), row = pick(1, 60);
            return zedaridev::CellRef::columnLetters(column) + std::to_string(row) + ":$"
                   + zedaridev::CellRef::columnLetters(column + pick(0, 5)) + "$"
                   + std::to_string(row + pick(0, 30));
        }
        }
    };
    int checked = 0;
    for (int round = 0; round < 3000; ++round) {
        const Axis axis = pick(0, 1) == 0 ? Axis::rows : Axis::columns;
        const std::int64_t at = pick(1, 70);
        // About one insertion in ten is near the sheet's row limit. Row 6 moved by 1,048,570 just
        // fits at 1,048,576 and row 7 does not, so large shifts are both accepted and refused. On
        // columns such a count is refused as soon as any reference moves.
        const std::int64_t count = pick(0, 9) == 0 ? pick(1'000'000, 1'048'570) : pick(1, 12);
        const std::string list = rangeText() + " " + rangeText() + " " + rangeText();
        const std::string formula = "SUM(" + rangeText() + "," + rangeText() + ")*Sheet2!"
                                    + rangeText() + "+" + rangeText();
        try {
            const std::optional<std::string> inserted = shiftSqrefText(list, axis, at, count);
            // An insertion deletes nothing, so the list cannot come back empty.
            ASSERT_TRUE(inserted.has_value());
            // The expected text is the list shifted by 0, not the list itself, because shifting
            // drops dollar signs. Deleting the inserted band touches no original row or column:
            // with 3 inserted at 5, old row 5 sits at 8 and returns to 5.
            EXPECT_EQ(shiftSqrefText(*inserted, axis, at, -count),
                      shiftSqrefText(list, axis, at, 0))
                << list << " at " << at << " by " << count;
            ++checked;
        } catch (const ExcelError &) {
        }
        try {
            // The original is compared as a parsed expression, dollar signs included. The inserted
            // formula is printed and parsed again on the way back, so the round trip also covers
            // the printed form.
            const FormulaExpr parsed = zedaridev::FormulaParser::parse(formula, SheetFormat::xlsx);
            const FormulaExpr inserted = shiftedFormula(formula, axis, count, at, noDeletedColumns,
                                                        "Sheet1", std::string("Sheet1"));
            const FormulaExpr restored =
                shiftedFormula(inserted.storedText(SheetFormat::xlsx), axis, -count, at,
                               noDeletedColumns, "Sheet1", std::string("Sheet1"));
            EXPECT_EQ(restored, parsed) << formula << " at " << at << " by " << count;
            ++checked;
        } catch (const ExcelError &) {
        }
    }
    // Each round can add two checks, 6000 in all. Since refusals are swallowed above, this floor
    // keeps the test from passing when too many shifts are refused.
    EXPECT_GT(checked, 4000);
}

} // namespace
} // namespace excelengine
