/*
 * Checks the table model from construction to comparison: building it from a header range or field
 * by field, cleaning names, validating, working out the body rows and comparing values. Most tests
 * edit a small valid "Sales" table, or build one from headers, and compare the outcome with a
 * literal expectation. Validation is a separate step, so tests can put a table into an
 * inconsistent state through its fields first and then see how validate or dataRowRange answers.
 * Failures are compared as full sentences, which makes the wording part of the tested behaviour.
 */
#include "ZedarIdev/features/StructuredTable.h"

#include "ZedarIdev/tests/support/ErrorSentence.h"
#include "ZedarIdev/tests/support/ValueChanges.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

using namespace zedaridev;
using testsupport::sheetErrorSentence;

// Sheets keep their tables in vectors, which move rather than copy only when moving cannot throw.
static_assert(std::is_nothrow_move_constructible_v<StructuredTable>);

namespace {

using Names = std::vector<std::string>;
using Headers = std::vector<std::optional<CellValue>>;

// Ids count from 1 in list order, since the size is read before the new column goes in: {"A", "B"}
// gets ids 1 and 2.
std::vector<StructuredTableColumn> columnsNamed(const Names &names) {
    std::vector<StructuredTableColumn> columns;
    for (const std::string &name : names)
        columns.push_back({static_cast<std::int64_t>(columns.size()) + 1, name});
    return columns;
}

// "Sales" over B2:D10 with one header row and three columns.
StructuredTable salesStructuredTable() {
    // The range is given as first row, first column, last row, last column, so its width is 4 - 2
    // + 1 = 3 and matches the three names. Cases that change the range or the columns rely on this
    // starting point being valid, and the style case of the equality test relies on a style being
    // present.
    return StructuredTable(
        "Sales", CellRange(2, 2, 10, 4), columnsNamed({"Region", "Amount", "Date"}), std::nullopt,
        1, 0, false, TableStyleInfo::defaultStyle(), std::nullopt, {}, std::nullopt, std::nullopt);
}

Names columnNames(const StructuredTable &table) {
    Names names;
    for (const StructuredTableColumn &column : table.columns)
        names.push_back(column.name);
    return names;
}

} // namespace

