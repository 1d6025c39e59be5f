// The steps of a cell move over worksheet, workbook, chart and table XML.
#include "ExcelEngine/document/CellMoveElements.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/codec/SheetError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace excelengine {
namespace {

using zedaridev::CellRange;
using zedaridev::CellRef;

PreservingXML parsedXML(const std::string &text, const ChildKeying *keying = nullptr) {
    // The keying is passed by pointer so that a test can parse the same text with and without it
    // and expect the same result from both.
    const auto bytes = zedaridev::ByteBuffer::copyOf(std::string_view(text));
    return keying ? PreservingXML(bytes, *keying) : PreservingXML(bytes);
}

CellMove cellMove(std::string_view block, std::int64_t rows, std::int64_t columns,
                  std::string targetSheet = "Sheet1") {
    // Rows and columns are the distance of the shift, not the target address: A1:B2 with 3 and 3
    // lands on D4:E5. The block text must parse, because the result is dereferenced unchecked.
    return {"Sheet1", *CellRange::parse(block), std::move(targetSheet), rows, columns};
}

// Runs the cell steps of a move on the worksheets in the order the move runs them: the block
// leaves the source, the target area is cleared, every other formula follows, the block lands.
std::vector<std::string> movedSheets(const std::vector<std::string> &sheets, const CellMove &move,
                                     const std::vector<std::string> &names,
                                     const ChildKeying *keying) {
    // One tree per sheet, in the order of the names, so that an index found by name also picks the
    // tree.
    std::vector<PreservingXML> trees;
    for (const std::string &sheet : sheets)
        trees.push_back(
            parsedXML("<worksheet><sheetData>" + sheet + "</sheetData></worksheet>", keying));
    // A name that is not in the list yields the list's size, which is no valid tree index, so both
    // sheets of the move must be among the names.
    const auto indexOf = [&](const std::string &name) {
        return static_cast<std::size_t>(std::find(names.begin(), names.end(), name)
                                        - names.begin());
    };
    // Carries the cells from the taking step to the placing step, while they belong to no tree.
    MovedCells moved;
    // Taking comes first so that a target overlapping the block does not clear cells that still
    // have to move. The placing step is not given the move, so the cells must be readdressed and
    // their formulas rewritten by now.
    trees[indexOf(move.sourceSheet)].root.editFirst(
        "sheetData", [&](XMLPiece &sheetData) { takeMovedCells(sheetData, move, moved); });
    trees[indexOf(move.targetSheet)].root.editFirst(
        "sheetData", [&](XMLPiece &sheetData) { clearTargetCells(sheetData, move.target()); });
    // Runs while the block is out of the trees, so the formulas that moved are not shifted a
    // second time.
    for (std::size_t i = 0; i < trees.size(); ++i)
        editAllMoveFormulas(trees[i].root, names[i], move);
    trees[indexOf(move.targetSheet)].root.editFirst(
        "sheetData", [&](XMLPiece &sheetData) { placeMovedCells(sheetData, moved); });
    // Placing must use up what was taken; a cell left over would have been lost from the sheet.
    EXPECT_TRUE(moved.empty());
    std::vector<std::string> written;
    for (const PreservingXML &tree : trees) {
        std::string text;
        // Only the rows are joined, so the expected texts can leave out the worksheet and
        // sheetData wrappers.
        for (const XMLPiece &row : tree.root.firstElement("sheetData")->children())
            text += row.written();
        written.push_back(std::move(text));
    }
    return written;
}

TEST(CellMoveSteps, CarryCellsWholeAndRewriteFormulasThatFollow) {
    // The cells show what is carried whole: A1 keeps its style and type, and A2 keeps its cached 5
    // because Z9 lies outside the block and its formula does not change. C1 reads E5, which is
    // overwritten, and becomes #REF!. The cell without an address stays in row 2. The spans
    // attributes disappear from the rows that lose or gain cells.
    const std::string sheet1 =
        R"(<row r="1" spans="1:3"><c r="A1" s="2" t="n"><v>7</v></c>)"
        R"(<c r="B1"><f>A1*2</f><v>14</v></c><c r="C1"><f>E5</f><v>0</v></c></row>)"
        R"(<row r="2" spans="1:3"><c r="A2" s="1"><f>Z9&amp;"&lt;"</f><v>5</v></c><c><v>1</v></c>)"
        R"(<c r="C2" t="s"><v>3</v></c></row>)"
        R"(<row r="4" spans="4:5"><c r="D4"><v>8</v></c><c r="F4"><v>9</v></c></row>)";
    // The qualified B1 means the block's cell and follows to E4, while the bare B1 means Sheet2's
    // own cell and stays.
    const std::string sheet2 = R"(<row r="1"><c r="A1"><f>Sheet1!B1+B1</f><v>1</v></c></row>)";
    const std::vector<std::string> names = {"Sheet1", "Sheet2"};
    // A1:B2 of Sheet1 to D4 of the same sheet; the target D4:E5 holds D4 already.
    const std::vector<std::string> expected = {
        R"(<row r="1"><c r="C1"><f>#REF!</f></c></row>)"
        R"(<row r="2"><c><v>1</v></c><c r="C2" t="s"><v>3</v></c></row>)"
        R"(<row r="4"><c r="D4" s="2" t="n"><v>7</v></c><c r="E4"><f>D4*2</f></c>)"
        R"(<c r="F4"><v>9</v></c></row>)"
        R"(<row r="5"><c r="D5" s="1"><f>Z9&amp;"&lt;"</f><v>5</v></c></row>)",
        R"(<row r="1"><c r="A1"><f>Sheet1!E4+B1</f></c></row>)"};
    // The same expectation is checked with rows looked up by key and with rows walked one after
    // another, as both ways have to agree.
    for (const ChildKeying *keying :
         {static_cast<const ChildKeying *>(nullptr), &worksheetKeying()}) {
        SCOPED_TRACE(keying ? "keyed rows" : "rows walked");
        EXPECT_EQ(movedSheets({sheet1, sheet2}, cellMove("A1:B2", 3, 3), names, keying), expected);
    }
}

TEST(CellMoveSteps, CarryCellsToAnotherSheet) {
    // B2 moves to D4 of Sheet2 alone. Its references A1 and B3 stay behind on Sheet1 and so must
    // gain that sheet's name, and C2, which read it, must gain Sheet2.
    const std::string sheet1 = R"(<row r="2"><c r="B2"><f>A1+B3</f><v>1</v></c>)"
                               R"(<c r="C2"><f>B2</f><v>1</v></c></row>)";
    // D4 is the cell that gets overwritten, so F4, which reads the old D4, ends as #REF! instead
    // of silently reading the newcomer.
    const std::string sheet2 = R"(<row r="4"><c r="D4"><v>5</v></c><c r="F4"><f>D4</f></c></row>)";
    const std::vector<std::string> expected = {
        R"(<row r="2"><c r="C2"><f>Sheet2!D4</f></c></row>)",
        R"(<row r="4"><c r="D4"><f>Sheet1!A1+Sheet1!B3</f></c><c r="F4"><f>#REF!</f></c></row>)"};
    EXPECT_EQ(movedSheets({sheet1, sheet2}, cellMove("B2", 2, 2, "Sheet2"), {"Sheet1", "Sheet2"},
                          &worksheetKeying()),
              expected);
}

// Of two cells that read as one address the reader keeps the later, and so does the move;
// cells land ordered by column in rows ordered by number, whatever order they were taken in.
TEST(CellMoveSteps, LandTheLaterOfTwoCellsAtOneAddressInOrder) {
    // The shift is four rows and one column, so A1:B2 lands on B5:C6. Row 1 lists B1 twice and out
    // of order: the 3 wins over the 1 and lands in C5, after the 2 in B5. Row 6 exists already and
    // takes B6 behind its A6, while row 5 has to be created. The emptied rows 1 and 2 stay as
    // empty elements.
    const std::string sheet = R"(<row r="1"><c r="B1"><v>1</v></c><c r="A1"><v>2</v></c>)"
                              R"(<c r="B1"><v>3</v></c></row><row r="2"><c r="A2"><v>4</v></c>)"
                              R"(</row><row r="6"><c r="A6"><v>5</v></c></row>)";
    const std::vector<std::string> expected = {
        R"(<row r="1"></row><row r="2"></row>)"
        R"(<row r="5"><c r="B5"><v>2</v></c><c r="C5"><v>3</v></c></row>)"
        R"(<row r="6"><c r="A6"><v>5</v></c><c r="B6"><v>4</v></c></row>)"};
    for (const ChildKeying *keying :
         {static_cast<const ChildKeying *>(nullptr), &worksheetKeying()}) {
        SCOPED_TRACE(keying ? "keyed rows" : "rows walked");
        EXPECT_EQ(movedSheets({sheet}, cellMove("A1:B2", 4, 1), {"Sheet1"}, keying), expected);
    }
}

TEST(CellMoveSteps, LeaveUntouchedSheetsShared) {
    PreservingXML tree = parsedXML(R"(<worksheet><sheetData><row r="1"><c r="A1"><f>Z1</f>)"
                                   R"(<v>1</v></c></row></sheetData></worksheet>)",
                                   &worksheetKeying());
    // Taken before the call as the state to compare with. The formula Z1 touches neither the block
    // nor the target, so the call must leave the tree as the very same piece.
    const XMLPiece before = tree.root;
    editAllMoveFormulas(tree.root, "Sheet1", cellMove("B2:C3", 3, 3));
    EXPECT_TRUE(tree.root.identity(before));
}

TEST(MoveFormulaElement, MovesMultiCellRangesAndDataTableInputs) {
    struct Case {
        const char *name;
        const char *formula;
        CellMove move;
        const char *host;
        const char *expected; // or the refusal
    };
    // Shifts B2:C3 by one row to B3:C4, so block and target overlap in row 3.
    const CellMove downOne = cellMove("B2:C3", 1, 0);
    // Puts the target at E5:F6, clear of the block, for the cases where an input cell is
    // overwritten.
    const CellMove toE5 = cellMove("B2:C3", 3, 3);
    // An array range follows when the whole of it lies in the block, and is written without its
    // dollar signs; B2:C4 reaches one row further and stays as it is. Data-table inputs follow one
    // by one, C3 to C4 while A1 stays. An input that lies in the target refuses, and the sentence
    // quotes it as written, dollar signs included. On Sheet2 the same E5 is another cell, so
    // nothing happens.
    const std::vector<Case> cases = {
        {"array in block", R"(<f t="array" ref="$B$2:$C$3">B2:C3*2</f>)", downOne, "Sheet1",
         R"(<f t="array" ref="B3:C4">B3:C4*2</f>)"},
        {"empty array formula", R"(<f t="array" ref="B2:C3"/>)", downOne, "Sheet1",
         R"(<f t="array" ref="B3:C4"/>)"},
        {"array on another sheet", R"(<f t="array" ref="B2:C3">1</f>)", downOne, "Sheet2",
         R"(<f t="array" ref="B2:C3">1</f>)"},
        {"array wider than block", R"(<f t="array" ref="B2:C4">1</f>)", downOne, "Sheet1",
         R"(<f t="array" ref="B2:C4">1</f>)"},
        {"data table input in block", R"(<f t="dataTable" ref="B2:C3" r1="C3" r2="A1"/>)", downOne,
         "Sheet1", R"(<f t="dataTable" ref="B3:C4" r1="C4" r2="A1"/>)"},
        {"input in target area", R"(<f t="dataTable" ref="A1:A2" r1="E5"/>)", toE5, "Sheet1",
         "Moving cells would split the array or data-table formula at E5."},
        {"second input in target area", R"(<f r1="A1" r2="$F$6"/>)", toE5, "Sheet1",
         "Moving cells would split the array or data-table formula at $F$6."},
        {"input read on its own sheet", R"(<f t="dataTable" ref="A1:A2" r1="E5"/>)", toE5, "Sheet2",
         R"(<f t="dataTable" ref="A1:A2" r1="E5"/>)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreservingXML tree = parsedXML(c.formula);
        // Both outcomes share one expected text. If a refusal fails to come, the written XML is
        // compared with the sentence and the case fails; an unexpected refusal fails the other way
        // round.
        try {
            tree.root.editFirst("f", [&](XMLPiece &formula) {
                // The same sheet is passed twice, so these cases cover formulas that stay on their
                // sheet, not ones that change sheets.
                moveFormulaElement(formula, c.host, c.host, c.move);
            });
            EXPECT_EQ(tree.root.written(), c.expected);
        } catch (const ExcelError &error) {
            EXPECT_EQ(error.kind(), ExcelError::Kind::unsafeEdit);
            EXPECT_EQ(error.description(), c.expected);
        }
    }
}

TEST(MoveFormulaElement, RefusesTextTheParserRejects) {
    // The unclosed call cannot be parsed, and the parser's own SheetError comes through instead of
    // an ExcelError with a sentence.
    PreservingXML tree = parsedXML("<f>SUM(</f>");
    EXPECT_THROW(tree.root.editFirst("f",
                                     [](XMLPiece &formula) {
                                         moveFormulaElement(formula, "Sheet1", "Sheet1",
                                                            cellMove("A1", 1, 0));
                                     }),
                 zedaridev::SheetError);
}

TEST(MoveDefinedNames, MovesChangedNamesAndKeepsTheRestByteForByte) {
    // localSheetId counts sheets from 0 and tells which sheet a bare reference means: 0 is Sheet1,
    // so $B$2 follows, and 1 is Sheet2, so it stays. The id 7 matches none of the three sheets, so
    // there the bare reference stays while the qualified one still moves. Empty has no text to
    // parse, and the escaped ampersands must come back as they were.
    const std::string names =
        R"(<workbook><definedNames>)"
        R"(<definedName name="Block" hidden="1" comment="a &amp; b">Sheet1!$B$2:$C$3</definedName>)"
        R"(<definedName name="Local" localSheetId="0">$B$2</definedName>)"
        R"(<definedName name="OtherLocal" localSheetId="1">$B$2</definedName>)"
        R"(<definedName name="Far" localSheetId="7">$B$2+Sheet1!B2</definedName>)"
        R"(<definedName name="Empty"/>)"
        R"(<definedName name="Kept">"a&amp;b"&amp;Sheet1!A1</definedName>)"
        R"(</definedNames></workbook>)";
    PreservingXML tree = parsedXML(names);
    moveDefinedNames(tree.root, {"Sheet1", "Sheet2", "Sheet3"}, cellMove("B2:C3", 3, 3));
    EXPECT_EQ(
        tree.root.written(),
        R"(<workbook><definedNames>)"
        R"(<definedName name="Block" hidden="1" comment="a &amp; b">Sheet1!$E$5:$F$6</definedName>)"
        R"(<definedName name="Local" localSheetId="0">$E$5</definedName>)"
        R"(<definedName name="OtherLocal" localSheetId="1">$B$2</definedName>)"
        R"(<definedName name="Far" localSheetId="7">$B$2+Sheet1!E5</definedName>)"
        R"(<definedName name="Empty"/>)"
        R"(<definedName name="Kept">"a&amp;b"&amp;Sheet1!A1</definedName>)"
        R"(</definedNames></workbook>)");
}

TEST(MoveDefinedNames, RefusesANameTheParserRejects) {
    // The name does not refer to the block, but it cannot be read to know that.
    PreservingXML tree = parsedXML(R"(<workbook><definedNames><definedName name="A">)"
                                   R"(Sheet1!A1+</definedName></definedNames></workbook>)");
    // Even a plain move of one row has to stop here, as an unread name could hold a reference that
    // would be left pointing at the wrong cell.
    EXPECT_THROW(moveDefinedNames(tree.root, {"Sheet1"}, cellMove("B2", 1, 0)),
                 zedaridev::SheetError);
}

TEST(MoveCellFormulaElements, MovesQualifiedChartAndTableFormulas) {
    struct Case {
        const char *name;
        const char *part;
        // Null means that the part must come back unchanged, in which case the original text is
        // the expected one.
        const char *expected;
    };
    // The function is given no sheet for the part, so a bare B2 cannot be tied to the block. Sheet
    // names match without regard to case, and a rewritten reference takes the spelling of the
    // move: sheet1!B2 becomes Sheet1!E5. The title at B1 lies one row above the block and stays.
    const std::vector<Case> cases = {
        {"chart series",
         R"(<c:chartSpace><c:ser><c:tx><c:f>Sheet1!$B$1</c:f></c:tx>)"
         R"(<c:val><c:f>Sheet1!$B$2:$B$3</c:f></c:val></c:ser></c:chartSpace>)",
         R"(<c:chartSpace><c:ser><c:tx><c:f>Sheet1!$B$1</c:f></c:tx>)"
         R"(<c:val><c:f>Sheet1!$E$5:$E$6</c:f></c:val></c:ser></c:chartSpace>)"},
        {"table formulas",
         R"(<table><tableColumns><tableColumn><calculatedColumnFormula>sheet1!B2*2)"
         R"(</calculatedColumnFormula><totalsRowFormula>SUM(Sheet1!C2:C3)</totalsRowFormula>)"
         R"(</tableColumn></tableColumns></table>)",
         R"(<table><tableColumns><tableColumn><calculatedColumnFormula>Sheet1!E5*2)"
         R"(</calculatedColumnFormula><totalsRowFormula>SUM(Sheet1!F5:F6)</totalsRowFormula>)"
         R"(</tableColumn></tableColumns></table>)"},
        {"unqualified reference", R"(<c:chartSpace><c:f>B2</c:f></c:chartSpace>)", nullptr},
        {"nothing in the block",
         R"(<c:chartSpace><c:f>Sheet1!A1</c:f><c:v>1</c:v><c:f/>)"
         R"(</c:chartSpace>)",
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreservingXML tree = parsedXML(c.part);
        const XMLPiece before = tree.root;
        const bool changed = moveCellFormulaElements(tree.root, cellMove("B2:C3", 3, 3));
        // The return value tells whether anything was rewritten, so it must agree with the text.
        EXPECT_EQ(changed, c.expected != nullptr);
        EXPECT_EQ(tree.root.written(), c.expected ? c.expected : c.part);
        if (!c.expected) {
            // Equal text is not enough for an unchanged part; the root must still be the piece
            // that was copied before the call.
            EXPECT_TRUE(tree.root.identity(before));
        }
    }
}

TEST(CellMovePartPaths, ListTableAndChartPartsWithoutRelationships) {
    // The list mixes in what must be left out: a worksheet, files inside the _rels folders and a
    // name ending in upper-case XML.
    const std::vector<std::string> parts = {
        "xl/tables/table2.xml",           "xl/worksheets/sheet1.xml", "xl/tables/_rels/table1.xml",
        "xl/tables/table1.xml",           "xl/charts/chart1.xml",     "xl/tables/table3.XML",
        "xl/charts/_rels/chart1.xml.rels"};
    // The result keeps the order of the input, so table2 comes before table1 and is not sorted.
    EXPECT_EQ(tablePartPaths(parts),
              (std::vector<std::string>{"xl/tables/table2.xml", "xl/tables/table1.xml"}));
    EXPECT_EQ(chartPartPaths(parts), std::vector<std::string>{"xl/charts/chart1.xml"});
}

TEST(SharedFormulaGroupNeedsExpansion, ExpandsGroupsTheMoveReachesOnly) {
    struct Case {
        const char *name;
        // Each member's cell with its own formula text, as it would read if written out.
        std::map<CellRef, std::string> group;
        // The index of the sheet that holds the group, which decides what a bare reference in it
        // means.
        std::size_t sheet;
        bool expected;
    };
    // B2:C3 of Sheet1 (index 0) to E5 of Sheet2 (index 1); Sheet3 is index 2.
    const CellMove move{"Sheet1", *CellRange::parse("B2:C3"), "Sheet2", 3, 3};
    // CellRef takes the row first, and the target is E5:F6 of Sheet2, so the member at row 6,
    // column 6 is its last cell. A group is reached by where its members lie or by what they read.
    // The position counts only on the right sheet: B2 on Sheet2 is not in the block. One reading
    // member is enough, as Sheet1!C3 in the second cell shows.
    const std::vector<Case> cases = {
        {"member in block", {{CellRef(1, 1), "Z1"}, {CellRef(2, 2), "Z2"}}, 0, true},
        {"member in target area", {{CellRef(6, 6), "Z6"}}, 1, true},
        {"block cells on target sheet", {{CellRef(2, 2), "Z2"}}, 1, false},
        {"third sheet pointing elsewhere",
         {{CellRef(2, 2), "A1"}, {CellRef(3, 2), "A2"}},
         2,
         false},
        {"third sheet pointing into block",
         {{CellRef(1, 1), "A9"}, {CellRef(2, 1), "Sheet1!C3"}},
         2,
         true},
        {"source sheet pointing into block", {{CellRef(9, 1), "B2"}}, 0, true},
        {"target sheet pointing at overwritten cell", {{CellRef(9, 1), "E5"}}, 1, true},
    };
    const std::vector<std::string> names = {"Sheet1", "Sheet2", "Sheet3"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sharedFormulaGroupNeedsExpansion(c.group, c.sheet, 0, 1, move, names),
                  c.expected);
    }
    // The group lies on the third sheet, so its position cannot settle the answer and its text has
    // to be parsed, which fails.
    EXPECT_THROW(sharedFormulaGroupNeedsExpansion({{CellRef(1, 1), "1+"}}, 2, 0, 1, move, names),
                 zedaridev::SheetError);
}

TEST(ExpandSharedFormulasForMove, WritesOutOnlyTheGroupsTheMoveReaches) {
    // Group 0 has a member in the block B2:C3; group 1 lies clear of it and reads nothing of it.
    PreservingXML tree = parsedXML(
        R"(<worksheet><sheetData><row r="1"><c r="A1"><f t="shared" ref="A1:B1" si="1">Z1</f>)"
        R"(</c><c r="B1"><f t="shared" si="1"/></c></row>)"
        R"(<row r="2"><c r="A2"><f t="shared" ref="A2:B2" si="0">A1+1</f><v>1</v></c>)"
        R"(<c r="B2"><f t="shared" si="0"/><v>2</v></c></row></sheetData></worksheet>)",
        &worksheetKeying());
    // The three zeros name the same sheet as the one holding the formulas, the source and the
    // target. This step only writes the groups out; nothing is moved yet.
    expandSharedFormulasForMove(tree.root, 0, 0, 0, cellMove("B2:C3", 3, 3), {"Sheet1"});
    // B2 takes the text of A2 shifted by one column, so A1+1 becomes B1+1. The cached 1 and 2
    // stay, since writing a formula out does not change its result.
    EXPECT_EQ(
        tree.root.written(),
        R"(<worksheet><sheetData><row r="1"><c r="A1"><f t="shared" ref="A1:B1" si="1">Z1</f>)"
        R"(</c><c r="B1"><f t="shared" si="1"/></c></row>)"
        R"(<row r="2"><c r="A2"><f>A1+1</f><v>1</v></c>)"
        R"(<c r="B2"><f>B1+1</f><v>2</v></c></row></sheetData></worksheet>)");
}

TEST(AnchorMarkerCell, ReadsZeroBasedMarkers) {
    struct Case {
        const char *anchor;
        const char *marker;
        std::optional<CellRef> expected;
    };
    // Markers count from 0 and cells from 1, so column 4 and row 9 give row 10, column 5. Elements
    // are found with or without a prefix and in either order. The first col decides: its x is not
    // a number, and the valid one after it is not tried. A missing column or marker gives no cell.
    const std::vector<Case> cases = {
        {"<a><from><col>0</col><row>0</row></from></a>", "from", CellRef(1, 1)},
        {"<xdr:a><xdr:from><xdr:row>7</xdr:row><xdr:col>2</xdr:col></xdr:from>"
         "<xdr:to><xdr:col>4</xdr:col><xdr:row>9</xdr:row></xdr:to></xdr:a>",
         "to", CellRef(10, 5)},
        {"<a><from><row>0</row></from></a>", "from", std::nullopt},
        {"<a><from><col>x</col><col>1</col><row>0</row></from></a>", "from", std::nullopt},
        {"<a><to><col>1</col><row>0</row></to></a>", "from", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.anchor);
        EXPECT_EQ(anchorMarkerCell(c.marker, *parsedXML(c.anchor).root.firstElement("a")),
                  c.expected);
    }
}

} // namespace
} // namespace excelengine
