// Structured references over the tables of a workbook: every area and column form, escapes in
// column names, a table without a header row on another sheet, and the errors of references
// that name nothing.
#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/evaluation/TableReferenceText.h"
#include "ExcelEngine/evaluation/detail/StructuredReference.h"
#include "ExcelEngine/tests/evaluation/FormulaAtCell.h"
#include "ZedarIdev/features/StructuredTable.h"

#include <gtest/gtest.h>

namespace excelengine::testing {
namespace {

using zedaridev::CellRange;
using zedaridev::CellValue;
using zedaridev::StructuredTable;
using zedaridev::StructuredTableColumn;

// Data!A1:D5: Sales with a header row, three data rows and a totals row, its columns Item,
// Qty, "Price [€]" and "Owner's #". Other!B2:C3: Points, no header row, columns X and Y.
zedaridev::Workbook tablesWorkbook() {
    // clang-format off
    zedaridev::Workbook workbook = workbookOf(
        {{"Data",
          {{"A1", "Item"}, {"B1", "Qty"}, {"C1", "Price [€]"}, {"D1", "Owner's #"},
           {"A2", "Pen"},  {"B2", "2"},   {"C2", "10"},        {"D2", "7"},
           {"A3", "Ink"},  {"B3", "3"},   {"C3", "40"},        {"D3", "8"},
           {"A4", "Pad"},  {"B4", "6"},   {"C4", "10"},        {"D4", "9"},
           {"A5", "Sum"},  {"B5", "11"},  {"D5", "24"}}},
         {"Other", {{"B2", "1"}, {"C2", "2"}, {"B3", "3"}, {"C3", "4"}}}});
    // clang-format on
    const auto column = [](std::int64_t id, std::string name) {
        return StructuredTableColumn{id, std::move(name)};
    };
    workbook.modifySheet(std::size_t{0}, [&](zedaridev::Sheet &sheet) {
        sheet.structuredTables.write().push_back(StructuredTable(
            "Sales", CellRange(1, 1, 5, 4),
            {column(1, "Item"), column(2, "Qty"), column(3, "Price [€]"), column(4, "Owner's #")},
            std::nullopt, 1, 1, true, std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt));
    });
    workbook.modifySheet(std::size_t{1}, [&](zedaridev::Sheet &sheet) {
        sheet.structuredTables.write().push_back(StructuredTable(
            "Points", CellRange(2, 2, 3, 3), {column(1, "X"), column(2, "Y")}, std::nullopt, 0, 0,
            false, std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt));
    });
    return workbook;
}

TEST(StructuredReferences, AreasAndColumnsOfATable) {
    const zedaridev::Workbook workbook = tablesWorkbook();
    // Written in F3, beside the second data row.
    const FormulaCase cases[] = {
        {"SUM(Sales[Qty])", "11"},
        {"SUM(sAlEs[qTY])", "11"},
        {"Sales[[#This Row],[Qty]]*Sales[[#This Row],[Price '[€']]]", "120"},
        {"Sales[@Qty]+Sales[@[Owner''s '#]]", "11"},
        {"Sales[[#this row], [QTY]]", "3"},
        {"SUM(Sales[#All])", "130"},
        {"SUM(Sales[#Data])", "95"},
        {"SUM(Sales[])", "95"},
        {"COUNTA(Sales[#Headers])", "4"},
        {"INDEX(Sales[#Headers],1,3)", "\"Price [€]\""},
        {"Sales[[#Totals],[Owner''s '#]]", "24"},
        {"SUM(Sales[[#Data],[#Totals],[Qty]])", "22"},
        {"SUM(Sales[[#Headers],[#Data],[Qty]])", "11"},
        {"SUM(Sales[[Qty]:[Price '[€']]])", "71"},
        {"SUM(Sales[[#Data],[Price '[€']]:[Qty]])", "71"},
        {"ROWS(Sales[[#All],[Item]])", "5"},
        {"SUM(Points[Y])", "6"},
        {"SUM(Points[#All])", "10"},
        // A table's bare name is its data rows.
        {"ROWS(sales)", "3"},
        {"SUM(Sales)", "95"},
        {"VLOOKUP(\"Ink\",Sales,3,FALSE)", "40"},
        {"COUNTA(Points)", "4"},
        {"SUM(Sales[Missing])", "#REF!"},
        {"Points[#Headers]", "#REF!"},
        {"Points[#Totals]", "#REF!"},
        {"Sales[[#This Row],[#Data]]", "#REF!"},
        {"SUM(Nowhere[Qty])", "#NAME?"},
        {"SUM(Sales[#Everything])", "#NAME?"},
        {"[@Qty]", "#NAME?"}, // F3 lies in no table
    };
    expectResults(workbook, "F3", cases);
}

TEST(StructuredReferences, CurrentRowAndOwnTable) {
    const zedaridev::Workbook workbook = tablesWorkbook();
    struct Case {
        std::string_view cell;
        std::string_view formula;
        std::string_view expected;
    };
    const Case cases[] = {
        {"D3", "[@Qty]*[@[Price '[€']]]", "120"},
        {"D4", "SUM([Qty])", "11"},
        {"D2", "[[#This Row],[Qty]]", "2"},
        {"F1", "Sales[@Qty]", "#VALUE!"}, // the header row
        {"F5", "Sales[@Qty]", "#VALUE!"}, // the totals row
        {"F9", "Sales[[#This Row],[Qty]]", "#VALUE!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.cell) + " " + std::string(c.formula));
        EXPECT_EQ(resultAt(workbook, c.cell, c.formula), c.expected);
    }
    // Outside an evaluation, as when a document lists the formulas it cannot calculate, a
    // reference without a table name may be any cell's.
    FormulaEvaluator::Session session(workbook);
    EXPECT_TRUE(session.context().isSupported(formula("[@Qty]*2"), 0));
    EXPECT_TRUE(session.context().isSupported(formula("Sales[@Qty]*2"), 0));
    EXPECT_FALSE(session.context().isSupported(formula("Nowhere[@Qty]*2"), 0));
}

TEST(StructuredReferences, TextThatIsNoStructuredReference) {
    for (const std::string_view text :
         {"Sales", "Sales[Qty", "Sales[[Qty]", "Sales[[Qty],[Price]]", "Sales[#Nothing]",
          "Sales[[#Data]:[Qty]]", "Sales[a'", "Sales[[Qty]x]"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(detail::StructuredReference::parse(text).has_value());
    }
    // Escaped characters belong to the column's name; an escaped "#" first in it starts no
    // "#" word (before the fix ['#Qty] read as the unknown word #Qty).
    struct Escaped {
        std::string_view text;
        std::string_view first;
        std::string_view last;
        bool thisRow = false;
    };
    const Escaped escapes[] = {
        {"T[[#Data], [a'[b''c']]:[d'#]]", "a[b'c]", "d#"},
        {"T[[#This Row],['#Qty]]", "#Qty", "#Qty", true},
        {"T[['#A]:['#B]]", "#A", "#B"},
        {"T['#Qty]", "#Qty", "#Qty"},
        {"[@['#Qty]]", "#Qty", "#Qty", true},
    };
    for (const Escaped &e : escapes) {
        SCOPED_TRACE(e.text);
        const auto reference = detail::StructuredReference::parse(e.text);
        ASSERT_TRUE(reference.has_value());
        EXPECT_EQ(reference->firstColumn, e.first);
        EXPECT_EQ(reference->lastColumn, e.last);
        EXPECT_EQ(reference->thisRow, e.thisRow);
        EXPECT_EQ(detail::StructuredReference::parse(reference->fileText())->firstColumn, e.first);
    }
}

// The forms a person types in a table's cells and the one files hold, both ways: a formula typed
// at a cell is stored in the file's form, and shown there as typed; typing what is shown stores
// the same formula again. Data!D3 is in Sales, Data!F3 beside it, Other!B3 in Points. Inside
// its own table a reference is shown without the table's name, however it was typed.
TEST(StructuredReferences, TypedFormsAndTheFileForm) {
    const zedaridev::Workbook workbook = tablesWorkbook();
    struct Case {
        std::string_view cell;
        std::string_view typed;
        std::string_view stored;
        // What is shown, when it differs from what was typed.
        std::string_view shown = {};
    };
    const Case cases[] = {
        {"D3", "[@Qty]*[@[Price '[€']]]",
         "Sales[[#This Row],[Qty]]*Sales[[#This Row],[Price '[€']]]"},
        {"D3", "[@Qty]+1", "Sales[[#This Row],[Qty]]+1"},
        {"D3", "Sales[@Qty]+SUM(Sales[Qty])", "Sales[[#This Row],[Qty]]+SUM(Sales[Qty])",
         "[@Qty]+SUM([Qty])"},
        {"D3", "SUM([@[Qty]:[Price '[€']]])", "SUM(Sales[[#This Row],[Qty]:[Price '[€']]])"},
        {"D3", "SUM([@])", "SUM(Sales[#This Row])"},
        {"D3", "[@[Owner''s '#]]", "Sales[[#This Row],[Owner''s '#]]"},
        {"D3", "SUM([Qty])", "SUM(Sales[Qty])"},
        {"D3", "SUM([[#Totals],[Qty]])", "SUM(Sales[[#Totals],[Qty]])"},
        {"D3", "SUM(Sales[])", "SUM(Sales[])"},
        {"D3", "SUM(Points[Y])", "SUM(Points[Y])"},
        {"D1", "[[#Headers],[Item]]", "Sales[[#Headers],[Item]]"},
        {"F3", "Sales[@Qty]", "Sales[[#This Row],[Qty]]"},
        {"F3", "SUM(Sales[Qty])", "SUM(Sales[Qty])"},
        {"B3", "Sales[@]", "Sales[#This Row]"},
        {"B3", "[@X]+[Y]", "Points[[#This Row],[X]]+Points[Y]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.cell) + " " + std::string(c.typed));
        const zedaridev::Sheet &sheet = workbook.sheets[c.cell == "B3" ? 1 : 0];
        const zedaridev::FormulaExpr stored =
            storedTableReferences(formula(c.typed), sheet, at(c.cell));
        EXPECT_EQ(stored.text(zedaridev::SheetFormat::xlsx), c.stored);
        const std::string shown =
            typedEditText(CellValue::formula(formula(c.stored)), sheet, at(c.cell));
        EXPECT_EQ(shown, "=" + std::string(c.shown.empty() ? c.typed : c.shown));
        EXPECT_EQ(storedTableReferences(formula(shown.substr(1)), sheet, at(c.cell)), stored);
    }
    // Outside every table a reference without a table's name has none to take, and the file's
    // forms typed by hand are kept as typed.
    for (const std::string_view typed : {"[@Qty]*2", "SUM([Qty])", "Sales[[#This Row],[Qty]]"}) {
        SCOPED_TRACE(typed);
        const zedaridev::FormulaExpr kept = formula(typed);
        EXPECT_TRUE(storedTableReferences(kept, workbook.sheets[0], at("F3")).isSameNode(kept));
    }
}

TEST(StructuredReferences, RenamedColumnInFormulas) {
    const TableColumnRename rename{"Sales", "Qty", "Units"};
    struct Case {
        std::string_view formula;
        std::string_view ownTable;
        std::string_view renamed;
    };
    const Case cases[] = {
        {"SUM(Sales[Qty])*2", "", "SUM(Sales[Units])*2"},
        {"sales[[#This Row],[qty]]*Sales[[#This Row],[Price]]", "",
         "sales[[#This Row],[Units]]*Sales[[#This Row],[Price]]"},
        {"SUM(Sales[[#Totals],[Item]:[Qty]])", "", "SUM(Sales[[#Totals],[Item]:[Units]])"},
        {"SUBTOTAL(109,[Qty])", "Sales", "SUBTOTAL(109,[Units])"},
        {"SUBTOTAL(109,[Qty])", "", "SUBTOTAL(109,[Qty])"},
        {"SUBTOTAL(109,[Qty])", "Points", "SUBTOTAL(109,[Qty])"},
        {"SUM(Points[Qty])+Sales[Quantity]+Qty", "", "SUM(Points[Qty])+Sales[Quantity]+Qty"},
        {"ROWS(Sales[#Totals])", "", "ROWS(Sales[#Totals])"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(renamingTableColumn(formula(c.formula), rename, c.ownTable)
                      .text(zedaridev::SheetFormat::xlsx),
                  c.renamed);
    }
}

} // namespace
} // namespace excelengine::testing