// The order of the checks is fixed as well as their wording: a table with several faults reports
// the first one in check order.
TEST(StructuredTableValidate, ReportsTheFirstFailingCheckInItsSentence) {
    struct Case {
        std::string_view name;
        std::function<void(StructuredTable &)> change;
        std::string expected;
    };
    // Sentences that name the table share this start. The missing name case can't use it, because
    // there is no name to quote.
    const std::string prefix = "invalid workbook: table \"Sales\" ";
    const Case cases[] = {
        {"valid", [](StructuredTable &) {}, "(no error)"},
        {"no name whatever else is wrong",
         [](StructuredTable &t) {
             // Both the name and the columns are emptied, so the expected sentence shows that the
             // name is checked before the columns.
             t.name.clear();
             t.columns.clear();
         },
         "invalid workbook: a table needs a name"},
        {"no columns", [](StructuredTable &t) { t.columns.clear(); }, prefix + "has no columns"},
        {"three wide, two named",
         [](StructuredTable &t) {
             t.columns = columnsNamed({"A", "B"});
         },
         prefix + "covers 3 column(s) but names 2"},
        {"reversed columns", [](StructuredTable &t) { t.ref = CellRange(2, 4, 10, 2); },
         prefix + "covers -1 column(s) but names 3"},
        {"one row for a header and a totals row",
         [](StructuredTable &t) {
             // One row can't hold 1 header row and 1 totals row. The next case keeps the same
             // single row with the header alone, which is accepted: a table may have no body rows.
             t.ref = CellRange(2, 2, 2, 4);
             t.totalsRowCount = 1;
         },
         prefix + "is too short for its header and totals rows"},
        {"one row for a header alone", [](StructuredTable &t) { t.ref = CellRange(2, 2, 2, 4); },
         "(no error)"},
        {"counts that would overflow",
         [](StructuredTable &t) {
             // Adding these two counts would pass the largest 64-bit value, which is undefined for
             // signed integers. The height check has to reach its answer without forming that sum.
             t.headerRowCount = std::numeric_limits<std::int64_t>::max();
             t.totalsRowCount = 1;
         },
         prefix + "is too short for its header and totals rows"},
        {"duplicate ignoring case",
         [](StructuredTable &t) {
             // The sentence quotes the later of the two clashing names in its own spelling,
             // "AMOUNT" and not "Amount".
             t.columns = columnsNamed({"Amount", "x", "AMOUNT"});
         },
         prefix + "names the column \"AMOUNT\" twice"},
        {"duplicate beyond ASCII",
         [](StructuredTable &t) {
             // The two names differ in the case of accented letters too, so folding ASCII letters
             // alone would miss the clash.
             t.columns = columnsNamed({"\u00c9t\u00e9", "x", "\u00e9T\u00c9"});
         },
         prefix + "names the column \"\u00e9T\u00c9\" twice"},
        {"unnamed before a later duplicate",
         [](StructuredTable &t) {
             // The empty name stands at the first column and the clash shows up at the third, so
             // the unnamed column is what gets reported.
             t.columns = columnsNamed({"", "A", "a"});
         },
         prefix + "has an unnamed column"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh table for each case keeps one edit from leaking into the next.
        StructuredTable table = salesStructuredTable();
        c.change(table);
        EXPECT_EQ(sheetErrorSentence([&] { table.validate(); }), c.expected);
    }
}

TEST(StructuredTableSanitizedName, KeepsLettersNumbersUnderscoresAndPoints) {
    struct Case {
        std::string_view text;
        std::string expected;
    };
    // A character that isn't allowed becomes one "_", so "%%" gives two. A name that starts with a
    // number gets a "_" in front, a leading point is left alone, and an empty text falls back to
    // "Table1".
    const Case cases[] = {
        {"My Table", "My_Table"},
        {"2024 Sales", "_2024_Sales"},
        {"", "Table1"},
        {"%%", "__"},
        {".5", ".5"},
        {"\u00dcn\u00efcode-1", "\u00dcn\u00efcode_1"},
        // A letter with a combining mark is one character and stays whole.
        {"Cafe\u0301 bar", "Cafe\u0301_bar"},
        // A flag is one character made of two symbols: one "_".
        {"a\U0001F1EB\U0001F1F7b", "a_b"},
        // A digit of another script counts as a number.
        {"\u0663x", "_\u0663x"},
        {"\u00bd", "_\u00bd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StructuredTable::sanitizedName(c.text), c.expected);
    }
}

TEST(StructuredTableInitFromRange, NamesColumnsUniquelyIgnoringCase) {
    struct Case {
        std::string_view name;
        Headers headers;
        Names expected;
    };
    // A blank header, absent or empty text, is named "Column" plus its 1-based position. A name
    // already taken, ignoring case, gets a number from 2 upwards appended to its own spelling. In
    // the first case the blank second header takes "Column2", so the real "Column2" after it
    // becomes "Column22".
    const Case cases[] = {
        {"empty header and a clash",
         {CellValue::text("Name"), std::nullopt, CellValue::text("name"),
          CellValue::text("Column2")},
         {"Name", "Column2", "name2", "Column22"}},
        {"suffixed name clashes again",
         {CellValue::text("a"), CellValue::text("A"), CellValue::text("a2")},
         {"a", "A2", "a22"}},
        {"display text of other values",
         {CellValue::integer(2024), CellValue::boolean(true), CellValue::text("")},
         {"2024", "True", "Column3"}},
        {"bases that differ only in case share the suffixes",
         {CellValue::text("x"), CellValue::text("X"), CellValue::text("x"), CellValue::text("X")},
         {"x", "X2", "x3", "X4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The range is as wide as the header list, so the names and the columns they belong to
        // line up.
        const StructuredTable table = StructuredTable::initFromRange(
            "T", CellRange(1, 1, 5, static_cast<std::int64_t>(c.headers.size())), c.headers,
            std::nullopt, 0, std::nullopt);
        EXPECT_EQ(columnNames(table), c.expected);
        // Whole columns are compared, which also fixes the ids at 1, 2, 3 and so on and the
        // remaining fields at their defaults.
        for (std::size_t i = 0; i < table.columns.size(); ++i)
            EXPECT_EQ(table.columns[i],
                      (StructuredTableColumn{static_cast<std::int64_t>(i) + 1, c.expected[i]}));
    }
}

TEST(StructuredTableInitFromRange, NumbersARunOfEqualHeadersInOrder) {
    // With 500 equal headers the first stays "v" and the one at index i becomes "v" plus i + 1, so
    // the names end at "v500". Numbers must be handed out in order with no gaps.
    Headers headers(500, CellValue::text("v"));
    const StructuredTable table = StructuredTable::initFromRange(
        "T", CellRange(1, 1, 2, 500), headers, std::nullopt, 0, std::nullopt);
    // This has to stop the test on failure, because the lines below index into the columns.
    ASSERT_EQ(table.columns.size(), 500u);
    EXPECT_EQ(table.columns[0].name, "v");
    for (std::size_t i = 1; i < table.columns.size(); ++i)
        ASSERT_EQ(table.columns[i].name, "v" + std::to_string(i + 1));
    // The generated names must also pass the duplicate check of validate, which ties the two
    // notions of a clash together.
    EXPECT_EQ(sheetErrorSentence([&] { table.validate(); }), "(no error)");
}

TEST(StructuredTableInitFromRange, FillsTheTableFields) {
    // The sheet name is part of the range, so the test can see it carried into the autofilter as
    // well.
    const CellRange range(3, 2, 8, 3, "Data");
    const StructuredTable table =
        StructuredTable::initFromRange("Sales", range, {CellValue::text("A"), CellValue::text("B")},
                                       std::nullopt, 1, TableStyleInfo::defaultStyle());
    // The memberwise form takes the fields as given, so it spells out what initFromRange must
    // derive: a display name equal to the name, one header row, the totals count of 1 passed in,
    // and an autofilter over the full range.
    const StructuredTable expected = StructuredTable::memberwise(
        "Sales", "Sales", range, 1, 1, false, columnsNamed({"A", "B"}),
        TableStyleInfo{"TableStyleMedium9", false, false, true, false}, range, {}, std::nullopt,
        std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(table, expected);
    EXPECT_EQ(table.autoFilter->sheet, "Data");
    // A display name passed in replaces the default taken from the name. The header list is empty
    // here because nothing but that name is looked at.
    EXPECT_EQ(
        StructuredTable::initFromRange("Sales", range, {}, "Shown", 0, std::nullopt).displayName,
        "Shown");
}

// The constructor derives an autofilter from the header row count, while memberwise stores what it
// is handed. Mixing the two up would give a table that was read without a filter a filter of its
// own.
TEST(StructuredTableInit, FillsTheAutoFilterOnlyForANewTableWithAHeaderRow) {
    const CellRange ref(1, 1, 4, 2, "S");
    const auto init = [&](std::int64_t headerRows) {
        return StructuredTable("T", ref, columnsNamed({"A", "B"}), std::nullopt, headerRows, 0,
                               false, std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt);
    };
    // The filter covers the whole table range, header row and sheet name included.
    EXPECT_EQ(init(1).autoFilter, ref);
    EXPECT_EQ(init(1).displayName, "T");
    EXPECT_FALSE(init(0).autoFilter.has_value());

    // A reader's table without an autofilter keeps none, header row or not.
    const StructuredTable read = StructuredTable::memberwise(
        "T", "Shown", ref, 1, 0, false, columnsNamed({"A", "B"}), std::nullopt, std::nullopt, {},
        SortState{ref, {}, true, false}, "c", "worksheet", {{"x", "1"}}, {}, "xl/tables/t.xml",
        "rId3", 7);
    EXPECT_FALSE(read.autoFilter.has_value());
    EXPECT_EQ(read.headerRowCount, 1);
    EXPECT_EQ(read.displayName, "Shown");
    EXPECT_EQ(read.autoFilterSortState, (SortState{ref, {}, true, false}));
    EXPECT_EQ(read.comment, "c");
    EXPECT_EQ(read.tableType, "worksheet");
    EXPECT_EQ(read.otherAttributes.at("x"), "1");
    EXPECT_EQ(read.partPath, "xl/tables/t.xml");
    EXPECT_EQ(read.relationshipId, "rId3");
    EXPECT_EQ(read.sourceID, 7);
}

TEST(StructuredTableDataRowRange, SpansTheRowsBetweenHeaderAndTotals) {
    struct Case {
        std::string_view name;
        CellRange ref;
        std::int64_t headers, totals;
        std::optional<StructuredTable::RowSpan> expected;
    };
    constexpr std::int64_t maxInt = std::numeric_limits<std::int64_t>::max();
    // The body runs from the first row plus the header count to the last row minus the totals
    // count: rows 1 to 5 with one of each give 2 to 4. When the start passes the end, as with a
    // lone header row (2 to 1), there is no span. Counts at the 64-bit limits would overflow this
    // arithmetic and must give no span too.
    const Case cases[] = {
        {"header row only", CellRange(1, 1, 1, 3), 1, 0, std::nullopt},
        {"header and totals", CellRange(1, 1, 5, 3), 1, 1, StructuredTable::RowSpan{2, 4}},
        {"one body row", CellRange(4, 1, 6, 3), 1, 1, StructuredTable::RowSpan{5, 5}},
        {"no header", CellRange(4, 1, 6, 3), 0, 0, StructuredTable::RowSpan{4, 6}},
        {"header count at the limit", CellRange(1, 1, 5, 3), maxInt, 0, std::nullopt},
        {"totals count at the lower limit", CellRange(1, 1, 5, 3), 0,
         std::numeric_limits<std::int64_t>::min(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StructuredTable table = salesStructuredTable();
        // The fields are set directly and validate isn't called, so the extreme counts do reach
        // dataRowRange.
        table.ref = c.ref;
        table.headerRowCount = c.headers;
        table.totalsRowCount = c.totals;
        EXPECT_EQ(table.dataRowRange(), c.expected);
    }
}

TEST(StructuredTableTotalsRowFunction, ReadsOnlyTheExactFileWords) {
    using Function = StructuredTableColumn::TotalsRowFunction;
    // A round trip through the text form covers each listed function. The checks below pin words
    // that differ from the enumerator names, such as "stdDev" for standardDeviation.
    for (const Function function : StructuredTableColumn::allTotalsRowFunctions)
        EXPECT_EQ(StructuredTableColumn::totalsRowFunctionFromString(toString(function)), function);
    EXPECT_EQ(StructuredTableColumn::totalsRowFunctionFromString("countNums"),
              Function::countNumbers);
    EXPECT_EQ(StructuredTableColumn::totalsRowFunctionFromString("stdDev"),
              Function::standardDeviation);
    // "none" reads as no function at all, and "Sum" shows that case matters.
    EXPECT_FALSE(StructuredTableColumn::totalsRowFunctionFromString("none").has_value());
    EXPECT_FALSE(StructuredTableColumn::totalsRowFunctionFromString("Sum").has_value());
}

TEST(StructuredTableEquality, LeavesOutWhereTheTableWasRead) {
    StructuredTable base = salesStructuredTable();
    // The base gets a part path, relationship id and source id so that both changing and removing
    // them are real edits. Equality and hash must ignore them: the same table read from another
    // place is still the same table.
    base.partPath = "xl/tables/table1.xml";
    base.relationshipId = "rId1";
    base.sourceID = 1;
    using Change = testsupport::ValueChange<StructuredTable>;
    // Entries marked true must leave the table equal to the base, the others must not. A new field
    // belongs in one group or the other, depending on whether it is content or tells where the
    // table came from.
    const Change changes[] = {
        {"read from another part",
         [](StructuredTable &t) {
             t.partPath = "xl/tables/table9.xml";
             t.relationshipId = "rId9";
             t.sourceID = 9;
         },
         true},
        {"not read from a part",
         [](StructuredTable &t) {
             t.partPath.reset();
             t.relationshipId.reset();
             t.sourceID.reset();
         },
         true},
        {"name", [](StructuredTable &t) { t.name = "Other"; }, false},
        {"displayName", [](StructuredTable &t) { t.displayName = "Other"; }, false},
        {"ref sheet", [](StructuredTable &t) { t.ref.sheet = "S"; }, false},
        {"headerRowCount", [](StructuredTable &t) { t.headerRowCount = 0; }, false},
        {"totalsRowCount", [](StructuredTable &t) { t.totalsRowCount = 1; }, false},
        {"totalsRowShown", [](StructuredTable &t) { t.totalsRowShown = true; }, false},
        {"column function",
         [](StructuredTable &t) {
             t.columns[1].totalsRowFunction = StructuredTableColumn::TotalsRowFunction::sum;
         },
         false},
        {"column label", [](StructuredTable &t) { t.columns[1].totalsRowLabel = "Total"; }, false},
        {"column formula", [](StructuredTable &t) { t.columns[2].calculatedColumnFormula = "A1"; },
         false},
        {"style", [](StructuredTable &t) { t.styleInfo->showsFirstColumn = true; }, false},
        {"autoFilter", [](StructuredTable &t) { t.autoFilter.reset(); }, false},
        {"filterColumns", [](StructuredTable &t) { t.filterColumns.push_back({}); }, false},
        {"sort state", [](StructuredTable &t) { t.autoFilterSortState = SortState{}; }, false},
        {"comment", [](StructuredTable &t) { t.comment = "c"; }, false},
        {"tableType", [](StructuredTable &t) { t.tableType = "xml"; }, false},
        {"otherAttributes", [](StructuredTable &t) { t.otherAttributes["a"] = "1"; }, false},
        {"fragments",
         [](StructuredTable &t) {
             t.fragments.push_back({"extLst", "<extLst/>"});
         },
         false},
    };
    testsupport::expectChangesCompareAndHash<StructuredTable>(base, changes);
}
