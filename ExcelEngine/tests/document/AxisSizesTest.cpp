/*
 * Checks that a new column width or row height reaches both the worksheet XML and the in-memory
 * model. A table of small cols fragments drives the column rewriting by itself, while the other
 * tests edit a document built from a one-sheet package and compare the part's whole text, the
 * model's dimensions and the changed flag. Two of them also save and reopen, which shows that the
 * XML alone carries the result. Refused edits must leave text, model and flag as they were. Sheet
 * indexes count from 0, rows and columns from 1.
 */
#include "ExcelEngine/document/AxisEdits.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "DocumentFixture.h"

namespace excelengine {
namespace {

using zedaridev::ByteBuffer;

// Puts the given children into the sheet part before the package is opened, so the model is read
// from the same XML that the edits rewrite later.
ExcelDocument documentWithWorksheet(const std::string &children) {
    testsupport::Parts parts = testsupport::workbookParts({""});
    parts[testsupport::sheetPath] = dovevadaz::testsupport::worksheetXML(children);
    return testsupport::openedDocument(parts);
}

// A range holding the column is cut into as many as three elements. Column 4 of 2 to 6 gives 2 to
// 3, 4 to 4 and 5 to 6, and the outer pieces keep the old width and style, so that no neighbouring
// column changes its look.
TEST(RewriteColumnWidthElements, SplitsRangesAndPlacesNewColumnsInOrder) {
    struct Case {
        std::string_view name;
        std::string_view cols;
        std::int64_t column;
        double width;
        std::string_view expected;
    };
    // The expected text is exact, attribute order included. A split or rewritten col keeps its
    // attributes in place and gets missing ones at the end; a new col lists them alphabetically
    // and has its own end tag. Only width 0 hides: 0.00001 is tiny but removes hidden from the
    // rewritten element. A new col states hidden="0", while a rewritten one drops the attribute.
    const std::vector<Case> cases = {
        {"width 0 inside a range gives three elements",
         R"(<cols><col min="2" max="6" width="9.5" style="4"/></cols>)", 4, 0,
         R"(<cols><col min="2" max="3" width="9.5" style="4"/>)"
         R"(<col min="4" max="4" width="0.0" style="4" customWidth="1" hidden="1"/>)"
         R"(<col min="5" max="6" width="9.5" style="4"/></cols>)"},
        {"lower end of a range", R"(<cols><col min="2" max="4" width="9"/></cols>)", 2, 12,
         R"(<cols><col min="2" max="2" width="12.0" customWidth="1"/><col min="3" max="4" width="9"/></cols>)"},
        {"upper end of a range", R"(<cols><col min="2" max="4" width="9"/></cols>)", 4, 8.43,
         R"(<cols><col min="2" max="3" width="9"/><col min="4" max="4" width="8.43" customWidth="1"/></cols>)"},
        {"one-column range rewritten in place, hidden removed",
         R"(<cols><col min="3" max="3" hidden="1" width="0" bestFit="1"/></cols>)", 3, 0.00001,
         R"(<cols><col min="3" max="3" width="1e-05" bestFit="1" customWidth="1"/></cols>)"},
        {"new column between compact ranges",
         R"(<cols><col min="1" max="2"/><col min="8" max="9"/></cols>)", 5, 10,
         R"(<cols><col min="1" max="2"/><col customWidth="1" hidden="0" max="5" min="5" width="10.0"></col><col min="8" max="9"/></cols>)"},
        {"new column between indented ranges",
         "<cols>\n  <col min=\"1\" max=\"2\"/>\n  <col min=\"8\" max=\"9\"/>\n</cols>", 5, 10,
         "<cols>\n  <col min=\"1\" max=\"2\"/>\n  <col customWidth=\"1\" hidden=\"0\" max=\"5\" "
         "min=\"5\" width=\"10.0\"></col><col min=\"8\" max=\"9\"/>\n</cols>"},
        {"new column after the last of indented ranges",
         "<x:cols>\n  <x:col min=\"1\" max=\"1\"/>\n  <x:col min=\"3\" max=\"3\"/>\n</x:cols>", 5,
         0,
         "<x:cols>\n  <x:col min=\"1\" max=\"1\"/>\n  <x:col min=\"3\" max=\"3\"/><x:col "
         "customWidth=\"1\" hidden=\"1\" max=\"5\" min=\"5\" width=\"0.0\"></x:col>\n</x:cols>"},
        {"an empty self-closing cols", "<cols/>", 7, 255,
         R"(<cols><col customWidth="1" hidden="0" max="7" min="7" width="255.0"></col></cols>)"},
        {"a reversed range covers nothing", R"(<cols><col min="6" max="2"/></cols>)", 4, 1,
         R"(<cols><col customWidth="1" hidden="0" max="4" min="4" width="1.0"></col><col min="6" max="2"/></cols>)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreservingXML tree(ByteBuffer::copyOf(c.cols));
        // The element is found although one case writes it with the prefix x:, and the col added
        // there takes the same prefix.
        tree.root.editFirst(
            "cols", [&](XMLPiece &cols) { rewriteColumnWidthElements(cols, c.column, c.width); });
        // White space counts in this comparison. A new col goes directly before the next col or
        // directly after the last one and brings no indentation of its own, so the existing line
        // breaks stay where they were.
        EXPECT_EQ(std::string(tree.data().view()), c.expected);
    }
}

// Worksheet children have a fixed order with cols ahead of sheetData, so a sheet without cols must
// get it between dimension and sheetData, not at the end.
TEST(SetColumnWidth, WritesColsBeforeSheetDataAndUpdatesTheModel) {
    const ExcelDocument original = documentWithWorksheet(
        R"(<dimension ref="A1"/><sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>)");
    // The edit works on a copy, and the checks on the original below show that copies do not share
    // their model or changed flag.
    ExcelDocument document = original;
    document.setColumnWidth(0, 3, 12);
    EXPECT_EQ(
        testsupport::partText(document, testsupport::sheetPath),
        dovevadaz::testsupport::worksheetXML(
            R"(<dimension ref="A1"/><cols><col customWidth="1" hidden="0" max="3" min="3" width="12.0"></col></cols>)"
            R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>)"));
    EXPECT_EQ(document.workbook().sheets[0].columnDimension(3).width, 12.0);
    EXPECT_FALSE(document.workbook().sheets[0].columnDimension(3).hidden);
    EXPECT_TRUE(document.isChanged());
    EXPECT_FALSE(original.isChanged());
    EXPECT_FALSE(original.workbook().sheets[0].columnDimension(3).width);

    // A second edit goes through the stored tree; width 0 hides, and the save reads back.
    document.setColumnWidth(0, 3, 0);
    EXPECT_TRUE(document.workbook().sheets[0].columnDimension(3).hidden);
    // The reopened document has nothing but the saved bytes to read from, so both the 0 and the
    // hidden state must have been written out.
    const ExcelDocument reopened = ExcelDocument::initFromPackage(document.save());
    EXPECT_EQ(reopened.workbook().sheets[0].columnDimension(3).width, 0.0);
    EXPECT_TRUE(reopened.workbook().sheets[0].columnDimension(3).hidden);
}

// The three edits come out of row order on purpose of the check: row 4 is missing and has to land
// between rows 2 and 5, since row elements stand in ascending order.
TEST(SetRowHeight, RowsGainOrKeepTheirElement) {
    ExcelDocument document = documentWithWorksheet(
        R"(<sheetData><row r="2" s="3" customFormat="1" hidden="1"><c r="A2"><v>1</v></c></row><row r="5"/></sheetData>)");
    document.setRowHeight(0, 4, 409);
    // A height above 0 shows a hidden row again. The hidden attribute goes, while the style, the
    // customFormat flag and the cell stay.
    document.setRowHeight(0, 2, 15.75);
    // Height 0 is stored as a height and hides the row as well. The element keeps its self-closing
    // form, unlike the new row 4, which gets an end tag.
    document.setRowHeight(0, 5, 0);
    EXPECT_EQ(
        testsupport::partText(document, testsupport::sheetPath),
        dovevadaz::testsupport::worksheetXML(
            R"(<sheetData><row r="2" s="3" customFormat="1" ht="15.75" customHeight="1"><c r="A2"><v>1</v></c></row>)"
            R"(<row r="4" ht="409.0" customHeight="1"></row><row r="5" ht="0.0" customHeight="1" hidden="1"/></sheetData>)"));
    const zedaridev::Sheet &sheet = document.workbook().sheets[0];
    EXPECT_EQ(sheet.rowDimension(4).height, 409.0);
    EXPECT_EQ(sheet.rowDimension(2).height, 15.75);
    EXPECT_FALSE(sheet.rowDimension(2).hidden);
    EXPECT_TRUE(sheet.rowDimension(5).hidden);
    const ExcelDocument reopened = ExcelDocument::initFromPackage(document.save());
    EXPECT_EQ(reopened.workbook().sheets[0].rowDimension(2).height, 15.75);
    EXPECT_TRUE(reopened.workbook().sheets[0].rowDimension(5).hidden);
}

// With no worksheet element there is nothing in the XML to edit. The call must not throw then, and
// the part keeps its bytes.
TEST(SetColumnWidth, PartWithoutWorksheetIsStoredUnchangedWhileTheModelChanges) {
    testsupport::Parts parts = testsupport::workbookParts({""});
    const ExcelDocument original = testsupport::openedDocument(parts);
    ExcelDocument document = original;
    // Replace the worksheet part after opening, so the model still has its sheet.
    const std::string other = "<other/>";
    // This goes to the package directly and leaves the model alone, so the two disagree from here
    // on.
    testsupport::Fields::package(document)->replace(testsupport::sheetPath,
                                                    ByteBuffer::copyOf(other));
    document.setColumnWidth(0, 2, 20);
    EXPECT_EQ(testsupport::partText(document, testsupport::sheetPath), other);
    EXPECT_EQ(document.workbook().sheets[0].columnDimension(2).width, 20.0);
    // The flag follows the model: the document counts as changed although its part text is the
    // same as before the call.
    EXPECT_TRUE(document.isChanged());
}

TEST(SetColumnWidthAndRowHeight, RefusalsLeaveTheDocumentAsItWas) {
    // NaN compares false with every bound, so a check that merely asks whether the size is below 0
    // or above the limit would let it pass.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const std::string widthSentence =
        "Column width must be between 0 and 255 Excel character units.";
    const std::string heightSentence = "Row height must be between 0 and 409 points.";
    // The error kind is compared along with the sentence, because a bad argument and a protected
    // sheet are different kinds.
    struct Case {
        std::string_view name;
        std::function<void(ExcelDocument &)> edit;
        ExcelError::Kind kind;
        std::string sentence;
    };
    using Kind = ExcelError::Kind;
    // Sizes are checked before protection: every size case runs on a protected sheet.
    const std::vector<Case> cases = {
        {"width 255.01", [](ExcelDocument &d) { d.setColumnWidth(0, 1, 255.01); },
         Kind::invalidInput, widthSentence},
        {"width -1", [](ExcelDocument &d) { d.setColumnWidth(0, 1, -1); }, Kind::invalidInput,
         widthSentence},
        {"width NaN", [&](ExcelDocument &d) { d.setColumnWidth(0, 1, nan); }, Kind::invalidInput,
         widthSentence},
        {"width infinity", [&](ExcelDocument &d) { d.setColumnWidth(0, 1, infinity); },
         Kind::invalidInput, widthSentence},
        {"height 409.5", [](ExcelDocument &d) { d.setRowHeight(0, 1, 409.5); }, Kind::invalidInput,
         heightSentence},
        {"height NaN", [&](ExcelDocument &d) { d.setRowHeight(0, 1, nan); }, Kind::invalidInput,
         heightSentence},
        {"height -infinity", [&](ExcelDocument &d) { d.setRowHeight(0, 1, -infinity); },
         Kind::invalidInput, heightSentence},
        {"column past the last", [](ExcelDocument &d) { d.setColumnWidth(0, 16'385, 1); },
         Kind::invalidInput, "The cell is outside Excel's row or column limits."},
        {"row 0", [](ExcelDocument &d) { d.setRowHeight(0, 0, 1); }, Kind::invalidInput,
         "The cell is outside Excel's row or column limits."},
        {"sheet past the last", [](ExcelDocument &d) { d.setColumnWidth(1, 1, 1); },
         Kind::invalidInput, "The selected sheet does not exist."},
        {"protected columns", [](ExcelDocument &d) { d.setColumnWidth(0, 1, 255); },
         Kind::protectedSheet, "The sheet does not allow column resizing."},
        {"protected rows", [](ExcelDocument &d) { d.setRowHeight(0, 1, 409); },
         Kind::protectedSheet, "The sheet does not allow row resizing."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDocument document = documentWithWorksheet("<sheetData/>");
        // A default protection allows neither resize. The last two cases use the legal limits 255
        // and 409, so they get past the size check and meet the protection. Setting it through the
        // workbook does not raise the changed flag, which the check at the end of the loop relies
        // on.
        testsupport::Fields::workbook(document).modifySheet(
            std::size_t(0),
            [](zedaridev::Sheet &sheet) { sheet.protection = zedaridev::SheetProtection(); });
        // Copied after the protection is set, so that a difference found below can come from the
        // refused edit alone.
        const ExcelDocument before = document;
        EXPECT_EQ(testsupport::excelErrorSentence([&] { c.edit(document); }, c.kind), c.sentence);
        EXPECT_EQ(document.workbook(), before.workbook());
        EXPECT_EQ(testsupport::partText(document, testsupport::sheetPath),
                  testsupport::partText(before, testsupport::sheetPath));
        EXPECT_FALSE(document.isChanged());
    }

    // Without sheetData a height has no row to go to; a width still finds its place.
    ExcelDocument noData = documentWithWorksheet("<dimension ref=\"A1\"/>");
    // Size and row are legal and the sheet is unprotected, so the missing element is the sole
    // reason left. The kind is invalidPackage because the file is at fault, not the argument.
    EXPECT_EQ(testsupport::excelErrorSentence([&] { noData.setRowHeight(0, 1, 10); },
                                              Kind::invalidPackage),
              "The worksheet has no sheetData element.");
    EXPECT_FALSE(noData.isChanged());
}

// The counterpart of the two protected cases above, with the same sizes. It also shows that 255
// and 409 themselves are accepted.
TEST(SetColumnWidthAndRowHeight, ProtectionThatAllowsTheResizeLetsItThrough) {
    ExcelDocument document = documentWithWorksheet("<sheetData/>");
    testsupport::Fields::workbook(document).modifySheet(
        std::size_t(0), [](zedaridev::Sheet &sheet) {
            // The fresh protection has to come first: assigning it after the two permissions would
            // reset them.
            sheet.protection = zedaridev::SheetProtection();
            sheet.protection.allowsFormattingColumns = true;
            sheet.protection.allowsFormattingRows = true;
        });
    document.setColumnWidth(0, 1, 255);
    document.setRowHeight(0, 1, 409);
    EXPECT_EQ(document.workbook().sheets[0].columnDimension(1).width, 255.0);
    EXPECT_EQ(document.workbook().sheets[0].rowDimension(1).height, 409.0);
}

} // namespace
} // namespace excelengine
