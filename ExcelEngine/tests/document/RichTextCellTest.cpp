// Rich-text cells: the runs rendered by the library's writer and grafted into the cell element,
// on top of the plain-text edit's checks and effects.
#include "ExcelEngine/document/RichTextCell.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/styles/Font.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "DocumentFixture.h"

namespace excelengine {
namespace {

using dovevadaz::testsupport::mainNamespace;
using zedaridev::CellValue;
using zedaridev::Font;
using zedaridev::TextRun;

// Starts from an empty one-sheet workbook and replaces the sheet's part, so the text under test
// goes in verbatim. What is passed as after follows the closing sheetData tag, which is where the
// file format wants elements such as sheetProtection and mergeCells. The dimension stays A1
// whatever cells are given.
ExcelDocument documentWithSheetData(const std::string &sheetData, const std::string &after = "") {
    testsupport::Parts parts = testsupport::workbookParts({""});
    parts[testsupport::sheetPath] = dovevadaz::testsupport::worksheetXML(
        R"(<dimension ref="A1"/><sheetData>)" + sheetData + "</sheetData>" + after);
    return testsupport::openedDocument(parts);
}

// Leaves the font unset when neither a size nor bold is asked for, so run("+1") is a run with no
// font at all rather than one with default font values. The test is for the presence of a size,
// not its value: run("b", 0.0) does carry a font, which the size-limit cases rely on.
TextRun run(std::string text, std::optional<double> size = std::nullopt, bool bold = false) {
    TextRun result;
    result.text = std::move(text);
    if (size || bold) {
        Font font;
        font.size = size;
        font.bold = bold;
        result.font = font;
    }
    return result;
}

// The stored c element of the cell, as a piece.
std::optional<XMLPiece> storedCell(const ExcelDocument &document, const std::string &reference) {
    // Parses the bytes now held in the package instead of asking the workbook model, so a test can
    // check the written markup separately from what the reader makes of it.
    const PreservingXML tree(
        detail::DocumentInternals::package(document)->read(testsupport::sheetPath));
    std::vector<XMLPiece> cells;
    // The match ignores a namespace prefix: the prefixed worksheet test finds its x:c element
    // through this same call.
    tree.root.collectElements("c", cells);
    for (const XMLPiece &cell : cells)
        if (cell.attribute("r") == reference)
            return cell;
    // Callers assert on the result before dereferencing it, since a cell missing from the sheet
    // ends up here.
    return std::nullopt;
}

// The local names of the element's element children, in order.
std::vector<std::string> childNames(const XMLPiece &element) {
    std::vector<std::string> names;
    // Pieces with an empty tag are not elements and are skipped. Prefixes are dropped, so x:is and
    // is would compare equal.
    for (const XMLPiece &child : element.children())
        if (!child.tag().empty())
            names.emplace_back(child.localName());
    return names;
}

// Joined, the runs of the first three cases read =1+1, TRUE and 1234, which could pass for a
// formula, a Boolean and a number. The value must still come back as rich text, with the run
// boundaries and fonts as given.
TEST(EditRichTextCell, RunsStayTextWhateverTheyReadAs) {
    struct Case {
        std::string_view name;
        std::vector<TextRun> runs;
    };
    const std::vector<Case> cases = {
        {"formula", {run("=1", 14, true), run("+1")}},
        {"Boolean", {run("TR", std::nullopt, true), run("UE")}},
        {"number", {run("12"), run("34", 9)}},
        {"leading apostrophe kept", {run("'quoted", std::nullopt, true)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // B2 begins as the number 7, so the edit also has to get rid of an old value; the check
        // that is remains the sole child covers that.
        ExcelDocument document =
            documentWithSheetData(R"(<row r="2"><c r="B2"><v>7</v></c></row>)");
        // The sheet index counts from 0, while row and column count from 1, so 0, 2, 2 is B2 on
        // the first sheet.
        document.editRichTextCell(0, 2, 2, c.runs);

        const std::optional<CellValue> value = document.workbook().sheets[0].value(2, 2);
        ASSERT_TRUE(value);
        ASSERT_EQ(value->kind(), CellValue::Kind::richText);
        const std::span<const TextRun> read = value->runs();
        // A fatal assertion, because the loop below indexes both lists by the same i.
        ASSERT_EQ(read.size(), c.runs.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].text, c.runs[i].text) << i;
            EXPECT_EQ(read[i].font.has_value(), c.runs[i].font.has_value()) << i;
            // The font presence check above is non-fatal, so a mismatch would carry on to here;
            // the guard keeps an empty optional from being dereferenced.
            if (read[i].font && c.runs[i].font) {
                EXPECT_EQ(read[i].font->bold, c.runs[i].font->bold) << i;
                EXPECT_EQ(read[i].font->size, c.runs[i].font->size) << i;
            }
        }

        const std::optional<XMLPiece> cell = storedCell(document, "B2");
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->attribute("t"), "inlineStr");
        EXPECT_EQ(childNames(*cell), std::vector<std::string>{"is"});
        const XMLPiece is = cell->child(0);
        EXPECT_EQ(is.attribute("xmlns"), mainNamespace);
        // The expected list is the name r repeated once per run: two runs give r, r. Merged runs
        // or extra children under is would fail it.
        EXPECT_EQ(childNames(is), std::vector<std::string>(c.runs.size(), "r"));
        EXPECT_TRUE(document.isChanged());
    }
}

TEST(EditRichTextCell, RefusesBadFontSizesAndLeavesTheDocumentUnchanged) {
    // One message covers both font sizes and number formats, so the whole sentence is expected
    // even though only sizes are tried here.
    const std::string sentence = "Font size must be between 0 and 409 points; number formats must "
                                 "be valid text of at most 255 characters.";
    struct Case {
        std::string_view name;
        std::vector<TextRun> runs;
        std::string expected;
    };
    // The range is open at 0 and closed at 409: 0 is refused and 409 accepted. In the first case
    // the bad size sits in the second run, so checking only the first would not do. NaN has its
    // own case because it compares false with both limits and would slip past a test for values
    // outside them.
    const std::vector<Case> cases = {
        {"size 0", {run("a"), run("b", 0.0)}, sentence},
        {"negative size", {run("a", -1.0)}, sentence},
        {"above 409", {run("a", 409.5)}, sentence},
        {"not a number", {run("a", std::numeric_limits<double>::quiet_NaN())}, sentence},
        {"409", {run("a", 409.0), run("b")}, "(no error)"},
        {"no font", {run("a"), run("b")}, "(no error)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The copy taken before the edit supplies the bytes to compare with afterwards.
        const ExcelDocument original = documentWithSheetData("");
        ExcelDocument document = original;
        EXPECT_EQ(
            testsupport::excelErrorSentence([&] { document.editRichTextCell(0, 1, 1, c.runs); },
                                            ExcelError::Kind::invalidInput),
            c.expected);
        // A refusal must leave no trace in three places: the changed flag, the stored sheet bytes
        // and the workbook model, where A1 still has no value.
        if (c.expected != "(no error)") {
            EXPECT_FALSE(document.isChanged());
            EXPECT_EQ(
                detail::DocumentInternals::package(document)->read(testsupport::sheetPath).view(),
                detail::DocumentInternals::package(original)->read(testsupport::sheetPath).view());
            EXPECT_FALSE(document.workbook().sheets[0].value(1, 1));
        }
    }
}

TEST(EditRichTextCell, LengthLimitCountsTheRunsAlone) {
    const std::string sentence =
        "Cell text contains invalid characters or exceeds Excel's 32,767-character limit.";
    const std::vector<std::pair<std::size_t, std::string>> cases = {
        {32'767, "(no error)"},
        {32'768, sentence},
    };
    for (const auto &[length, expected] : cases) {
        SCOPED_TRACE(length);
        ExcelDocument document = documentWithSheetData("");
        EXPECT_EQ(testsupport::excelErrorSentence(
                      [&] {
                          // The limit applies to the sum over the runs. For 32,767 the text is 1 +
                          // 32,766 characters and passes; for 32,768 it is 1 + 32,767, where
                          // neither run exceeds the limit alone but the total does. The first
                          // run's font shows that formatting markup is not counted.
                          document.editRichTextCell(
                              0, 1, 1, {run("x", 11, true), run(std::string(length - 1, 'y'))});
                      },
                      ExcelError::Kind::invalidInput),
                  expected);
        if (expected == "(no error)") {
            // The second run must come back at full length, 32,766 characters, not cut short.
            EXPECT_EQ(document.workbook().sheets[0].value(1, 1)->runs()[1].text.size(), length - 1);
        }
    }
}

// C3 starts as a shared string with an extLst child. The edit swaps v for is but keeps extLst, and
// is has to come before it because the file format fixes the order of a cell's children.
TEST(EditRichTextCell, KeepsOtherChildrenAndTakesWrapFromALineBreak) {
    ExcelDocument document = documentWithSheetData(
        R"(<row r="3"><c r="C3" t="s"><v>0</v><extLst><ext uri="{K}"/></extLst></c></row>)");
    document.editRichTextCell(0, 3, 3, {run("first\nsecond", 12)});
    const std::optional<XMLPiece> cell = storedCell(document, "C3");
    ASSERT_TRUE(cell);
    EXPECT_EQ(childNames(*cell), (std::vector<std::string>{"is", "extLst"}));
    EXPECT_EQ(cell->attribute("t"), "inlineStr");
    // No style was requested: wrapping follows from the line feed in the run's text.
    EXPECT_TRUE(document.workbook().sheets[0].style(3, 3).alignment.wrapsText);
    EXPECT_EQ(document.workbook().sheets[0].value(3, 3)->runs()[0].text, "first\nsecond");
}

// Replacing A1's formula with text leaves the chain entry pointing at a cell without a formula,
// which Excel can treat as damage, so the edit has to drop the chain part.
TEST(EditRichTextCell, RemovesTheCalculationChain) {
    testsupport::Parts parts =
        testsupport::workbookParts({R"(<row r="1"><c r="A1"><f>1+1</f><v>2</v></c></row>)"});
    parts["xl/calcChain.xml"] =
        "<calcChain xmlns=\"" + mainNamespace + "\"><c r=\"A1\" i=\"1\"/></calcChain>";
    // The relationship is spliced in just before the closing tag, so the opened package has a
    // chain that the workbook really links to.
    parts["xl/_rels/workbook.xml.rels"].insert(
        parts["xl/_rels/workbook.xml.rels"].find("</Relationships>"),
        "<Relationship Id=\"rIdChain\" Type=\"" + testsupport::officeRelationshipType
            + "calcChain\" Target=\"calcChain.xml\"/>");
    ExcelDocument document = testsupport::openedDocument(parts);
    document.editRichTextCell(0, 1, 1, {run("x", 11, true)});
    const std::vector<std::string> names =
        detail::DocumentInternals::package(document)->partNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "xl/calcChain.xml"), 0);
    EXPECT_EQ(document.workbook().sheets[0].value(1, 1)->kind(), CellValue::Kind::richText);
}

TEST(EditRichTextCell, ProtectedAndMergedCellsAreRefused) {
    struct Case {
        std::string_view name;
        std::string after;
        std::int64_t row, column;
        ExcelError::Kind kind;
        std::string sentence;
    };
    // Cells are locked by default, so sheetProtection alone is enough to lock A1, even with no
    // cell or style stored for it. Row 3, column 3 is C3, the far corner of B2:C3, and the message
    // must name B2 as the cell to edit instead.
    const std::vector<Case> cases = {
        {"locked cell on a protected sheet", R"(<sheetProtection sheet="1"/>)", 1, 1,
         ExcelError::Kind::protectedSheet, "A1 is locked on a protected sheet."},
        {"merged cell other than the top-left",
         R"(<mergeCells count="1"><mergeCell ref="B2:C3"/></mergeCells>)", 3, 3,
         ExcelError::Kind::unsafeEdit, "Edit the top-left cell B2 of the merged range."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ExcelDocument original = documentWithSheetData("", c.after);
        ExcelDocument document = original;
        EXPECT_EQ(testsupport::excelErrorSentence(
                      [&] { document.editRichTextCell(0, c.row, c.column, {run("a", 11, true)}); },
                      c.kind),
                  c.sentence);
        EXPECT_FALSE(document.isChanged());
        // Comparing bytes as well as the flag catches an edit that wrote something before it was
        // refused.
        EXPECT_EQ(
            detail::DocumentInternals::package(document)->read(testsupport::sheetPath).view(),
            detail::DocumentInternals::package(original)->read(testsupport::sheetPath).view());
    }
}

// This worksheet binds the main namespace only to the prefix x. An unprefixed is element would
// then belong to no namespace, so it has to declare the namespace itself, and its r children
// inherit it.
TEST(EditRichTextCell, PrefixedWorksheetGetsRunsInTheSpreadsheetNamespace) {
    testsupport::Parts parts = testsupport::workbookParts({""});
    parts[testsupport::sheetPath] =
        "<x:worksheet xmlns:x=\"" + mainNamespace
        + "\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\"><x:v>1</x:v></x:c>"
          "</x:row></x:sheetData></x:worksheet>";
    ExcelDocument document = testsupport::openedDocument(parts);
    document.editRichTextCell(0, 1, 1, {run("a", 11, true), run("b")});
    const std::optional<XMLPiece> cell = storedCell(document, "A1");
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->tag(), "x:c");
    EXPECT_EQ(cell->child(0).tag(), "is");
    EXPECT_EQ(cell->child(0).attribute("xmlns"), mainNamespace);
    // Reading both runs back through the model shows that the mix of prefixed and unprefixed
    // elements still resolves to one namespace.
    const std::optional<CellValue> value = document.workbook().sheets[0].value(1, 1);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->runs().size(), 2u);
}

// A scratch package holding only the given worksheet and shared-strings parts.
PreservingZIP scratchPackage(const std::string &sheetData, const std::string &sharedItems) {
    // There is no workbook, relationship or content-type part, so code reading this package can
    // rely on nothing but the two part names. Empty sharedItems still yields an sst element, just
    // without items.
    return PreservingZIP(dovevadaz::testsupport::storedPackage(
        {{"xl/worksheets/sheet1.xml",
          dovevadaz::testsupport::worksheetXML("<sheetData>" + sheetData + "</sheetData>")},
         {"xl/sharedStrings.xml",
          "<sst xmlns=\"" + mainNamespace + "\">" + sharedItems + "</sst>"}}));
}

TEST(RichContentOfScratchPackage, InlineAndSharedStringsGiveTheSameMarkup) {
    // The second run's leading space and its xml:space attribute are there to show that the markup
    // is carried over unaltered.
    const std::string runs =
        R"(<r><rPr><b/><sz val="11"/></rPr><t>a</t></r><r><t xml:space="preserve"> b</t></r>)";
    // The first cell has no r attribute and holds different text; it is a decoy that must be
    // passed over on the way to B2.
    const PreservingZIP inlinePackage = scratchPackage(
        R"(<row r="2"><c t="inlineStr"><is><t>no r</t></is></c><c r="B2" t="inlineStr"><is>)" + runs
            + "</is></c></row>",
        "");
    // Index 1 means the second si, as shared strings count from 0; taking the first would give
    // "other".
    const PreservingZIP sharedPackage =
        scratchPackage(R"(<row r="2"><c r="B2" t="s"><v>1</v></c></row>)",
                       "<si><t>other</t></si><si>" + runs + "</si>");
    // Both sources come out wrapped in is, so the si wrapper of the shared item is replaced. No
    // xmlns appears yet; that is added when the content is written into a cell.
    const std::string expected = "<is>" + runs + "</is>";
    EXPECT_EQ(richContentOfScratchPackage(inlinePackage, 2, 2).written(), expected);
    EXPECT_EQ(richContentOfScratchPackage(sharedPackage, 2, 2).written(), expected);

    PreservingXML cell(zedaridev::ByteBuffer::copyOf(
        std::string_view(R"(<c r="B2" s="4" t="s"><f>A1</f><v>1</v><extLst/></c>)")));
    const XMLPiece content = richContentOfScratchPackage(sharedPackage, 2, 2);
    ASSERT_TRUE(cell.root.editFirst(
        "c", [&](XMLPiece &element) { writeRichTextIntoCell(element, content); }));
    // The formula and old value are gone and t has changed from s to inlineStr, while the style
    // s="4" and extLst survive. The new is takes the place ahead of extLst.
    EXPECT_EQ(cell.root.written(), R"(<c r="B2" s="4" t="inlineStr"><is xmlns=")" + mainNamespace
                                       + "\">" + runs + "</is><extLst/></c>");
}

