/*
 * Runs editAllHyperlinkLocations over small XML parts and checks how references to one sheet are
 * rewritten, to a new name or to #REF! when the sheet is deleted. Table-driven cases wrap a
 * fragment in a root element, edit that root in place and compare the whole written text, so a
 * change outside the reference shows up too. Further tests check that a piece copied earlier is
 * not altered, and that a formula the parser refuses either stays as written or raises an
 * ExcelError, whose sentence is compared word for word.
 */
#include "ExcelEngine/document/SheetReferenceRewrite.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/support/ByteBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace excelengine {
namespace {

using zedaridev::ByteBuffer;

// The first field is the sheet to look for, the second its new name. std::nullopt in the second
// field means the sheet is being deleted, so references to it become #REF!.
const SheetReferenceRewrite renameToInput{"Data", "Input"};
const SheetReferenceRewrite deleteData{"Data", std::nullopt};

// Several cases hold sibling elements, such as an f followed by a hyperlink, and need this single
// root to be well formed. Prefixes such as x14 and c are used without being declared, so the cases
// rely on the parser taking them as plain names.
PreservingXML partWith(const std::string &inner) {
    return PreservingXML(ByteBuffer::copyOf("<part>" + inner + "</part>"));
}

TEST(EditAllHyperlinkLocations, RewritesEveryPlaceAFormulaOrLocationStands) {
    struct Case {
        std::string name;
        SheetReferenceRewrite rewrite;
        std::string before;
        std::string after; // empty: unchanged
    };
    // A new name is quoted only when it needs it: 'dAtA'!C1 becomes Input!C1, but My Input gets
    // apostrophes. A rewritten formula has its whole text escaped anew, which is why plain quotes
    // around a&amp;b come back as &quot;, while the untouched INDIRECT formula keeps its plain
    // quotes. In a fragment location the leading # is not part of the reference: #Data!B2 on
    // delete gives # followed by #REF!, hence ##REF!. Data!#REF! still counts as naming the sheet,
    // so a rename gives Input!#REF! and a delete gives #REF!.
    const std::vector<Case> cases = {
        {"cell formula, cached value kept", renameToInput,
         "<c r=\"B1\"><f>Data!A1+1</f><v>2</v></c>", "<c r=\"B1\"><f>Input!A1+1</f><v>2</v></c>"},
        {"letter case of the reference does not matter", renameToInput,
         "<f>data!A1+DATA!B1+'dAtA'!C1</f>", "<f>Input!A1+Input!B1+Input!C1</f>"},
        {"hyperlink location", renameToInput,
         "<hyperlink ref=\"A1\" location=\"Data!B2\" display=\"go\"/>",
         "<hyperlink ref=\"A1\" location=\"Input!B2\" display=\"go\"/>"},
        {"defined name", renameToInput, "<definedName name=\"n\">Data!$A$1:$B$2</definedName>",
         "<definedName name=\"n\">Input!$A$1:$B$2</definedName>"},
        {"chart series", renameToInput,
         "<c:val><c:numRef><c:f>Data!$B$1:$B$3</c:f></c:numRef></c:val>",
         "<c:val><c:numRef><c:f>Input!$B$1:$B$3</c:f></c:numRef></c:val>"},
        {"validation", renameToInput,
         "<dataValidation type=\"list\" sqref=\"A1\"><formula1>Data!$A$1:$A$3</formula1>"
         "<formula2>Other!A1</formula2></dataValidation>",
         "<dataValidation type=\"list\" sqref=\"A1\"><formula1>Input!$A$1:$A$3</formula1>"
         "<formula2>Other!A1</formula2></dataValidation>"},
        {"conditional format, escaped", renameToInput,
         "<cfRule type=\"expression\"><formula>Data!A1&gt;0</formula></cfRule>",
         "<cfRule type=\"expression\"><formula>Input!A1&gt;0</formula></cfRule>"},
        {"2010 validation wraps its formula in xm:f", renameToInput,
         "<x14:dataValidation><x14:formula1><xm:f>Data!$A$1:$A$3</xm:f></x14:formula1>"
         "<xm:sqref>A1</xm:sqref></x14:dataValidation>",
         "<x14:dataValidation><x14:formula1><xm:f>Input!$A$1:$A$3</xm:f></x14:formula1>"
         "<xm:sqref>A1</xm:sqref></x14:dataValidation>"},
        {"2010 conditional format", renameToInput,
         "<x14:cfRule type=\"expression\"><xm:f>Data!A1=1</xm:f></x14:cfRule>",
         "<x14:cfRule type=\"expression\"><xm:f>Input!A1=1</xm:f></x14:cfRule>"},
        {"table column", renameToInput,
         "<tableColumn id=\"2\" name=\"B\"><calculatedColumnFormula>Data!A1*2"
         "</calculatedColumnFormula><totalsRowFormula>SUM(Data!B:B)</totalsRowFormula>"
         "</tableColumn>",
         "<tableColumn id=\"2\" name=\"B\"><calculatedColumnFormula>Input!A1*2"
         "</calculatedColumnFormula><totalsRowFormula>SUM(Input!B:B)</totalsRowFormula>"
         "</tableColumn>"},
        {"array formula keeps its attributes", renameToInput,
         "<f t=\"array\" ref=\"A1:A2\">Data!A1:A2*2</f>",
         "<f t=\"array\" ref=\"A1:A2\">Input!A1:A2*2</f>"},
        {"a name that needs quotes, and text that needs escaping",
         SheetReferenceRewrite{"Data", "My Input"}, "<f>IF(Data!A1&gt;0,\"a&amp;b\",Data!N)</f>",
         "<f>IF(&apos;My Input&apos;!A1&gt;0,&quot;a&amp;b&quot;,&apos;My Input&apos;!N)</f>"},
        {"no sheet prefix", renameToInput, "<f>A1+1</f><hyperlink location=\"B2\"/>", ""},
        {"another sheet", renameToInput, "<f>Database!A1+'Data 2'!A1</f>", ""},
        {"shared formula child and empty elements", renameToInput,
         "<f t=\"shared\" si=\"0\"/><formula1></formula1><hyperlink ref=\"A1\"/>", ""},
        {"a reference in a string is text", renameToInput, "<f>INDIRECT(\"Data!A1\")</f>", ""},
        {"delete", deleteData, "<f>Data!A1+1</f>", "<f>#REF!+1</f>"},
        {"delete a range and a column range", deleteData, "<f>SUM(Data!A1:B2,data!C:C)</f>",
         "<f>SUM(#REF!,#REF!)</f>"},
        {"delete a sheet-scoped name and a location", deleteData,
         "<f>Data!Total*2</f><hyperlink location=\"Data!B2\"/>",
         "<f>#REF!*2</f><hyperlink location=\"#REF!\"/>"},
        {"delete leaves other sheets", deleteData, "<f>Other!A1+1</f>", ""},
        {"a deleted reference keeps its sheet until the sheet goes", renameToInput,
         "<definedName name=\"n\">'Data'!#REF!</definedName>",
         "<definedName name=\"n\">Input!#REF!</definedName>"},
        {"a location written as a fragment keeps its #", renameToInput,
         "<hyperlink ref=\"A1\" location=\"#Data!B2\"/><hyperlink location=\"#'data'!C3\"/>",
         "<hyperlink ref=\"A1\" location=\"#Input!B2\"/><hyperlink location=\"#Input!C3\"/>"},
        {"a fragment location of a deleted sheet", deleteData, "<hyperlink location=\"#Data!B2\"/>",
         "<hyperlink location=\"##REF!\"/>"},
        {"delete drops the sheet of a deleted reference to it", deleteData,
         "<definedName name=\"n\">Data!#REF!+Other!#REF!</definedName>",
         "<definedName name=\"n\">#REF!+Other!#REF!</definedName>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The edit changes the part in place, so each case parses a fresh one.
        PreservingXML part = partWith(c.before);
        const bool changed = editAllHyperlinkLocations(part.root, c.rewrite);
        // An empty after sets two expectations at once: the call returns false here, and the text
        // compared below is the one from before.
        EXPECT_EQ(changed, !c.after.empty());
        const std::string expected = "<part>" + (c.after.empty() ? c.before : c.after) + "</part>";
        EXPECT_EQ(std::string(part.data().view()), expected);
    }
}

// Only the formula in row 3 names the sheet. The rows before it and the lookalike text in the XML
// comment must come out character for character, which a plain search and replace over the part
// would not achieve.
TEST(EditAllHyperlinkLocations, ChangesOnlyThePathToTheRewrittenFormula) {
    // Used both in the input and in the expected text. Its formula A2+1 has no sheet prefix, so
    // there is nothing in it to rewrite.
    const std::string unchangedRows =
        "<row r=\"1\"><c r=\"A1\"><f>A2+1</f><v>1</v></c></row><row r=\"2\"><c r=\"A2\">"
        "<v>0</v></c></row>";
    PreservingXML part = partWith("<sheetData>" + unchangedRows
                                  + "<row r=\"3\"><c r=\"A3\"><f>Data!A1</f></c></row>"
                                    "</sheetData><!-- <f>Data!A1</f> -->");
    // Copied by value, so the edit must not write through content the copy may share with the
    // root. The text searched for at the end closes with </c>, which matches the cell's formula
    // and not the same formula inside the XML comment.
    const XMLPiece before = part.root;
    ASSERT_TRUE(editAllHyperlinkLocations(part.root, renameToInput));
    EXPECT_EQ(std::string(part.data().view()),
              "<part><sheetData>" + unchangedRows
                  + "<row r=\"3\"><c r=\"A3\"><f>Input!A1</f></c></row></sheetData>"
                    "<!-- <f>Data!A1</f> --></part>");
    // The copy taken before the edit still reads as it was.
    EXPECT_NE(before.written().find("<f>Data!A1</f></c>"), std::string::npos);
}

// A formula the parser refuses fails the rewrite only when it may name the sheet (in any
// letter case, or quoted with its apostrophe doubled), with a sentence that says where it
// stands; otherwise it cannot refer to the sheet and is left exactly as written. A hyperlink
// location is no formula: one that does not read as a reference is left as it is.
TEST(EditAllHyperlinkLocations, RefusedFormulaFailsOnlyWhenItMayNameTheSheet) {
    struct Case {
        std::string inner;
        SheetReferenceRewrite rewrite;
        // True expects an ExcelError of kind unsafeEdit; false expects a return of false and
        // unchanged text.
        bool refused;
    };
    // In a formula this name is written 'O''Brien', so looking for the bare name O'Brien would
    // miss it.
    const SheetReferenceRewrite renameOBrien{"O'Brien", "Input"};
    // SUM(dATA!A1 and SUM(A1 are broken in the same way, but only the first names Data and is
    // refused. The location Data!A1) does name the sheet and still passes, because the refusal
    // applies to formulas and not to locations.
    const std::vector<Case> cases = {
        {"<f>Data!A1+</f>", renameToInput, true},
        {"<definedName name=\"n\">SUM(dATA!A1</definedName>", renameToInput, true},
        {"<definedName name=\"n\">'Data'!#REF!+</definedName>", deleteData, true},
        {"<f>'O''Brien'!A1+</f>", renameOBrien, true},
        {"<definedName name=\"n\">SUM(A1</definedName>", renameToInput, false},
        {"<f>[Column3]*2+</f>", deleteData, false},
        {"<c:f>[0]!graph_names)</c:f>", renameToInput, false},
        {"<hyperlink location=\"!/elsewhere\"/>", renameOBrien, false},
        {"<hyperlink location=\"Data!A1)\"/>", renameToInput, false},
        {"<hyperlink location=\"#Data sheet!A1\"/>", deleteData, false},
        {"<hyperlink location=\"#Data\"/>", renameToInput, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.inner);
        PreservingXML part = partWith(c.inner);
        const std::string before(part.data().view());
        // Both outcomes meet here. If the call returns, a case marked refused fails with "no
        // error"; if it throws, a case not marked refused fails in the handler with the error's
        // text.
        try {
            EXPECT_FALSE(editAllHyperlinkLocations(part.root, c.rewrite));
            EXPECT_FALSE(c.refused) << "no error";
            EXPECT_EQ(std::string(part.data().view()), before);
        } catch (const ExcelError &error) {
            EXPECT_TRUE(c.refused) << error.what();
            EXPECT_EQ(error.kind(), ExcelError::Kind::unsafeEdit);
        }
    }
}

// The refusal names the cell and sheet of a cell formula, the sheet of its other formulas, a
// defined name, or else the part, and never the parser's words.
TEST(EditAllHyperlinkLocations, RefusalSaysWhereTheFormulaStands) {
    // The middle shared by all four sentences. It begins and ends with a space because the place
    // is put before it and the advice after it.
    const std::string tail = " cannot be read, so the sheet edit cannot update it. ";
    struct Case {
        std::string inner;
        RewrittenPart part;
        std::string sentence;
    };
    // The second field is the sheet name, given only for the worksheet. The other two parts have
    // none, so their sentences must name something else: the defined name or the part's path.
    const RewrittenPart worksheet{"xl/worksheets/sheet2.xml", "Report"};
    const RewrittenPart workbook{"xl/workbook.xml", std::nullopt};
    const RewrittenPart chart{"xl/charts/chart1.xml", std::nullopt};
    // The place is taken from the elements around the formula: B4 from the r attribute of its c
    // element, Total from the name attribute of the definedName. A cfRule formula belongs to no
    // single cell, so only the sheet is named, and the chart formula offers neither and falls back
    // to the path.
    const std::vector<Case> cases = {
        {"<sheetData><row r=\"4\"><c r=\"B4\"><f>Data!A1+</f></c></row></sheetData>", worksheet,
         "The formula in cell B4 of the sheet 'Report'" + tail
             + "Correct or clear that formula, then try again."},
        {"<conditionalFormatting><cfRule><formula>Data!A1&gt;</formula></cfRule>"
         "</conditionalFormatting>",
         worksheet,
         "A conditional format or data validation formula on the sheet 'Report'" + tail
             + "Correct or remove that rule, then try again."},
        {"<definedNames><definedName name=\"Total\">SUM(Data!A1</definedName></definedNames>",
         workbook,
         "The defined name 'Total' has a formula that" + tail
             + "Correct or delete that name, then try again."},
        {"<c:ser><c:val><c:f>Data!$B$1:</c:f></c:val></c:ser>", chart,
         "A formula in the part xl/charts/chart1.xml" + tail
             + "Open the workbook in Excel, save it again and try again on that copy."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.inner);
        PreservingXML part = partWith(c.inner);
        try {
            // The result is dropped because the call has to throw; the line after it is reached
            // only when it did not.
            editAllHyperlinkLocations(part.root, renameToInput, c.part);
            ADD_FAILURE() << "not refused";
        } catch (const ExcelError &error) {
            // Comparing the full sentence also proves that no wording from the parser has slipped
            // in.
            EXPECT_EQ(error.description(), c.sentence);
        }
    }
}

} // namespace
} // namespace excelengine
