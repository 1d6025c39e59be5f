// The worksheet lists, row attributes and column definitions that follow a cell move.
#include "ExcelEngine/document/CellMoveLists.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/xml/PreservingXML.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace excelengine {
namespace {

// The text goes into a buffer of its own first. Callers pass temporaries, such as the joined
// string in rowsMoved, which end with the call, while the returned tree is still read and edited
// afterwards.
PreservingXML listsTree(const std::string &text) {
    return PreservingXML(zedaridev::ByteBuffer::copyOf(std::string_view(text)));
}

// Drops the items whose "ref" or "sqref" is listed, recording every "ref" or "sqref" it is
// asked about in order.
struct DropListed {
    // Compared with the attribute text as written, so an item with ref "$A$1" would not match an
    // entry "A1".
    std::set<std::string> dropped;
    // Grows over successive filter calls that share one DropListed, so a test can check the order
    // across several passes.
    std::vector<std::string> asked;

    // True keeps the item and false drops it. The returned function holds a pointer to this
    // object, so the DropListed has to stay alive and in place while the decision is in use.
    ItemDecision decision() {
        return [this](XMLPiece &item) {
            const std::string key =
                item.attribute("ref").value_or(item.attribute("sqref").value_or(""));
            asked.push_back(key);
            return !dropped.contains(key);
        };
    }
};

// `decide` comes by reference so that the caller can read `asked` afterwards. The result is the
// whole tree, with XML declaration and white space, which lets a test see changes outside the
// named list as well.
std::string filtered(const std::string &text, std::string_view name, DropListed &decide,
                     WorksheetFilter filter) {
    PreservingXML part = listsTree(text);
    filterWorksheetElement(part.root, name, decide.decision(), filter);
    return part.root.written();
}

// The filter drops refused items from the lists of the given name, sets an existing count to the
// number left and removes a list that ends up empty. Text and comments between items stay, so a
// dropped mergeCell in a surviving list leaves its indentation behind.
TEST(CellMoveLists, ListItemsAreFilteredAndCountsKeptTrue) {
    // Z1 is listed although the first call filters mergeCells. The hyperlink with that ref must
    // survive, which shows that the items of other lists are not asked about.
    DropListed decide{{"A1", "B1", "C1", "Z1"}, {}};
    // Of five merges A1 and B1 go, so count 5 becomes 3. The second mergeCells held C1 alone and
    // disappears with its tags, leaving the indentation and newline around it.
    EXPECT_EQ(filtered("<?xml version=\"1.0\"?>\n<worksheet>\n  <mergeCells count=\"5\">\n"
                       "    <mergeCell ref=\"A1\"/>\n    <mergeCell ref=\"A2\"/>\n"
                       "    <mergeCell ref=\"B1\"/><!-- n -->\n    <mergeCell ref=\"B2\"/>\n"
                       "    <mergeCell ref=\"B3\"/>\n  </mergeCells>\n  <sheetData/>\n"
                       "  <mergeCells>\n    <mergeCell ref=\"C1\"/>\n  </mergeCells>\n"
                       "  <hyperlinks><hyperlink ref=\"Z1\"/><hyperlink ref=\"Z2\"/></hyperlinks>\n"
                       "</worksheet>",
                       "mergeCells", decide, filterListElementItems),
              "<?xml version=\"1.0\"?>\n<worksheet>\n  <mergeCells count=\"3\">\n"
              "    \n    <mergeCell ref=\"A2\"/>\n"
              "    <!-- n -->\n    <mergeCell ref=\"B2\"/>\n"
              "    <mergeCell ref=\"B3\"/>\n  </mergeCells>\n  <sheetData/>\n"
              "  \n"
              "  <hyperlinks><hyperlink ref=\"Z1\"/><hyperlink ref=\"Z2\"/></hyperlinks>\n"
              "</worksheet>");
    // The later list first.
    EXPECT_EQ(decide.asked, (std::vector<std::string>{"C1", "A1", "A2", "B1", "B2", "B3"}));

    decide.asked.clear();
    // The list name matches behind the x: prefix. This list had no count, and it gets none even
    // though one of its two links is dropped.
    EXPECT_EQ(filtered(R"(<x:worksheet><x:hyperlinks><x:hyperlink ref="Z1"/>)"
                       R"(<x:hyperlink ref="Z2"/></x:hyperlinks></x:worksheet>)",
                       "hyperlinks", decide, filterListElementItems),
              R"(<x:worksheet><x:hyperlinks><x:hyperlink ref="Z2"/></x:hyperlinks></x:worksheet>)");
    // A count is corrected even when nothing was dropped.
    EXPECT_EQ(filtered(R"(<worksheet><mergeCells count="9"><mergeCell ref="A2"/></mergeCells>)"
                       R"(</worksheet>)",
                       "mergeCells", decide, filterListElementItems),
              R"(<worksheet><mergeCells count="1"><mergeCell ref="A2"/></mergeCells></worksheet>)");
}

// Unlike the list filter, this one finds items by their own name wherever they sit, also inside
// extLst, so each kind of rule takes a pass of its own. The dataValidations lists around them are
// adjusted along the way.
TEST(CellMoveLists, RuleElementsAreDecidedAtAnyDepth) {
    DropListed decide{{"A1", "B1", "C1", "D1"}, {}};
    // The lists cover the count cases. Three items less B1 give count 2. Count 7 over one kept
    // item stays 7, since nothing was dropped there. Directly under the worksheet, the list
    // emptied of C1 and the one that was empty from the start are removed. The x14 list inside
    // extLst stays as an empty element, its count going from 1 to 0.
    const std::string sheet =
        R"(<worksheet><sheetData><row r="1"><c r="A1"/></row></sheetData>)"
        R"(<conditionalFormatting sqref="A1"><cfRule/></conditionalFormatting>)"
        R"(<conditionalFormatting sqref="A2"/>)"
        R"(<dataValidations count="3"><dataValidation sqref="B1"/><dataValidation sqref="B2"/>)"
        R"(<dataValidation sqref="B3"/></dataValidations>)"
        R"(<dataValidations count="7"><dataValidation sqref="E1"/></dataValidations>)"
        R"(<dataValidations><dataValidation sqref="C1"/></dataValidations>)"
        R"(<dataValidations count="0"/>)"
        R"(<extLst><ext><x14:dataValidations count="1"><x14:dataValidation sqref="D1">)"
        R"(<x14:dataValidation sqref="A1"/></x14:dataValidation></x14:dataValidations>)"
        R"(<x14:conditionalFormatting sqref="A1"/></ext></extLst></worksheet>)";
    PreservingXML part = listsTree(sheet);
    // Both passes share one recorder. This one asks about A1, A2 and the A1 inside extLst, and the
    // validations follow in document order. The cell with r="A1" has another element name and is
    // not asked about.
    filterWorksheetElement(part.root, "conditionalFormatting", decide.decision(),
                           filterRuleElements);
    filterWorksheetElement(part.root, "dataValidation", decide.decision(), filterRuleElements);
    EXPECT_EQ(part.root.written(),
              R"(<worksheet><sheetData><row r="1"><c r="A1"/></row></sheetData>)"
              R"(<conditionalFormatting sqref="A2"/>)"
              R"(<dataValidations count="2"><dataValidation sqref="B2"/>)"
              R"(<dataValidation sqref="B3"/></dataValidations>)"
              R"(<dataValidations count="7"><dataValidation sqref="E1"/></dataValidations>)"
              R"(<extLst><ext><x14:dataValidations count="0"></x14:dataValidations>)"
              R"(</ext></extLst></worksheet>)");
    // The nested validation is never asked about: its parent is decided whole.
    EXPECT_EQ(decide.asked,
              (std::vector<std::string>{"A1", "A2", "A1", "B1", "B2", "B3", "E1", "C1", "D1"}));
    // Without a drop, a list without count gets none.
    PreservingXML kept = listsTree(R"(<worksheet><dataValidations><dataValidation sqref="Q1"/>)"
                                   R"(</dataValidations></worksheet>)");
    filterWorksheetElement(kept.root, "dataValidation", decide.decision(), filterRuleElements);
    EXPECT_EQ(kept.root.written(), R"(<worksheet><dataValidations><dataValidation sqref="Q1"/>)"
                                   R"(</dataValidations></worksheet>)");
}

// The worksheet has to be a top-level element with exactly that name. In the first text it is
// nested in a chartsheet; in the second the word stands in a comment and as the start of a longer
// element name.
TEST(CellMoveLists, APartWithoutWorksheetElementIsRefused) {
    for (const std::string text : {"<chartsheet><worksheet/></chartsheet>",
                                   "<?xml version=\"1.0\"?><!-- worksheet --><worksheets/>"}) {
        PreservingXML part = listsTree(text);
        DropListed decide;
        try {
            filterWorksheetElement(part.root, "mergeCells", decide.decision(),
                                   filterListElementItems);
            // Reached when nothing was thrown. FAIL returns from the test function, so the checks
            // below and the remaining text are skipped.
            FAIL() << text;
        } catch (const ExcelError &error) {
            EXPECT_EQ(error, ExcelError::invalidPackage("The worksheet element is missing."));
        }
        // The general edit function has the same precondition, even for a callback that changes
        // nothing.
        EXPECT_THROW(editWorksheetElement(part.root, [](XMLPiece &) {}), ExcelError);
        // Both refusals come before any edit, so the part still writes back exactly the text it
        // was read from.
        EXPECT_EQ(part.root.written(), text);
    }
}

// The new list goes in front of the first child that belongs after merged cells, not simply behind
// sheetData: the unknown foo is passed over, while phoneticPr or conditionalFormatting marks the
// place. Without such a child the list goes last.
TEST(CellMoveLists, MergedRangesAreAppendedInSchemaPlace) {
    // D4:E5 stands before A1 here and in the results: ranges are appended in the order given,
    // without sorting.
    const std::vector<std::string> ranges = {"D4:E5", "A1"};
    // New elements take the worksheet's prefix, and a self-closed worksheet is opened to hold
    // them. An existing list is extended rather than replaced: count 1 plus two ranges gives 3,
    // with Z1 still first.
    const std::pair<std::string, std::string> cases[] = {
        {"<worksheet>\n<sheetData/>\n<phoneticPr/>\n<conditionalFormatting/></worksheet>",
         "<worksheet>\n<sheetData/>\n<mergeCells count=\"2\"><mergeCell ref=\"D4:E5\">"
         "</mergeCell><mergeCell ref=\"A1\"></mergeCell></mergeCells><phoneticPr/>\n"
         "<conditionalFormatting/></worksheet>"},
        {"<worksheet><sheetData/><foo/><conditionalFormatting/></worksheet>",
         "<worksheet><sheetData/><foo/><mergeCells count=\"2\"><mergeCell ref=\"D4:E5\">"
         "</mergeCell><mergeCell ref=\"A1\"></mergeCell></mergeCells><conditionalFormatting/>"
         "</worksheet>"},
        {"<x:worksheet><x:sheetData/></x:worksheet>",
         "<x:worksheet><x:sheetData/><x:mergeCells count=\"2\"><x:mergeCell ref=\"D4:E5\">"
         "</x:mergeCell><x:mergeCell ref=\"A1\"></x:mergeCell></x:mergeCells></x:worksheet>"},
        {"<worksheet/>", "<worksheet><mergeCells count=\"2\"><mergeCell ref=\"D4:E5\"></mergeCell>"
                         "<mergeCell ref=\"A1\"></mergeCell></mergeCells></worksheet>"},
        {"<worksheet><mergeCells count=\"1\"><mergeCell ref=\"Z1\"/></mergeCells></worksheet>",
         "<worksheet><mergeCells count=\"3\"><mergeCell ref=\"Z1\"/><mergeCell ref=\"D4:E5\">"
         "</mergeCell><mergeCell ref=\"A1\"></mergeCell></mergeCells></worksheet>"},
    };
    for (const auto &[before, after] : cases) {
        PreservingXML part = listsTree(before);
        editWorksheetElement(part.root,
                             [&](XMLPiece &worksheet) { appendMergedRanges(worksheet, ranges); });
        EXPECT_EQ(part.root.written(), after) << before;
    }
}

// The returned numbers are child indexes at the time of the call. An insert shifts the children
// behind it, so an index obtained earlier goes stale: cols is at 2 at first and at 3 once sheetPr
// stands in front.
TEST(CellMoveLists, WorksheetChildrenAreFoundOrInsertedByName) {
    PreservingXML part =
        listsTree("<worksheet><dimension/><sheetData/><cols/><extLst/></worksheet>");
    XMLPiece worksheet = part.root.child(0);
    // An existing child is found by name even in an unusual place, here behind sheetData, and it
    // is not moved.
    EXPECT_EQ(findOrInsertWorksheetChild("cols", worksheet), 2U);
    EXPECT_EQ(findOrInsertWorksheetChild("sheetPr", worksheet), 0U);
    // After the sheetPr insert extLst is at 4. The new element belongs before it, so it takes 4
    // and pushes extLst to 5.
    EXPECT_EQ(findOrInsertWorksheetChild("drawingHF", worksheet), 4U);
    // A name without a known place goes last, behind extLst at 5, which gives 6.
    EXPECT_EQ(findOrInsertWorksheetChild("unheardOf", worksheet), 6U);
    EXPECT_EQ(worksheet.written(), "<worksheet><sheetPr></sheetPr><dimension/><sheetData/><cols/>"
                                   "<drawingHF></drawingHF><extLst/><unheardOf></unheardOf>"
                                   "</worksheet>");
}

// Whole rows `first` to `last` of one sheet moved by `offset`; the sheetData written back.
std::string rowsMoved(const std::string &rows, std::int64_t first, std::int64_t last,
                      std::int64_t offset) {
    PreservingXML part = listsTree("<sheetData>" + rows + "</sheetData>");
    // The same sheetData is passed as source and target, which makes this a move within one sheet.
    part.root.editFirst("sheetData", [&](XMLPiece &sheetData) {
        moveWholeRowAttributes(sheetData, sheetData, first, last, offset);
    });
    const std::string written = part.root.written();
    // Strips the wrapper again: "<sheetData>" has 11 characters and "</sheetData>" has 12,
    // together 23.
    return written.substr(11, written.size() - 23);
}

// Row formatting such as ht, hidden, s and outlineLevel travels, while cells, spans and
// x14ac:dyDescent stay with their row, so the cells have to be moved separately. The moved
// attributes come out in name order: thickTop before collapsed in the source becomes collapsed
// before thickTop.
TEST(CellMoveLists, RowAttributesTravelWithWholeRows) {
    struct Case {
        const char *what;
        std::string rows;
        // Row numbers count from 1 and `last` is included. Row r goes to r + offset, so rows 2 to
        // 3 with offset 8 fill 10 and 11.
        std::int64_t first, last, offset;
        std::string expected;
    };
    // A target row takes over the source row's state in full, even when that is no attributes at
    // all. The overlapping case needs the source rows read before the first write: done row by row
    // from the top, ht="2" would be carried from row 3 on into rows 4 and 5. A missing target row
    // is made when there is something to put on it, so row 22 does not appear while row 21 does.
    const Case cases[] = {
        {"rows 2 and 3 to 10 and 11",
         R"(<row r="2" spans="1:2" ht="30" customHeight="1" x14ac:dyDescent="0.2"><c r="A2"/></row>)"
         R"(<row r="3" hidden="1"/><row r="10" s="4" customFormat="1"/><row r="11" ht="9"/>)",
         2, 3, 8,
         R"(<row r="2" spans="1:2" x14ac:dyDescent="0.2"><c r="A2"/></row>)"
         R"(<row r="3"/><row r="10" customHeight="1" ht="30"/><row r="11" hidden="1"/>)"},
        {"a target row whose source row has none loses its own",
         R"(<row r="2"/><row r="5" ht="20" s="3" customFormat="1" hidden="1" thickBot="1"/>)", 2, 2,
         3, R"(<row r="2"/><row r="5"/>)"},
        {"a missing target row is made in order",
         R"(<row r="1"/><row r="2" ht="20" outlineLevel="1"/><row r="7"/><row r="9" s="1"/>)", 2, 2,
         6,
         R"(<row r="1"/><row r="2"/><row r="7"/><row r="8" ht="20" outlineLevel="1"></row>)"
         R"(<row r="9" s="1"/>)"},
        {"new rows go last, and a source without attributes makes none",
         R"(<row r="1" thickTop="1" collapsed="1"/><row r="2"/>)", 1, 2, 20,
         R"(<row r="1"/><row r="2"/><row r="21" collapsed="1" thickTop="1"></row>)"},
        {"values are written escaped", R"(<row r="1" s="&amp;&quot;"/>)", 1, 1, 1,
         R"(<row r="1"/><row r="2" s="&amp;&quot;"></row>)"},
        {"overlapping rows 2 to 4 to 3 to 5",
         R"(<row r="2" ht="2"/><row r="3" ht="3"/><row r="4" hidden="1"/><row r="5" s="5"/>)", 2, 4,
         1, R"(<row r="2"/><row r="3" ht="2"/><row r="4" ht="3"/><row r="5" hidden="1"/>)"},
        {"rows without a number stay alone",
         R"(<row ht="5"/><row r="x" ht="6"/><row r="1" ht="7"/>)", 1, 1, 1,
         R"(<row ht="5"/><row r="x" ht="6"/><row r="1"/><row r="2" ht="7"></row>)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rowsMoved(c.rows, c.first, c.last, c.offset), c.expected) << c.what;
}

TEST(CellMoveLists, RowAttributesMoveBetweenSheetsWithTheirPrefix) {
    PreservingXML source = listsTree(R"(<x:sheetData><x:row r="4" ht="12"/></x:sheetData>)");
    PreservingXML target = listsTree(R"(<x:sheetData/>)");
    XMLPiece sourceData = source.root.child(0);
    XMLPiece targetData = target.root.child(0);
    // Row 4 with offset -3 lands on row 1. The self-closed target has to be opened for the new
    // row, which gets the x: prefix; the source row stays in place and just loses its ht.
    moveWholeRowAttributes(sourceData, targetData, 4, 4, -3);
    EXPECT_EQ(sourceData.written(), R"(<x:sheetData><x:row r="4"/></x:sheetData>)");
    EXPECT_EQ(targetData.written(), R"(<x:sheetData><x:row r="1" ht="12"></x:row></x:sheetData>)");
}

// Whole columns `first` to `last` moved by `offset` on one sheet, or from the first sheet to
// the second; each sheet written back.
std::vector<std::string> columnsMoved(const std::vector<std::string> &sheets, std::int64_t first,
                                      std::int64_t last, std::int64_t offset) {
    std::vector<PreservingXML> parts;
    for (const std::string &sheet : sheets)
        parts.push_back(listsTree(sheet));
    // With one sheet, front and back are the same part, so source and target are one tree; with
    // two they differ. At least one sheet is needed. The parts are complete by now, since a later
    // push_back could relocate the roots passed here.
    moveWholeColumnDefinitions(parts.front().root, parts.back().root, first, last, offset);
    std::vector<std::string> written;
    for (const PreservingXML &part : parts)
        written.push_back(part.root.written());
    return written;
}

// Definitions are handled column by column: an element that spans several columns is split into
// one col for each, the moved ones leave the source, and the target columns take over exactly what
// the source columns had.
TEST(CellMoveLists, ColumnDefinitionsTravelWithWholeColumns) {
    struct Case {
        const char *what;
        std::vector<std::string> sheets;
        std::int64_t first, last, offset;
        std::vector<std::string> expected;
    };
    // Columns 2 and 3 with offset 4 replace the old definition of 6 to 7. Column 6 has no
    // definition, so moving it by -3 takes column 3 out of 1 to 5 and leaves 1, 2, 4 and 5. A cols
    // element that ends up empty is removed; a missing one is made in front of sheetData when
    // there is a definition to hold.
    const Case cases[] = {
        {"B and C to F and G",
         {R"(<worksheet><cols><col min="2" max="2" width="20" customWidth="1"/>)"
          R"(<col min="3" max="3" width="30"/><col min="6" max="7" width="9" style="2"/></cols>)"
          R"(<sheetData/></worksheet>)"},
         2,
         3,
         4,
         {R"(<worksheet><cols><col min="6" max="6" width="20" customWidth="1"/>)"
          R"(<col min="7" max="7" width="30"/></cols><sheetData/></worksheet>)"}},
        {"a source column without a definition clears the target's",
         {R"(<worksheet><cols><col min="1" max="5" width="4" hidden="1"/></cols></worksheet>)"},
         6,
         6,
         -3,
         {R"(<worksheet><cols><col min="1" max="1" width="4" hidden="1"/>)"
          R"(<col min="2" max="2" width="4" hidden="1"/><col min="4" max="4" width="4" hidden="1"/>)"
          R"(<col min="5" max="5" width="4" hidden="1"/></cols></worksheet>)"}},
        {"to another sheet, the emptied source losing cols",
         {"<worksheet>\n<cols><col min=\"2\" max=\"2\" width=\"20\"/></cols>\n<sheetData/>"
          "</worksheet>",
          R"(<x:worksheet><x:sheetFormatPr/><x:sheetData/></x:worksheet>)"},
         2,
         2,
         0,
         {"<worksheet>\n\n<sheetData/></worksheet>",
          R"(<x:worksheet><x:sheetFormatPr/><x:cols><col min="2" max="2" width="20"/>)"
          R"(</x:cols><x:sheetData/></x:worksheet>)"}},
        {"one col for 1 to 5 becomes five though the move is elsewhere",
         {R"(<worksheet><cols><col min="1" max="5" width="4" style="1"/></cols></worksheet>)"},
         7,
         7,
         1,
         {R"(<worksheet><cols><col min="1" max="1" width="4" style="1"/>)"
          R"(<col min="2" max="2" width="4" style="1"/><col min="3" max="3" width="4" style="1"/>)"
          R"(<col min="4" max="4" width="4" style="1"/><col min="5" max="5" width="4" style="1"/>)"
          R"(</cols></worksheet>)"}},
        {"a sheet without definitions gains none",
         {R"(<worksheet><sheetData/></worksheet>)"},
         2,
         3,
         1,
         {R"(<worksheet><sheetData/></worksheet>)"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(columnsMoved(c.sheets, c.first, c.last, c.offset), c.expected) << c.what;
}

// Bounds have to be whole numbers with 1 <= min <= max <= 16384, the number of columns in a sheet.
// The strings break this by a zero, a value past the limit, a reversed pair, a missing bound, a
// fraction and an empty value.
TEST(CellMoveLists, InvalidColumnBoundsAreRefusedWhereverTheyAre) {
    const char *const cols[] = {
        R"(<col min="0" max="1"/>)", R"(<col min="1" max="16385"/>)",
        R"(<col min="3" max="2"/>)", R"(<col max="2"/>)",
        R"(<col min="1"/>)",         R"(<col min="1.5" max="2"/>)",
        R"(<col min="" max="2"/>)",
    };
    for (const char *col : cols) {
        // The broken col follows a valid one, and the move takes column 2 alone. A definition such
        // as 3 to 2 is therefore refused although the move does not touch it.
        const std::string sheet = std::string("<worksheet><cols><col min=\"2\" max=\"2\"/>") + col
                                  + "</cols></worksheet>";
        try {
            columnsMoved({sheet}, 2, 2, 10);
            // ADD_FAILURE does not leave the test, so the remaining strings are still tried.
            ADD_FAILURE() << col;
        } catch (const ExcelError &error) {
            EXPECT_EQ(error, ExcelError::invalidPackage("Invalid column dimensions.")) << col;
        }
    }
    // The target sheet is read after the source was written.
    EXPECT_THROW(
        columnsMoved({"<worksheet/>", "<worksheet><cols><col/></cols></worksheet>"}, 1, 1, 0),
        ExcelError);
    // A target without a worksheet element is refused too, even though the source sheet is valid.
    EXPECT_THROW(
        columnsMoved({"<worksheet><cols><col min=\"1\" max=\"1\"/></cols></worksheet>", "<sheet/>"},
                     1, 1, 0),
        ExcelError);
}

// Splitting turns the one element into 16384. Columns 2 and 3 then move to 6 and 7, where they
// replace the definitions already there, so two fewer remain.
TEST(CellMoveLists, AWholeWidthDefinitionExplodesIntoOnePerColumn) {
    std::vector<std::string> written =
        columnsMoved({R"(<worksheet><cols><col min="1" max="16384" width="3"/></cols>)"
                      R"(<sheetData/></worksheet>)"},
                     2, 3, 4);
    PreservingXML part = listsTree(written.front());
    const std::vector<XMLPiece> cols = elementsNamed(part, "col");
    // This has to stop the test on a mismatch, because the next lines index into the vector.
    ASSERT_EQ(cols.size(), 16384U - 2U);
    EXPECT_EQ(cols[0].written(), R"(<col min="1" max="1" width="3"/>)");
    // The second entry is column 4, since 2 and 3 have been vacated.
    EXPECT_EQ(cols[1].written(), R"(<col min="4" max="4" width="3"/>)");
    EXPECT_EQ(cols.back().written(), R"(<col min="16384" max="16384" width="3"/>)");
}

} // namespace
} // namespace excelengine