TEST(RichContentOfScratchPackage, MissingContentIsRefused) {
    // The package holds a single shared item, so index 0 is valid. The first four cases use it,
    // which leaves the missing or wrong attribute or reference as the sole reason to refuse; index
    // 1 is the first one past the end.
    const std::vector<std::pair<std::string_view, std::string>> cases = {
        {"no cell", R"(<row r="2"><c r="C2" t="s"><v>0</v></c></row>)"},
        {"cell without r", R"(<row r="2"><c t="s"><v>0</v></c></row>)"},
        {"no t", R"(<row r="2"><c r="B2"><v>0</v></c></row>)"},
        {"t other than s", R"(<row r="2"><c r="B2" t="str"><v>0</v></c></row>)"},
        {"no v", R"(<row r="2"><c r="B2" t="s"/></row>)"},
        {"v not an integer", R"(<row r="2"><c r="B2" t="s"><v>0.5</v></c></row>)"},
        {"index past the items", R"(<row r="2"><c r="B2" t="s"><v>1</v></c></row>)"},
        {"negative index", R"(<row r="2"><c r="B2" t="s"><v>-1</v></c></row>)"},
    };
    for (const auto &[name, sheetData] : cases) {
        SCOPED_TRACE(name);
        const PreservingZIP scratch = scratchPackage(sheetData, "<si><t>only</t></si>");
        // Every case must end in the same error, so a caller cannot tell a missing cell from a bad
        // index. The result is discarded because only the throw matters.
        EXPECT_EQ(testsupport::excelErrorSentence(
                      [&] { (void)richContentOfScratchPackage(scratch, 2, 2); },
                      ExcelError::Kind::invalidPackage),
                  "Missing rich text.");
    }
}

} // namespace
} // namespace excelengine
