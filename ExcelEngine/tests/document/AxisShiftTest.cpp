/*
 * Exercises inserting and deleting whole rows and columns in an opened workbook, checking both the
 * refusals and the rewritten result. The tests build a package as a map from part path to XML
 * text, open it, and apply an edit through the row and column methods or through `shiftAxis`,
 * which takes the axis as an argument. Refusals go through `shiftRefusal`, which works on its own
 * copy, so one document can serve several cases. Successful edits are applied to a named copy and
 * then checked on two sides, in the XML of the affected parts and in the workbook model. Sheet
 * indexes count from 0, rows and columns from 1.
 */
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/tests/document/DocumentFixture.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace excelengine {
namespace {

using testsupport::openedDocument;
using testsupport::Parts;
using testsupport::partText;
using zedaridev::CellValue;
using ShiftAxis = zedaridev::FormulaExpr::Axis;

// `shiftAxis` gives this sentence for a bad count on either axis, while the row and column methods
// name their own axis. The tests compare sentences whole, so rewording a message in the engine
// means changing it here too.
const std::string countSentence =
    "The row or column count must be positive and within Excel's limits.";
// Depends on the index and count alone, whatever the sheet holds: two rows at row 1,048,576 would
// reach row 1,048,577.
const std::string beyondSentence =
    "The operation would extend beyond Excel's row or column limits.";
// Depends on the sheet's content: one row inserted at row 1,048,576 is within the limits, yet it
// is refused when the old last row holds something that may not be dropped.
const std::string pushedSentence =
    "Inserting would push existing cells or dimensions beyond Excel's limits.";
// Given when the sheet's protection flags forbid the operation. A locked cell gets a different
// sentence, which names the cell.
const std::string protectedSentence =
    "The protected sheet does not permit this row or column operation.";

// Runs the edit on a copy of `document`; a refused edit must leave that copy equal to the
// document in model, package bytes, notes and change flag. Gives the refusal's sentence, or
// "(no error)".
std::string shiftRefusal(const ExcelDocument &document,
                         const std::function<void(ExcelDocument &)> &edit) {
    // The edit runs on a copy, so `document` stays as the reference for the comparisons below and
    // callers can use it again afterwards.
    ExcelDocument copy = document;
    try {
        // Only an ExcelError counts as a refusal. Another exception type passes through this
        // helper and fails the calling test instead of being returned as a sentence.
        edit(copy);
    } catch (const ExcelError &error) {
        // These are EXPECT checks, not ASSERT, so a half-applied edit reports each difference it
        // left and the sentence is still returned to the caller.
        EXPECT_TRUE(copy.workbook() == document.workbook()) << error.description();
        EXPECT_EQ(copy.diagnostics(), document.diagnostics());
        EXPECT_EQ(copy.isChanged(), document.isChanged());
        // A refused edit must not create a package as a side effect. Presence is compared before
        // content, so a package on one side only is a failure here, and the block below, which
        // dereferences both, is skipped.
        EXPECT_EQ(detail::DocumentInternals::package(copy).has_value(),
                  detail::DocumentInternals::package(document).has_value());
        if (detail::DocumentInternals::package(copy)
            && detail::DocumentInternals::package(document)) {
            // Compares the serialised packages byte for byte, which also catches a change in a
            // part that the workbook model does not show.
            EXPECT_EQ(detail::DocumentInternals::package(copy)->write().view(),
                      detail::DocumentInternals::package(document)->write().view());
        }
        return error.description();
    }
    // The edited copy is gone once this returns, so a test that wants to look at the result has to
    // apply the edit again to a document of its own.
    return "(no error)";
}

// Cell formats: 0 plain (locked); 1 unlocked; 2 locked explicitly.
const std::string protectionStyles =
    "<styleSheet xmlns=\"" + dovevadaz::testsupport::mainNamespace
    + "\">"
      R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>)"
      R"(<fills count="1"><fill><patternFill patternType="none"/></fill></fills>)"
      R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
      R"(<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
      R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyProtection="1"><protection locked="0"/></xf>)"
      R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyProtection="1"><protection locked="1"/></xf>)"
      "</cellXfs></styleSheet>";

// One sheet holding `before`, the sheetData rows, then `after`, with the protection styles.
ExcelDocument sheetDocument(const std::string &rows, const std::string &before = "",
                            const std::string &after = "") {
    // `workbookParts` supplies the surrounding parts, and the sheet part is then replaced whole.
    // That lets `before` hold elements such as cols, which come ahead of sheetData in a worksheet,
    // and `after` those that follow it, such as sheetProtection.
    Parts parts = testsupport::workbookParts({""});
    parts[testsupport::sheetPath] = dovevadaz::testsupport::worksheetXML(
        before + "<sheetData>" + rows + "</sheetData>" + after);
    // Without these styles, s="1" and s="2" in the test rows would not have the unlocked and
    // locked meanings the protection cases rely on.
    parts[testsupport::stylesPath] = protectionStyles;
    return openedDocument(parts);
}

