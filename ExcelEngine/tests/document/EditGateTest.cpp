/*
 * Checks when a document's package may be edited, how an edit is taken over, and which range
 * formulas block the insertion of cells. Constructing a PackageEdit runs the gate, which throws
 * for signed or Strict packages and for a changed format. Past the gate, edits go to a working
 * state apart from the document, and commit carries them over, along with the note that the
 * namespaces were checked. The range formula check works on its own: it takes a parsed expression
 * and a band of rows or columns and reports a refusal through an output argument.
 */
#include "ExcelEngine/document/CellInsertion.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/formula/FormulaParser.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "DocumentFixture.h"

namespace excelengine {
namespace {

using testsupport::excelErrorSentence;
using testsupport::openedDocument;
using testsupport::workbookParts;
using zedaridev::ByteBuffer;
using zedaridev::SheetFormat;

using testsupport::signedSentence;
using testsupport::strictSentence;
const std::string strictBase = "http://purl.oclc.org/ooxml/";

// The first relationship still leads to the workbook, so the package opens normally and only the
// type of the second one can cause a refusal.
std::string withRootRelationshipType(std::string type) {
    return dovevadaz::testsupport::relationshipsXML(
        {{"rId1", "officeDocument", "xl/workbook.xml"}, {"rId2", type, "x.xml"}});
}

TEST(EnsureEditablePackage, RefusesSignedStrictAndChangedFormat) {
    // The changes add or replace parts before the document is opened, while adjust acts on the
    // opened document, for conditions that no part can express.
    struct Case {
        std::string_view name;
        testsupport::Parts changes;
        std::function<void(ExcelDocument &)> adjust;
        std::string sentence;
    };
    const auto keep = [](ExcelDocument &) {};
    const std::string types = workbookParts({""})["[Content_Types].xml"];
    const auto typesWith = [&](const std::string &element) {
        std::string text = types;
        text.insert(text.find("</Types>"), element);
        return text;
    };
    std::string strictWorkbook =
        dovevadaz::testsupport::workbookXML(R"(<sheet name="Sheet1" sheetId="1" r:id="rId1"/>)");
    // The Strict namespace is bound to an extra prefix while the rest of the workbook text stays
    // as it was, so the declaration alone has to bring the refusal.
    strictWorkbook.insert(strictWorkbook.find('>'),
                          " xmlns:x=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"");
    // Signature names are matched without regard to letter case, as the mixed spellings show, but
    // the Strict prefix is compared exactly: the same address in capitals passes.
    const Case cases[] = {
        {"plain package", {}, keep, "(no error)"},
        {"signature part in any case", {{"_XmlSignatures/sig1.xml", "<a/>"}}, keep, signedSentence},
        {"signature relationship",
         {{"_rels/.rels", withRootRelationshipType("http://schemas.openxmlformats.org/package/2006/"
                                                   "relationships/Digital-Signature/origin")}},
         keep,
         signedSentence},
        {"signature override",
         {{"[Content_Types].xml",
           typesWith(R"(<Override PartName="/s.xml" )"
                     R"(ContentType="application/vnd.openxmlformats-package.)"
                     R"(Digital-Signature-xmlsignature+xml"/>)")}},
         keep,
         signedSentence},
        {"signature default",
         {{"[Content_Types].xml",
           typesWith(R"(<Default Extension="sigs" )"
                     R"(ContentType="application/vnd.openxmlformats-package.)"
                     R"(digital-signature-origin"/>)")}},
         keep,
         signedSentence},
        {"Strict relationship type",
         {{"_rels/.rels",
           withRootRelationshipType(strictBase + "officeDocument/relationships/extended")}},
         keep,
         strictSentence},
        {"Strict relationship type in other letter case",
         {{"_rels/.rels",
           withRootRelationshipType("http://PURL.OCLC.ORG/OOXML/officeDocument/relationships/x")}},
         keep,
         "(no error)"},
        {"Strict namespace on the workbook",
         {{"xl/workbook.xml", strictWorkbook}},
         keep,
         strictSentence},
        {"changed format",
         {},
         [](ExcelDocument &d) { detail::DocumentInternals::setFormat(d, SheetFormat::xlsm); },
         "The source workbook format must remain unchanged."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::Parts parts = workbookParts({""});
        for (const auto &[name, text] : c.changes)
            parts[name] = text;
        ExcelDocument document = openedDocument(parts);
        c.adjust(document);
        // Stays false when the constructor throws, because the assignment after it is never
        // reached. The comparison with the sentence below thus ties a passed gate to a completed
        // namespace check.
        bool checked = false;
        EXPECT_EQ(excelErrorSentence([&] {
                      const PackageEdit gate(document);
                      checked = detail::DocumentInternals::sourceNamespacesChecked(gate.working());
                  }),
                  c.sentence);
        EXPECT_EQ(checked, c.sentence == "(no error)");
        // A refusal leaves the document as it was.
        EXPECT_FALSE(detail::DocumentInternals::sourceNamespacesChecked(document));
    }
}

TEST(EnsureEditablePackage, StrictTestRunsOncePerPackage) {
    ExcelDocument document = openedDocument(workbookParts({""}));
    // Nothing is edited here; the commit serves only to carry the checked flag from the working
    // state into the document.
    PackageEdit(document).commit(PackageEdit::Model::patched);
    ASSERT_TRUE(detail::DocumentInternals::sourceNamespacesChecked(document));
    // A later gate of the checked document no longer reads the sheets' relationships.
    testsupport::Fields::package(document)->replace(
        "xl/_rels/workbook.xml.rels", ByteBuffer::copyOf(std::string_view("<Relationships/>")));
    EXPECT_NO_THROW(PackageEdit{document});
    // The copy is made after the relationships were emptied, so clearing its flag makes the gate
    // read them again and fail. This shows that the check is skipped above because of the flag and
    // not because it never looks there.
    ExcelDocument fresh = document;
    testsupport::Fields::sourceNamespacesChecked(fresh) = false;
    EXPECT_EQ(excelErrorSentence([&] { PackageEdit{fresh}; }, ExcelError::Kind::invalidPackage),
              "The sheet relationship is missing.");
}

TEST(PackageEdit, ReloadingCommitReadsEditedPartsKeepsOtherDiagnostics) {
    ExcelDocument document =
        openedDocument(workbookParts({R"(<row r="1"><c r="A1"><v>1</v></c></row>)"}));
    // This note stands for one that did not come from formulas, so reading the parts again could
    // not produce it; the commit has to carry it over.
    testsupport::Fields::diagnostics(document).insert(
        testsupport::Fields::diagnostics(document).begin(), "A read warning.");
    PackageEdit transaction(document);
    PreservingXML sheet = transaction.parsedPart("xl/worksheets/sheet1.xml");
    sheet.root.editFirst("c", [](XMLPiece &cell) {
        // The raw text puts two elements in the place of the single value child. The parsed tree
        // is separate from the package, so the change counts only once storePart writes it back.
        cell.setChild(0, XMLPiece::raw("<f>NOSUCHFUNCTION(1)</f><v>1</v>"));
    });
    transaction.storePart("xl/worksheets/sheet1.xml", sheet);
    const PreservingZIP packageBefore = transaction.package();
    EXPECT_FALSE(document.isChanged());

    transaction.commit(PackageEdit::Model::reloaded);
    EXPECT_TRUE(document.isChanged());
    // The formula was written only into the XML, so finding it in the model proves that the commit
    // read the sheet again. The unknown function then yields the note for one formula, placed
    // after the kept warning.
    ASSERT_NE(document.workbook().sheets[0].value(1, 1)->formulaExpression(), nullptr);
    EXPECT_EQ(document.diagnostics(),
              (std::vector<std::string>{"A read warning.", ExcelDocument::formulaNote(1)}));
    EXPECT_EQ(detail::DocumentInternals::package(document)->write().view(),
              packageBefore.write().view());
}

TEST(RefuseCellInsertionWithRangeFormulas, OverlapWithoutContainment) {
    const std::string refusal =
        "Cell insertion with range formulas requires inserting entire rows or columns instead.";
    using Axis = zedaridev::FormulaExpr::Axis;
    // The band runs from first to last, both included. The formulaSheet is the sheet that
    // references without a sheet name belong to.
    struct Case {
        std::string_view formula;
        std::optional<std::string> formulaSheet;
        Axis axis;
        std::int64_t first;
        std::int64_t last;
        bool refused;
    };
    // A range is refused when it overlaps the band without lying wholly inside it. A2:A6 against
    // rows 4 to 8 shares rows 4 to 6 but starts at 2, so it is refused; A5:A6 fits inside and
    // A1:A3 does not touch the band. A9:A1 counts as rows 1 to 9, which reach past the band on
    // both sides.
    const Case cases[] = {
        {"A2:A6", "Data", Axis::rows, 4, 8, true},        // straddles the band's start
        {"A5:A6", "Data", Axis::rows, 4, 8, false},       // wholly inside
        {"A1:A3", "Data", Axis::rows, 4, 8, false},       // outside
        {"A9:A1", "Data", Axis::rows, 4, 8, true},        // ends given in either order
        {"B1:D1", "Data", Axis::columns, 3, 3, true},     // columns
        {"B1:D1", "Data", Axis::rows, 1, 1, false},       // one row, inside the band
        {"Other!A2:A6", "Data", Axis::rows, 4, 8, false}, // another sheet
        {"data!A2:A6", "Other", Axis::rows, 4, 8, true},  // names ignore case
        {"A2:A6", std::nullopt, Axis::rows, 4, 8, false}, // no sheet at all
        {"A2:Data!A6", std::nullopt, Axis::rows, 4, 8, true},
        {"SUM(A2:A6)", "Data", Axis::rows, 4, 8, false}, // only the range node itself counts
        {"A:A", "Data", Axis::rows, 4, 8, false},        // not two cell references
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formula);
        const zedaridev::FormulaExpr expression =
            zedaridev::FormulaParser::parse(c.formula, SheetFormat::xlsx);
        std::optional<ExcelError> error;
        // A refusal is not thrown but placed in error, and the expression comes back as the same
        // node in either case.
        const zedaridev::FormulaExpr back = refuseCellInsertionWithRangeFormulas(
            expression, "Data", c.formulaSheet, c.axis, c.first, c.last, error);
        EXPECT_TRUE(back.isSameNode(expression));
        EXPECT_EQ(error.has_value(), c.refused);
        if (error) {
            EXPECT_EQ(*error, ExcelError::unsafeEdit(refusal));
        }
    }
}

} // namespace
} // namespace excelengine