// Each case has an otherwise acceptable edit with one argument out of range, so the sentence shows
// which check refused it. The document holds a single sheet with only A1 filled, so content plays
// no part in these refusals.
TEST(AxisShift, CountsAndLimitsAreCheckedFirst) {
    const ExcelDocument document = sheetDocument(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
    struct Case {
        std::string_view name;
        std::function<void(ExcelDocument &)> edit;
        std::string sentence;
    };
    // The bounds are tested just past their edge. A sheet has 16,384 columns, so a count of 16,385
    // is one too many even from column 1. Three columns at 16,383 would end at 16,385, and
    // deletion is held to that bound as insertion is. INT64_MIN has no positive counterpart in 64
    // bits, so a check that negated the count would overflow. Sheet index 1 is missing because the
    // only sheet has index 0.
    const std::vector<Case> cases = {
        {"insert rows, count 0", [](ExcelDocument &d) { d.insertRows(0, 1, 0); },
         "The row count must be positive."},
        {"delete rows, count -1", [](ExcelDocument &d) { d.deleteRows(0, 1, -1); },
         "The row count must be positive."},
        {"insert columns, count 0", [](ExcelDocument &d) { d.insertColumns(0, 1, 0); },
         "The column count must be positive."},
        {"delete columns, count 0", [](ExcelDocument &d) { d.deleteColumns(0, 1, 0); },
         "The column count must be positive."},
        {"core, count 0", [](ExcelDocument &d) { d.shiftAxis(0, ShiftAxis::rows, 1, 0); },
         countSentence},
        {"core, most negative count",
         [](ExcelDocument &d) { d.shiftAxis(0, ShiftAxis::rows, 1, INT64_MIN); }, countSentence},
        {"core, more columns than the sheet has",
         [](ExcelDocument &d) { d.shiftAxis(0, ShiftAxis::columns, 1, 16'385); }, countSentence},
        {"missing sheet", [](ExcelDocument &d) { d.insertRows(1, 1, 1); },
         "The selected sheet does not exist."},
        {"row 0", [](ExcelDocument &d) { d.insertRows(0, 0, 1); },
         "The cell is outside Excel's row or column limits."},
        {"two rows at the last row", [](ExcelDocument &d) { d.insertRows(0, 1'048'576, 2); },
         beyondSentence},
        {"three columns at column 16,383", [](ExcelDocument &d) { d.deleteColumns(0, 16'383, 3); },
         beyondSentence},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shiftRefusal(document, c.edit), c.sentence);
    }
}

// Inserting at the last row or column pushes that line off the sheet. The edit may discard it only
// if nothing would be lost: values, formulas and row attributes outside the accepted set refuse
// the edit, while plain formatting is dropped.
TEST(AxisShift, InsertionDropsOnlyEmptyRowsAndCellsPushedOffTheSheet) {
    struct Case {
        std::string_view name;
        std::string rows;
        ShiftAxis axis;
        std::string sentence;
    };
    // A1 lies before the insertion point on both axes, so it must still hold 1 after a successful
    // edit.
    const std::string first = R"(<row r="1"><c r="A1"><v>1</v></c></row>)";
    // In the second case A1048576 has only a style and B1048576 has an empty v element, so both
    // count as value-less, and the blank between the two cells does no harm. The row attributes
    // there, including height and style, are accepted, but x14ac:dyDescent on an otherwise empty
    // row is enough for a refusal. On the column axis, XFD1 with a style alone may go, while XFD1
    // with a value may not.
    const std::vector<Case> cases = {
        {"no last row", first, ShiftAxis::rows, "(no error)"},
        {"allowed attributes, value-less cells",
         first
             + R"(<row r="1048576" spans="1:2" s="1" customFormat="1" ht="20" customHeight="1">)"
               R"(<c r="A1048576" s="1"/> <c r="B1048576"><v></v></c></row>)",
         ShiftAxis::rows, "(no error)"},
        {"a value", first + R"(<row r="1048576"><c r="A1048576"><v>2</v></c></row>)",
         ShiftAxis::rows, pushedSentence},
        {"a formula", first + R"(<row r="1048576"><c r="A1048576"><f>A1</f></c></row>)",
         ShiftAxis::rows, pushedSentence},
        {"another attribute",
         first + R"(<row r="1048576" x14ac:dyDescent="0.25" xmlns:x14ac="urn:x"/>)",
         ShiftAxis::rows, pushedSentence},
        {"a value in the last column",
         R"(<row r="1"><c r="A1"><v>1</v></c><c r="XFD1"><v>2</v></c></row>)", ShiftAxis::columns,
         pushedSentence},
        {"a styled cell in the last column",
         R"(<row r="1"><c r="A1"><v>1</v></c><c r="XFD1" s="1"/></row>)", ShiftAxis::columns,
         "(no error)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ExcelDocument document = sheetDocument(c.rows);
        ExcelDocument edited = document;
        // The insertion starts at the last line of the axis with a count of 1, so exactly that
        // line is pushed off and the earlier ones keep their places.
        const std::int64_t index = c.axis == ShiftAxis::rows ? 1'048'576 : 16'384;
        EXPECT_EQ(
            shiftRefusal(document, [&](ExcelDocument &d) { d.shiftAxis(0, c.axis, index, 1); }),
            c.sentence);
        // Nothing more to check for a refusal, since `shiftRefusal` has already compared the
        // untouched state.
        if (c.sentence != "(no error)")
            continue;
        edited.shiftAxis(0, c.axis, index, 1);
        const std::string part = partText(edited, testsupport::sheetPath);
        // A dropped row must vanish completely. Its number would appear in the row's own r
        // attribute and in the references of its cells, so one search covers both; XFD below does
        // the same for the last column.
        EXPECT_EQ(part.find("1048576"), std::string::npos) << part;
        EXPECT_EQ(part.find("XFD"), std::string::npos) << part;
        EXPECT_EQ(edited.workbook().sheets[0].value(1, 1), CellValue::integer(1));
    }
}

// Deletion has two conditions: the flag for that axis must allow it, and each cell in the deleted
// line must be unlocked, including cells the file does not store. Insertion needs only the flag,
// as the first case shows by inserting a row while the cells keep the default locked format.
TEST(AxisShift, ProtectedSheetsAllowOnlyWhatTheirFlagsAndUnlockedCellsAllow) {
    struct Case {
        std::string_view name;
        std::string cols;
        std::string rows;
        std::string protection;
        std::function<void(ExcelDocument &)> edit;
        std::string sentence;
    };
    // insertRows="0" allows inserting rows, deleteRows="0" deleting them, and so on.
    const std::string rowsAllowed = R"(<sheetProtection sheet="1" insertRows="0" deleteRows="0"/>)";
    // In sheetProtection the value 0 means the operation is not blocked, so these attributes grant
    // permission although they read like a refusal.
    const std::string columnsAllowed =
        R"(<sheetProtection sheet="1" insertColumns="0" deleteColumns="0"/>)";
    // Row 5 is often absent from a case's rows. Its cells still have a format, taken from the row,
    // the column or the default, and the default is locked.
    const auto deleteRow5 = [](ExcelDocument &d) { d.deleteRows(0, 5, 1); };
    const auto deleteColumnB = [](ExcelDocument &d) { d.deleteColumns(0, 2, 1); };
    // A cell's own style wins over its row's, and the row's over its column's; the first locked
    // cell is named. With columns A to C unlocked and D5 unlocked by its own style, E5 is the
    // first to fall back to the locked default. In the case with C5, A5 has its own unlocked
    // style, B5 takes the row's, and C5 is locked by style 2. For column B, the locked style of
    // row 3 overrides the unlocked column, hence B3.
    const std::vector<Case> cases = {
        {"inserting allowed", "", "", R"(<sheetProtection sheet="1" insertRows="0"/>)",
         [](ExcelDocument &d) { d.insertRows(0, 5, 1); }, "(no error)"},
        {"deleting not allowed", "", "", R"(<sheetProtection sheet="1" insertRows="0"/>)",
         deleteRow5, protectedSentence},
        {"columns not allowed", "", "", rowsAllowed,
         [](ExcelDocument &d) { d.insertColumns(0, 2, 1); }, protectedSentence},
        {"protection off", "", "", R"(<sheetProtection sheet="0"/>)", deleteColumnB, "(no error)"},
        {"every cell locked", "", "", rowsAllowed, deleteRow5,
         "A5 is locked on a protected sheet."},
        {"unlocked row style", "", R"(<row r="5" s="1" customFormat="1"/>)", rowsAllowed,
         deleteRow5, "(no error)"},
        {"stored locked cell in an unlocked row", "",
         R"(<row r="5" s="1" customFormat="1"><c r="A5" s="1"/><c r="C5" s="2"/></row>)",
         rowsAllowed, deleteRow5, "C5 is locked on a protected sheet."},
        {"unlocked columns A to C", R"(<cols><col min="1" max="3" style="1"/></cols>)",
         R"(<row r="5"><c r="D5" s="1"/></row>)", rowsAllowed, deleteRow5,
         "E5 is locked on a protected sheet."},
        {"unlocked column", R"(<cols><col min="2" max="2" style="1"/></cols>)", "", columnsAllowed,
         deleteColumnB, "(no error)"},
        {"unlocked column, locked row style", R"(<cols><col min="2" max="2" style="1"/></cols>)",
         R"(<row r="3" s="2" customFormat="1"/>)", columnsAllowed, deleteColumnB,
         "B3 is locked on a protected sheet."},
        {"locked column, unlocked rows 1 and 2", "",
         R"(<row r="1" s="1" customFormat="1"/><row r="2" s="1" customFormat="1"/>)",
         columnsAllowed, deleteColumnB, "B3 is locked on a protected sheet."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // `sheetDocument` takes the rows first, then what precedes them, then what follows, so the
        // order differs from the members of `Case`: cols go before sheetData and the protection
        // after it.
        const ExcelDocument document = sheetDocument(c.rows, c.cols, c.protection);
        EXPECT_EQ(shiftRefusal(document, c.edit), c.sentence);
    }
}

TEST(AxisShift, UnsupportedChartExtensionRefusesTheEdit) {
    Parts parts = testsupport::workbookParts({R"(<row r="1"><c r="A1"><v>1</v></c></row>)"});
    // The chart is added as a bare part, with no relationship from the sheet set up here, and it
    // still stops the edit. The extension might hold cell addresses the edit could not update, so
    // the refusal names the part and the extension's uri.
    parts["xl/charts/chart1.xml"] =
        R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart">)"
        R"(<c:extLst><c:ext uri="{00000000-0000-0000-0000-000000000001}"/></c:extLst>)"
        "</c:chartSpace>";
    EXPECT_EQ(shiftRefusal(openedDocument(parts), [](ExcelDocument &d) { d.insertRows(0, 1, 1); }),
              "An unsupported drawing, chart or table extension in xl/charts/chart1.xml "
              "({00000000-0000-0000-0000-000000000001}) may contain coordinate references.");
}

// ---- Tables ----

// Sheet1 with a table over `ref`, its columns `columns` (tableColumn elements), and the
// header row A1 "Column1", B1 "Region" when the table has one.
Parts salesTableParts(const std::string &ref, const std::string &columns,
                      const std::string &tableAttributes = "") {
    // The cells are the same for each call. Passing headerRowCount="0" changes only what the table
    // says about row 1, not what the sheet stores there.
    Parts parts = testsupport::workbookParts({""});
    parts[testsupport::sheetPath] = dovevadaz::testsupport::worksheetXML(
        R"(<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>Column1</t></is></c>)"
        R"(<c r="B1" t="inlineStr"><is><t>Region</t></is></c></row>)"
        R"(<row r="2"><c r="A2"><v>1</v></c><c r="B2"><v>2</v></c></row>)"
        R"(<row r="3"><c r="A3"><v>3</v></c><c r="B3"><v>4</v></c></row></sheetData>)"
        R"(<tableParts count="1"><tablePart r:id="rId1"/></tableParts>)");
    // The id rId1 must match the one in tablePart above, as it is the link from the sheet to its
    // table part.
    parts["xl/worksheets/_rels/sheet1.xml.rels"] =
        dovevadaz::testsupport::relationshipsXML({{"rId1", "table", "../tables/table1.xml"}});
    // `tableAttributes` is appended right after the closing quote of ref, so a non-empty value has
    // to start with a space.
    parts["xl/tables/table1.xml"] =
        R"(<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" id="1" name="Sales" displayName="Sales" ref=")"
        + ref + "\"" + tableAttributes + ">" + columns + "</table>";
    return parts;
}

// The ids 1 and 3 leave a gap on purpose of the checks below: a new column must get 4, one above
// the highest id, and not reuse 2. With two columns this fits a ref two columns wide, such as
// A1:B3.
const std::string salesColumns = R"(<tableColumns count="2"><tableColumn id="1" name="Column1"/>)"
                                 R"(<tableColumn id="3" name="Region"/></tableColumns>)";

TEST(AxisShiftTables, ColumnInsertedInsideATableGetsANewColumnAndHeader) {
    ExcelDocument document = openedDocument(salesTableParts("A1:B3", salesColumns));
    // Column 2 lies between the table's two columns, so the table grows from A1:B3 to A1:C3
    // instead of moving.
    document.insertColumns(0, 2, 1);
    const std::string table = partText(document, "xl/tables/table1.xml");
    EXPECT_NE(table.find(R"(ref="A1:C3")"), std::string::npos) << table;
    // The new element must stand between the old two, because the order of tableColumn elements is
    // the order of the columns on the sheet. The old elements keep their ids and text.
    EXPECT_NE(table.find(R"(<tableColumns count="3"><tableColumn id="1" name="Column1"/>)"
                         R"(<tableColumn id="4" name="Column2"></tableColumn>)"
                         R"(<tableColumn id="3" name="Region"/></tableColumns>)"),
              std::string::npos)
        << table;
    const zedaridev::Sheet &sheet = document.workbook().sheets[0];
    // Excel expects a header cell to hold the same text as its tableColumn name, so the insertion
    // has to write B1 as well as the table part. The old B1 and B2 are now in column C.
    EXPECT_EQ(sheet.value(1, 2), CellValue::text("Column2"));
    EXPECT_EQ(sheet.value(1, 3), CellValue::text("Region"));
    EXPECT_EQ(sheet.value(2, 3), CellValue::integer(2));

    // Without a header row the column is made, but no cell is written.
    ExcelDocument headless =
        openedDocument(salesTableParts("A2:B3", salesColumns, R"( headerRowCount="0")"));
    headless.insertColumns(0, 2, 2);
    EXPECT_NE(partText(headless, "xl/tables/table1.xml")
                  .find(R"(<tableColumn id="4" name="Column2"></tableColumn>)"
                        R"(<tableColumn id="5" name="Column3"></tableColumn>)"),
              std::string::npos);
    // The table starts at row 2 here, so B1 lies outside it and must stay empty. Region was in
    // column 2 and two columns were inserted there, which puts it in column 4.
    EXPECT_FALSE(headless.workbook().sheets[0].value(1, 2));
    EXPECT_EQ(headless.workbook().sheets[0].value(1, 4), CellValue::text("Region"));

    // At the table's first column the table only moves.
    ExcelDocument moved = openedDocument(salesTableParts("A1:B3", salesColumns));
    // Inserting at column 1 pushes the whole table right, from A1:B3 to B1:C3, and the
    // tableColumns text must come through unchanged.
    moved.insertColumns(0, 1, 1);
    const std::string movedTable = partText(moved, "xl/tables/table1.xml");
    EXPECT_NE(movedTable.find(R"(ref="B1:C3")"), std::string::npos) << movedTable;
    EXPECT_NE(movedTable.find(salesColumns), std::string::npos) << movedTable;
}

TEST(AxisShiftTables, TableRefusalsAndAllowedDeletions) {
    struct Case {
        std::string_view name;
        Parts parts;
        std::function<void(ExcelDocument &)> edit;
        std::string sentence;
        std::string tableRef; // the table's ref after a successful edit
    };
    // Deleting column A leaves the old column B in its place, so the ref becomes A1:A3. The cases
    // with missing or mismatched columns insert a row, which shows that the metadata is checked on
    // row edits too: A1:C3 is three wide but lists two columns. In the last case the highest id is
    // 4,294,967,294, and the next one up is already refused. Removing a totals row, or the first
    // row of a table without a header, just shortens the ref to A1:B2.
    const std::vector<Case> cases = {
        {"every column deleted", salesTableParts("A1:B3", salesColumns),
         [](ExcelDocument &d) { d.deleteColumns(0, 1, 2); },
         "Deleting the entire formatted table Sales requires removing its relationships. Delete "
         "its data or convert it to a range in Excel first.",
         ""},
        {"header row deleted", salesTableParts("A1:B3", salesColumns),
         [](ExcelDocument &d) { d.deleteRows(0, 1, 1); },
         "Deleting the header row of the formatted table Sales would break its column names. "
         "Delete data rows instead.",
         ""},
        {"first row of a table without header row",
         salesTableParts("A1:B3", salesColumns, R"( headerRowCount="0")"),
         [](ExcelDocument &d) { d.deleteRows(0, 1, 1); }, "(no error)", "A1:B2"},
        {"totals row deleted", salesTableParts("A1:B3", salesColumns, R"( totalsRowCount="1")"),
         [](ExcelDocument &d) { d.deleteRows(0, 3, 1); }, "(no error)", "A1:B2"},
        {"one column deleted", salesTableParts("A1:B3", salesColumns),
         [](ExcelDocument &d) { d.deleteColumns(0, 1, 1); }, "(no error)", "A1:A3"},
        {"no tableColumns", salesTableParts("A1:B3", ""),
         [](ExcelDocument &d) { d.insertRows(0, 2, 1); },
         "The formatted table in xl/tables/table1.xml has incomplete column metadata.", ""},
        {"width differs from the column count", salesTableParts("A1:C3", salesColumns),
         [](ExcelDocument &d) { d.insertRows(0, 2, 1); },
         "The formatted table Sales has inconsistent columns.", ""},
        {"ids at the limit",
         salesTableParts("A1:B3", R"(<tableColumns count="2"><tableColumn id="1" name="A"/>)"
                                  R"(<tableColumn id="4294967294" name="B"/></tableColumns>)"),
         [](ExcelDocument &d) { d.insertColumns(0, 2, 1); },
         "The formatted table column IDs exceed the supported limit.", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ExcelDocument document = openedDocument(c.parts);
        EXPECT_EQ(shiftRefusal(document, c.edit), c.sentence);
        // An empty `tableRef` marks a case that is expected to be refused and so has no edited
        // table to look at.
        if (c.tableRef.empty())
            continue;
        ExcelDocument edited = document;
        c.edit(edited);
        const std::string table = partText(edited, "xl/tables/table1.xml");
        // The closing quote is part of the search, so an expected A1:B2 cannot be satisfied by a
        // longer reference such as A1:B20.
        EXPECT_NE(table.find("ref=\"" + c.tableRef + "\""), std::string::npos) << table;
    }
}

// The refusals of the part passes, met through the whole edit: each leaves the document as it
// was (`shiftRefusal` holds it to that).
TEST(AxisShift, PartPassRefusalsLeaveTheDocumentAsItWas) {
    struct Case {
        std::string_view name;
        std::string rows;
        std::string after; // worksheet children after sheetData
        Parts extra;       // more parts, the sheet's relationships among them
        std::function<void(ExcelDocument &)> edit;
        std::string sentence;
    };
    // The relationship id is fixed as rId1, which is what the tablePart in the structured
    // reference case points to.
    const auto sheetRelationships = [](const std::string &type, const std::string &target) {
        return Parts{{"xl/worksheets/_rels/sheet1.xml.rels",
                      dovevadaz::testsupport::relationshipsXML({{"rId1", type, target}})}};
    };
    // The comment sits on C3, so deleting column 3 removes the whole range it is attached to.
    Parts comments = sheetRelationships("comments", "../comments1.xml");
    comments["xl/comments1.xml"] =
        R"(<comments xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<authors><author>A</author></authors><commentList><comment ref="C3" authorId="0">)"
        R"(<text><t>Note</t></text></comment></commentList></comments>)";
    Parts table = sheetRelationships("table", "../tables/table1.xml");
    // Only the table part is taken over. The sheet's cells come from the case itself, which puts a
    // formula in D2, outside the table.
    table["xl/tables/table1.xml"] = salesTableParts("A1:B3", salesColumns)["xl/tables/table1.xml"];
    // Deleting column 2 removes Region, which D2's formula names. Array ranges may not be cut: row
    // 4 falls inside D2:D6, and column 1 is only half of A1:B2. In the two whole-line cases
    // nothing is stored at the edge; it is the reference that would move to row 1,048,577 or
    // column 16,385. The merge likewise would end at row 1,048,577. Filter column ids count from 0
    // within the ref, so A1:C5 has 0 to 2 and 5 lies outside.
    const std::vector<Case> cases = {
        {"a structured reference to a deleted column",
         R"(<row r="2"><c r="D2"><f>SUM(Sales[@Region])</f><v>0</v></c></row>)",
         R"(<tableParts count="1"><tablePart r:id="rId1"/></tableParts>)", table,
         [](ExcelDocument &d) { d.deleteColumns(0, 2, 1); },
         "The structured reference Sales[@Region] includes a deleted table column and cannot be "
         "rewritten safely."},
        {"a commented cell's column deleted", "", "", comments,
         [](ExcelDocument &d) { d.deleteColumns(0, 3, 1); },
         "Deleting the complete range of a table or comment in xl/comments1.xml requires "
         "removing its relationships; use Excel for that operation."},
        {"an array formula cut by the deletion",
         R"(<row r="1"><c r="A1"><f t="array" ref="A1:A2">B1:B2</f><v>1</v></c></row>)"
         R"(<row r="2"><c r="A2"><v>2</v></c></row>)",
         "",
         {},
         [](ExcelDocument &d) { d.deleteRows(0, 2, 1); },
         "This change would split the array or data-table formula at A1:A2 on the sheet "
         "'Sheet1'."},
        // The sentence named the part, xl/worksheets/sheet1.xml, where it now names the sheet.
        {"a row inserted inside an array formula",
         R"(<row r="2"><c r="D2"><f t="array" ref="D2:D6">A2:A6*2</f><v>2</v></c></row>)",
         "",
         {},
         [](ExcelDocument &d) { d.insertRows(0, 4, 1); },
         "This change would split the array or data-table formula at D2:D6 on the sheet "
         "'Sheet1'."},
        // Deleting the anchor alone would leave A2 holding the old result as a constant.
        {"an array formula's anchor deleted without the rest of its range",
         R"(<row r="1"><c r="A1"><f t="array" ref="A1:B2">C1:D2</f><v>1</v></c></row>)"
         R"(<row r="2"><c r="A2"><v>2</v></c></row>)",
         "",
         {},
         [](ExcelDocument &d) { d.deleteColumns(0, 1, 1); },
         "This change would split the array or data-table formula at A1:B2 on the sheet "
         "'Sheet1'."},
        {"a whole row pushed past the last row",
         R"(<row r="1"><c r="A1"><f>SUM(1048576:1048576)</f><v>0</v></c></row>)",
         "",
         {},
         [](ExcelDocument &d) { d.insertRows(0, 1, 1); },
         "A shifted formula would reference a row beyond Excel's limits."},
        {"a whole column pushed past the last column",
         R"(<row r="1"><c r="A1"><f>SUM(XFD:XFD)</f><v>0</v></c></row>)",
         "",
         {},
         [](ExcelDocument &d) { d.insertColumns(0, 1, 1); },
         "A shifted formula would reference a column beyond Excel's limits."},
        {"a merge pushed past the last row",
         "",
         R"(<mergeCells count="1"><mergeCell ref="A1048575:A1048576"/></mergeCells>)",
         {},
         [](ExcelDocument &d) { d.insertRows(0, 1, 1); },
         "A shifted worksheet range would exceed Excel's limits."},
        {"a filter column past its range",
         R"(<row r="1"><c r="A1"><v>1</v></c></row>)",
         R"(<autoFilter ref="A1:C5"><filterColumn colId="5"><filters><filter val="1"/>)"
         R"(</filters></filterColumn></autoFilter>)",
         {},
         [](ExcelDocument &d) { d.deleteColumns(0, 2, 1); },
         "The filter column metadata cannot be shifted safely."},
        {"a defined name the parser cannot read", "", "",
         [] {
             // The name's formula lacks its closing parenthesis, so it cannot be parsed. The
             // lambda is called on the spot and returns a complete workbook part, which replaces
             // the ordinary one when the case's extra parts are copied in.
             Parts workbook = testsupport::workbookParts({""});
             std::string &text = workbook["xl/workbook.xml"];
             text.insert(text.rfind("</workbook>"),
                         R"(<definedNames><definedName name="Broken">SUM(Sheet1!$A$1)"
                         R"(</definedName></definedNames>)");
             return Parts{{"xl/workbook.xml", text}};
         }(),
         [](ExcelDocument &d) { d.insertRows(0, 1, 1); },
         "The defined name Broken has a formula this editor cannot read, so its references "
         "cannot be updated safely."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Parts parts = testsupport::workbookParts({""});
        parts[testsupport::sheetPath] =
            dovevadaz::testsupport::worksheetXML("<sheetData>" + c.rows + "</sheetData>" + c.after);
        // The extra parts are copied last so that they win over parts with the same path, as the
        // broken workbook part needs.
        for (const auto &[name, text] : c.extra)
            parts[name] = text;
        EXPECT_EQ(shiftRefusal(openedDocument(parts), c.edit), c.sentence);
    }
}

// ---- The whole edit ----

// The cell's value as text ("=" and the text for a formula); empty for no value.
std::string shownValue(const zedaridev::Sheet &sheet, std::int64_t row, std::int64_t column) {
    const std::optional<CellValue> value = sheet.value(row, column);
    return value ? value->displayText() : "";
}

// Follows one insertion through cells, formulas, another sheet, merges, a defined name and a macro
// part, and compares the cells and merges with the same insertion made on the workbook model
// alone. Deleting the inserted rows afterwards must bring the earlier addresses back.
TEST(AxisShift, RewritesEveryPartAndReadsTheModelBack) {
    Parts parts = testsupport::workbookParts(
        {R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><f>A1*2</f><v>2</v></c></row>)"
         R"(<row r="2"><c r="A2"><v>5</v></c></row>)",
         R"(<row r="1"><c r="A1"><f>SUM(Sheet1!A1:A2)</f><v>6</v></c></row>)"});
    // The first sheet's part is written again here to add a dimension and a merge, while the
    // second sheet stays as `workbookParts` made it.
    parts[testsupport::sheetPath] = dovevadaz::testsupport::worksheetXML(
        R"(<dimension ref="A1:B2"/><sheetData><row r="1"><c r="A1"><v>1</v></c>)"
        R"(<c r="B1"><f>A1*2</f><v>2</v></c></row><row r="2"><c r="A2"><v>5</v></c></row>)"
        R"(</sheetData><mergeCells count="1"><mergeCell ref="A2:B2"/></mergeCells>)");
    parts["xl/workbook.xml"] = dovevadaz::testsupport::workbookXML(
        R"(<sheet name="Sheet1" sheetId="1" r:id="rId1"/><sheet name="Sheet2" sheetId="2" r:id="rId2"/>)");
    // The defined name goes in just before the closing tag, as a child of the workbook element.
    parts["xl/workbook.xml"].insert(
        parts["xl/workbook.xml"].rfind("</workbook>"),
        R"(<definedNames><definedName name="Top">Sheet1!$A$1:$B$2</definedName></definedNames>)");
    // The edit has no business inside this part, so its content must come out exactly as it went
    // in.
    parts["xl/vbaProject.bin"] = "macros";
    const ExcelDocument document = openedDocument(parts);

    ExcelDocument edited = document;
    edited.insertRows(0, 1, 2);
    zedaridev::Workbook expected = document.workbook();
    expected.insertRows("Sheet1", 1, 2);
    // This refers into `edited`, so it is used only up to the next edit; the checks after the
    // deletion fetch the sheet afresh.
    const zedaridev::Sheet &sheet = edited.workbook().sheets[0];
    EXPECT_EQ(sheet.value(3, 1), CellValue::integer(1));
    EXPECT_EQ(sheet.value(4, 1), CellValue::integer(5));
    // Equal counts show that no cell was left behind at its old address or created by the shift.
    EXPECT_EQ(sheet.cells().size(), expected.sheets[0].cells().size());
    EXPECT_EQ(shownValue(sheet, 3, 2), shownValue(expected.sheets[0], 3, 2));
    EXPECT_EQ(shownValue(sheet, 3, 2), "=A3*2");
    // The formula on Sheet2 stays in A1, because that sheet was not edited, but its reference to
    // Sheet1 moves by two rows, from A1:A2 to A3:A4.
    EXPECT_EQ(shownValue(edited.workbook().sheets[1], 1, 1), "=SUM(Sheet1!A3:A4)");
    EXPECT_EQ(sheet.merges(), expected.sheets[0].merges());
    EXPECT_NE(partText(edited, "xl/workbook.xml").find("Sheet1!$A$3:$B$4"), std::string::npos);
    EXPECT_EQ(partText(edited, "xl/vbaProject.bin"), "macros");
    EXPECT_TRUE(edited.isChanged());

    // The macro note comes once, however many edits follow.
    const std::string macroNote =
        "VBA code is preserved unchanged; hard-coded addresses in macros are not rewritten.";
    // Removes exactly the two inserted rows, so A3 returns to A1 and the formula and defined name
    // return to their first addresses.
    edited.deleteRows(0, 1, 2);
    EXPECT_EQ(std::count(edited.diagnostics().begin(), edited.diagnostics().end(), macroNote), 1);
    EXPECT_EQ(edited.workbook().sheets[0].value(1, 1), CellValue::integer(1));
    EXPECT_EQ(shownValue(edited.workbook().sheets[1], 1, 1), "=SUM(Sheet1!A1:A2)");
    EXPECT_NE(partText(edited, "xl/workbook.xml").find("Sheet1!$A$1:$B$2"), std::string::npos);
}

// A name whose formula cannot be read refuses the whole edit, so Sheet1!#REF! has to count as
// readable. It must also pass through without losing its sheet, while live references beside it
// are still shifted.
TEST(AxisShift, DeletedReferencesWithASheetStayAsWritten) {
    // Files keep a reference whose cells were deleted with its sheet: Sheet1!#REF!.
    Parts parts =
        testsupport::workbookParts({R"(<row r="2"><c r="A2"><v>5</v></c>)"
                                    R"(<c r="B2"><f>SUM(Sheet1!#REF!,A2)</f></c></row>)"});
    // The names cover the deleted reference with and without quotes round the sheet, plus a live
    // one. The live one proves that the names were really rewritten and not merely skipped.
    parts["xl/workbook.xml"].insert(
        parts["xl/workbook.xml"].rfind("</workbook>"),
        R"(<definedNames><definedName name="Gone">Sheet1!#REF!</definedName>)"
        R"(<definedName name="Quoted">'Sheet1'!#REF!</definedName>)"
        R"(<definedName name="Kept">Sheet1!$A$2</definedName></definedNames>)");
    const ExcelDocument document = openedDocument(parts);

    struct Case {
        const char *edit;
        std::function<void(ExcelDocument &)> apply;
        const char *kept;
        // Where the formula of B2 went, and what it reads there.
        std::int64_t row;
        std::int64_t column;
        const char *formula;
    };
    // B2 holds the formula and refers to A2. Inserting a row at 1 moves them to B3 and A3,
    // deleting row 1 to B1 and A1, and inserting a column at 1 to C2 and B2, which is row 2,
    // column 3.
    const Case cases[] = {
        {"insert rows", [](ExcelDocument &d) { d.insertRows(0, 1, 1); }, "Sheet1!$A$3", 3, 2,
         "=SUM(Sheet1!#REF!,A3)"},
        {"delete rows", [](ExcelDocument &d) { d.deleteRows(0, 1, 1); }, "Sheet1!$A$1", 1, 2,
         "=SUM(Sheet1!#REF!,A1)"},
        {"insert columns", [](ExcelDocument &d) { d.insertColumns(0, 1, 1); }, "Sheet1!$B$2", 2, 3,
         "=SUM(Sheet1!#REF!,B2)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.edit);
        ExcelDocument edited = document;
        // Stops the test if the edit throws, since the checks below would otherwise read a
        // document that was never changed.
        ASSERT_NO_THROW(c.apply(edited));
        const std::string workbook = partText(edited, "xl/workbook.xml");
        // The angle brackets tie the match to the whole text of the element, so a longer formula
        // that merely contains the reference does not pass.
        EXPECT_NE(workbook.find(">Sheet1!#REF!<"), std::string::npos) << workbook;
        EXPECT_NE(workbook.find(">'Sheet1'!#REF!<"), std::string::npos) << workbook;
        EXPECT_NE(workbook.find(std::string(">") + c.kept + "<"), std::string::npos) << workbook;
        EXPECT_EQ(shownValue(edited.workbook().sheets[0], c.row, c.column), c.formula);
    }

    // The sheet is kept so that renaming it reaches these too.
    ExcelDocument renamed = document;
    renamed.applySheetEdit(SheetEdit::rename(0, "Input"));
    const std::string workbook = partText(renamed, "xl/workbook.xml");
    // The exclamation mark limits the search to references, so other uses of the word in the part
    // do not matter.
    EXPECT_EQ(workbook.find("Sheet1!"), std::string::npos) << workbook;
    EXPECT_NE(workbook.find(">Input!#REF!<"), std::string::npos) << workbook;
    // The deleted reference takes the new sheet name, while A2, which names no sheet, stays as it
    // was.
    EXPECT_EQ(shownValue(renamed.workbook().sheets[0], 2, 2), "=SUM(Input!#REF!,A2)");
}

// An edit rewrites package parts, so a document made from a model or from CSV text has to gain a
// package on its first edit without losing its cells.
TEST(AxisShift, DocumentsWithoutAPackageGetOneFirst) {
    zedaridev::Workbook workbook = zedaridev::Workbook::initDefault();
    workbook.modifySheet(
        0, [](zedaridev::Sheet &sheet) { sheet.setValue(CellValue::integer(7), 1, 1); });
    ExcelDocument fresh = ExcelDocument::initFromWorkbook(workbook);
    // Three columns inserted at column 1 carry the 7 from A1 to D1, column 4.
    fresh.insertColumns(0, 1, 3);
    EXPECT_EQ(fresh.workbook().sheets[0].value(1, 4), CellValue::integer(7));
    EXPECT_TRUE(detail::DocumentInternals::package(fresh).has_value());

    ExcelDocument csv = ExcelDocument::open(
        zedaridev::ByteBuffer::copyOf(std::string_view("a,b\n1,2\n")), "data.csv");
    // The new row 1 is empty, so the first line of the CSV is now row 2 and the second is row 3.
    // The 1 there is still text, as it was read, and the trip through a package must not turn it
    // into a number.
    csv.insertRows(0, 1, 1);
    EXPECT_FALSE(csv.workbook().sheets[0].value(1, 1));
    EXPECT_EQ(csv.workbook().sheets[0].value(2, 2), CellValue::text("b"));
    EXPECT_EQ(csv.workbook().sheets[0].value(3, 1), CellValue::text("1"));
}

} // namespace
} // namespace excelengine
